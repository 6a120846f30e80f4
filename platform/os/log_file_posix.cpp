#include "platform/os/log_file.h"

#ifdef _WIN32
#error "log_file_posix.cpp is the POSIX form"
#endif

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "platform/os/error.h"
#include "platform/os/unique_fd_posix.h"

namespace os {
namespace {

// Closes what `native` holds, through the descriptor owner.
void close_native(intptr_t& native) { UniqueFd(static_cast<int>(std::exchange(native, -1))); }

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
  // Close-on-exec: children get the log only through the duplicates that
  // spawn_process hands them as standard output and error.
  UniqueFd fd;
  do {
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  } while (!fd.valid() && errno == EINTR);
  if (!fd.valid()) return last_os_error();
  return LogFile(fd.release());
}

}  // namespace os
