#include "src/main/early_service.h"

#include <string>
#include <utility>

#include "platform/base/result.h"
#include "platform/os/file_system.h"
#include "platform/os/loopback.h"
#include "platform/os/process.h"
#include "src/main/early_data_root.h"
#include "src/main/health_probe.h"
#include "src/main/service_constants.h"

namespace shell {
namespace {

base::PoisonGuard<EarlyService> lock_early_service() {
  auto guard = early_service_record().lock();
  if (guard.poisoned()) base::panic("fatal error: the EarlyService lock is poisoned");
  return guard;
}

}  // namespace

base::PoisonMutex<EarlyService>& early_service_record() {
  static base::PoisonMutex<EarlyService> record;
  return record;
}

EarlyService take_early_service() {
  auto guard = lock_early_service();
  return std::exchange(*guard, EarlyService{});
}

void store_early_service(EarlyService value) {
  auto guard = lock_early_service();
  *guard = std::move(value);
}

std::optional<uint16_t> find_running_service() {
  for (uint32_t p = SERVICE_PORT_FIRST; p < SERVICE_PORT_LAST + 1u; ++p) {
    const auto port = static_cast<uint16_t>(p);
    // Bindable means nobody listens: never probed.
    if (os::can_bind_loopback(port)) continue;
    if (probe_local_service(port)) return port;
  }
  return std::nullopt;
}

void start_service_early() {
  auto executable = os::current_executable_path();
  if (!executable) return;
  if (!executable->has_parent_path()) return;
  start_service_early_at(executable->parent_path());
}

void start_service_early_at(const std::filesystem::path& executable_folder) {
  const auto service_folder = executable_folder / "sidecar";
  // Any kind of file system object will do; the service reports its own trouble.
  if (!os::file_metadata(service_folder / "launcher.mjs", os::FollowLinks::Yes)) return;
  const auto app_data = early_data_root();
  if (!app_data) return;

  if (auto port = find_running_service()) {
    store_early_service(EarlyAdopted{*port});
    return;
  }
  auto started = spawn_local_service(service_folder, *app_data / std::string(kBundleIdentifier));
  // A failed start is dropped here: the setup hook tries again and reports.
  if (!started) return;
  store_early_service(EarlySpawned{std::move(started->first), started->second});
}

}  // namespace shell
