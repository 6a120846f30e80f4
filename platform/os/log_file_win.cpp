#include "platform/os/log_file.h"

#ifndef _WIN32
#error "log_file_win.cpp is the Windows form"
#endif

#include <windows.h>

#include <utility>

#include "platform/os/error.h"
#include "platform/os/unique_handle_win.h"

namespace os {
namespace {

// Closes what `native` holds, through the handle owner.
void close_native(intptr_t& native) { UniqueHandle(reinterpret_cast<HANDLE>(std::exchange(native, -1))); }

}  // namespace

LogFile::LogFile(LogFile&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

LogFile& LogFile::operator=(LogFile&& other) noexcept {
  if (this != &other) {
    close_native(native_);
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

LogFile::~LogFile() { close_native(native_); }

base::Result<LogFile> LogFile::create_truncated(const std::filesystem::path& path) {
  // Not inheritable: children get the log only through the duplicates that
  // spawn_process hands them as standard output and error.
  UniqueHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return last_os_error();
  return LogFile(reinterpret_cast<intptr_t>(h.release()));
}

}  // namespace os
