#include "platform/os/temp_files.h"

#ifdef _WIN32
#error "temp_files_posix.cpp is the POSIX form"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os/error.h"
#include "platform/os/unique_fd_posix.h"

namespace os {

base::Result<std::filesystem::path> create_temp_folder(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::string(prefix) + "XXXXXX";
  if (!mkdtemp(pattern.data())) return base::Error("failed to create temporary directory");
  return std::filesystem::path(pattern);
}

base::Status write_new_executable(const std::filesystem::path& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
  if (!fd.valid()) return last_os_error();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_os_error();
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::fchmod(fd.get(), 0700) != 0) return last_os_error();
  if (::close(fd.release()) != 0) return last_os_error();
  return {};
}

}  // namespace os
