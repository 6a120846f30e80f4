#include "platform/os/open_url.h"

#ifdef _WIN32
#error "open_url_posix.cpp is the POSIX form"
#endif

#include <string>

#include "platform/os/process.h"

namespace os {

base::Status open_url(std::string_view url) {
  // The desktop's URL opener, from PATH only (never the current folder).
  const auto opener = find_program_in_path("xdg-open");
  if (!opener) return base::Error("program not found");
  return spawn_detached(SpawnOptions{.program = *opener, .args = {std::string(url)},
                                     .console = ConsoleWindow::Inherit, .inherit_standard_streams = true});
}

}  // namespace os
