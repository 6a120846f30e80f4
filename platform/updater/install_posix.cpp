// Installing on Linux: the installer goes into a fresh temporary folder,
// made executable, and is started detached (own session, standard streams
// on /dev/null, none of our descriptors) with the install mode as its one
// argument:
//   "passive" -> --passive, "basicUi" -> --basic-ui, "quiet" -> --quiet
// (any other mode is passed as --passive). Then this process ends with 0.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/os/process.h"
#include "platform/os/temp_files.h"
#include "platform/updater/package.h"
#include "platform/updater/updater.h"

namespace updater {
namespace {

std::string mode_argument(const std::string& mode) {
  if (mode == "basicUi") return "--basic-ui";
  if (mode == "quiet") return "--quiet";
  return "--passive";
}

}  // namespace

base::Status install_update(const Updater& updater, const AvailableUpdate&, const UpdatePackage& package) {
  auto installer = installer_from_package(package.bytes());
  if (!installer) return installer.error();
  auto folder = os::create_temp_folder("velko-update-");
  if (!folder) return folder.error();
  // A failed install leaves nothing behind.
  const auto discard = [&](base::Status failure) {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
    return failure;
  };
  const std::filesystem::path program = *folder / installer->file_name;
  if (auto written = os::write_new_executable(program, installer->bytes); !written) return discard(written);
  if (updater.config().pre_exit_hook) updater.config().pre_exit_hook();
  os::SpawnOptions options;
  options.program = program;
  options.args = {mode_argument(updater.config().settings.install_mode)};
  options.console = os::ConsoleWindow::None;  // own session, not tied to our terminal
  if (auto started = os::spawn_detached(options); !started) return discard(started);
  std::_Exit(0);
}

}  // namespace updater
