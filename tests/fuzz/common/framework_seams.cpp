// The framework calls that folder_grants.cpp makes besides its store parser.
// The grants-store fuzz target reaches none of them; each one stops the run
// if it is ever called, so nothing here can hide a fault.
#include <cstdio>
#include <cstdlib>

#include "platform/framework/app.h"
#include "platform/framework/command.h"
#include "platform/framework/dialogs.h"

namespace {

[[noreturn]] void unreachable(const char* what) {
  std::fprintf(stderr, "fuzz seam called: %s\n", what);
  std::abort();
}

}  // namespace

namespace fw {

base::Result<std::filesystem::path> application_data_folder(const AppHandle&) {
  unreachable("application_data_folder");
}
base::Status send_to_event_loop(const AppHandle&, std::function<void()>) { unreachable("send_to_event_loop"); }
std::optional<std::string> show_folder_dialog_native(const AppHandle&, const std::string&) {
  unreachable("show_folder_dialog_native");
}
void spawn_task(const AppHandle&, std::function<void()>) { unreachable("spawn_task"); }

}  // namespace fw
