// Starting the local web service as a child process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/base/result.h"
#include "platform/os/process.h"

namespace shell {

// The handles of a started service process. Releasing them does not end the
// process; terminate_service() does.
class ServiceChild {
 public:
  explicit ServiceChild(os::ChildProcess process) : process_(std::move(process)) {}
  ServiceChild(ServiceChild&&) noexcept = default;
  ServiceChild& operator=(ServiceChild&&) noexcept = default;

  // Ends the service at once (exit code 1 on Windows, SIGKILL on POSIX) and
  // reaps it. A service that has already ended is no failure worth handling:
  // the status may be ignored.
  base::Status terminate_service() { return process_.terminate(1); }

  os::ChildProcess& process() { return process_; }
  uint32_t pid() const { return process_.pid(); }

 private:
  os::ChildProcess process_;
};

// The path as display text, invalid parts replaced by U+FFFD, with a leading
// "\\?\" (and nothing else) removed. The service gets its paths in this form.
std::string plain_path_string(const std::filesystem::path& path);

// Starts kServiceProgram ("node.exe" on Windows, "node" elsewhere) from
// `service_folder` with its "launcher.mjs", on the first port of 18787..18886
// that can be bound (18787 when none can), its output in
// `data_folder`/server.log (emptied first; no log when it cannot be opened).
// Fails only when the process cannot be started: the OS error text. Blocks.
base::Result<std::pair<ServiceChild, uint16_t>> spawn_local_service(
    const std::filesystem::path& service_folder, const std::filesystem::path& data_folder);

}  // namespace shell
