// Setup hook, service watch, failure report and the stop on exit.
#include "src/main/service_watch.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/framework/command.h"
#include "platform/framework/url.h"
#include "platform/os/file_system.h"
#include "src/main/early_service.h"
#include "src/main/health_probe.h"
#include "src/main/service_constants.h"
#include "src/main/service_messages.h"

namespace shell {
namespace {

constexpr const char* kMainWindow = "main";

std::atomic<std::chrono::milliseconds::rep> g_wait_limit_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(SERVICE_WAIT_LIMIT).count()};
std::atomic<std::chrono::milliseconds::rep> g_poll_interval_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(SERVICE_POLL_INTERVAL).count()};

// Detached, unnamed, default stack; nobody joins it.
template <typename Body>
void spawn_detached_thread(Body body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    base::panic(std::string("failed to spawn thread: ") + error.what());
  }
}

// Probes at once, then every poll interval, until healthy and navigated, or
// until the wait limit is reached at the top of a pass (then reports
// `give_up_message`). A probe under way is never cut short.
void watch_until_healthy(const fw::AppHandle& app, uint16_t port, const std::string& give_up_message) {
  const WatchTiming timing = watch_timing();
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    if (std::chrono::steady_clock::now() - started >= timing.wait_limit) {
      report_service_failure(app, give_up_message);
      return;
    }
    if (probe_local_service(port)) {
      if (auto window = fw::find_window(app, kMainWindow)) {
        if (auto url = fw::Url::parse(service_root_url(port))) {
          (void)fw::navigate(*window, *url);
          return;
        }
      }
    }
    std::this_thread::sleep_for(timing.poll_interval);
  }
}

// Step 6 of the hook: nothing adopted or started yet, so look for the
// launcher beside the executable and start the service ourselves.
void start_service_from_hook(const fw::AppHandle& app) {
  auto program_folder = fw::program_folder(app);
  if (!program_folder) return;  // stays on the start-up page, nothing shown
  const std::filesystem::path service_folder = *program_folder / "sidecar";
  if (!os::file_metadata(service_folder / "launcher.mjs", os::FollowLinks::Yes)) {
    start_service_watch(app, SERVICE_PORT_FIRST);
    return;
  }
  auto data_folder = fw::application_data_folder(app);
  if (!data_folder) {
    report_service_failure(app, fw::framework_error_text(data_folder.error()));
    return;
  }
  auto spawned = spawn_local_service(service_folder, *data_folder);
  if (!spawned) {
    report_service_failure(app, start_failure_message(spawned.error().text()));
    return;
  }
  auto [child, port] = std::move(spawned).value();
  fw::store_managed_state(app, LocalServiceChild(std::move(child)));
  spawn_detached_thread([app = fw::clone_app_handle(app), folder = *data_folder, port = port]() mutable {
    watch_spawned_service(std::move(app), std::move(folder), port);
  });
}

}  // namespace

WatchTiming watch_timing() {
  return {std::chrono::milliseconds(g_wait_limit_ms.load()), std::chrono::milliseconds(g_poll_interval_ms.load())};
}

void set_watch_timing_for_testing(WatchTiming timing) {
  g_wait_limit_ms.store(timing.wait_limit.count());
  g_poll_interval_ms.store(timing.poll_interval.count());
}

void report_service_failure(const fw::AppHandle& app, std::string_view message) {
  auto window = fw::find_window(app, kMainWindow);
  if (!window) return;
  (void)fw::evaluate_script(*window, failure_script(message));
}

void start_service_watch(const fw::AppHandle& app, uint16_t port) {
  spawn_detached_thread([app = fw::clone_app_handle(app), port]() mutable { watch_service(std::move(app), port); });
}

void watch_service(fw::AppHandle app, uint16_t port) {
  watch_until_healthy(app, port, watch_give_up_message(port));
}

void watch_spawned_service(fw::AppHandle app, std::filesystem::path data_folder, uint16_t port) {
  watch_until_healthy(app, port, spawned_give_up_message(plain_path_string(data_folder / "server.log")));
}

base::Status setup_local_service(fw::AppHandle& app) {
  const fw::AppHandle hook_app = fw::clone_app_handle(app);
  EarlyService early = take_early_service();
  if (auto* adopted = std::get_if<EarlyAdopted>(&early)) {
    start_service_watch(hook_app, adopted->port);
  } else if (auto* spawned = std::get_if<EarlySpawned>(&early)) {
    const uint16_t port = spawned->port;
    fw::store_managed_state(hook_app, LocalServiceChild(std::move(spawned->child)));
    start_service_watch(hook_app, port);
  } else if (auto port = find_running_service()) {
    start_service_watch(hook_app, *port);
  } else {
    start_service_from_hook(hook_app);
  }
  return {};
}

void stop_local_service_on_exit(const fw::AppHandle& app, const fw::RunEvent& event) {
  if (event.kind != fw::RunEventKind::Exit) return;
  auto record = fw::managed_state<LocalServiceChild>(app);
  if (!record) return;
  auto guard = record->lock();
  if (guard.poisoned()) return;
  std::optional<ServiceChild> child = std::exchange(*guard, std::nullopt);
  if (!child) return;
  (void)child->terminate_service();  // an ended process is fine too
  child.reset();                      // closes our handles while the lock is held
}

}  // namespace shell
