// The backend-independent half of app.h: handles, state, events, posting to
// the run loop and the builder's parts. no OS calls here
#include <cstdlib>

#include "platform/base/json_nesting.h"
#include "platform/framework/app.h"
#include "platform/framework/shared/app_state.h"
#include "platform/framework/shared/assets.h"

namespace fw {

void AppState::add_window(const std::string& label) {
  std::lock_guard lock(windows_mutex);
  windows.insert(label);
}

void AppState::remove_window(const std::string& label) {
  std::lock_guard lock(windows_mutex);
  windows.erase(label);
}

bool AppState::has_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex);
  return windows.find(label) != windows.end();
}

std::string app_page_url(const WindowSettings& window) { return std::string(kLocalOrigin) + app_page_key(window); }

std::shared_ptr<AppState> make_app_state(Context context, std::vector<Facility> facilities, CommandHandler handler,
                                         SetupHook setup, std::unique_ptr<Backend> backend) {
  auto state = std::make_shared<AppState>();
  state->context = std::move(context);
  state->facilities = std::move(facilities);
  state->command_handler = std::move(handler);
  state->setup = std::move(setup);
  state->backend = std::move(backend);
  return state;
}

void run_setup_hook(const AppHandle& app) {
  if (!app.state().setup) return;
  AppHandle handle = app;
  auto status = app.state().setup(handle);
  if (!status) base::panic("failed to setup app: " + status.error().text());
}

Builder& Builder::facility(Facility f) {
  facilities_.push_back(std::move(f));
  return *this;
}

Builder& Builder::command_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

namespace {

// Posts `task` unless the loop is gone.
base::Status post_to_loop(const AppHandle& app, std::function<void()> task, bool unhurried = false) {
  auto& state = app.state();
  if (state.loop_closed.load() ||
      !(unhurried ? state.backend->post_unhurried(std::move(task)) : state.backend->post(std::move(task))))
    return base::Error(std::string(kSendFailedText));
  return {};
}

}  // namespace

base::Status navigate(const WindowRef& window, const Url& url) {
  auto shared = window.app().shared();
  return post_to_loop(window.app(), [shared, label = window.label(), href = url.href()] {
    if (shared->has_window(label)) shared->backend->navigate(label, href);
  });
}

base::Status evaluate_script(const WindowRef& window, std::string script) {
  auto shared = window.app().shared();
  return post_to_loop(window.app(), [shared, label = window.label(), script = std::move(script)] {
    if (shared->has_window(label)) shared->backend->evaluate(label, script);
  });
}

void* native_window_handle(const WindowRef& window) {
  auto& state = window.app().state();
  if (!state.backend->on_loop_thread() || !state.has_window(window.label())) return nullptr;
  return state.backend->native_window(window.label());
}

AppHandle clone_app_handle(const AppHandle& app) { return AppHandle(app.shared()); }

std::optional<WindowRef> find_window(const AppHandle& app, std::string_view label) {
  if (!app.state().has_window(label)) return std::nullopt;
  return WindowRef(app, std::string(label));
}

const Context& app_context(const AppHandle& app) { return app.state().context; }

base::Status send_to_event_loop(const AppHandle& app, std::function<void()> task) {
  auto& state = app.state();
  if (state.backend->on_loop_thread()) {
    if (state.loop_closed.load()) return base::Error(std::string(kLoopClosedText));
    task();
    return {};
  }
  return post_to_loop(app, std::move(task));
}

base::Status emit_event(const AppHandle& app, std::string_view name, std::string payload_json) {
  if (payload_json.empty()) payload_json = "null";
  if (!base::json_nesting_within(payload_json))
    return base::Error("event payload refused: " + std::string(base::kJsonTooDeepText));
  app.state().listeners.notify(name, payload_json);
  auto shared = app.shared();
  return post_to_loop(
      app, [shared, name = std::string(name), payload = std::move(payload_json)] {
        shared->backend->emit_to_pages(name, payload);
      },
      /*unhurried=*/true);
}

uint64_t listen_event(const AppHandle& app, std::string name,
                      std::function<void(const std::string& payload_json)> handler) {
  return app.state().listeners.add(std::move(name), std::move(handler));
}

void run_pre_exit_cleanup(const AppHandle& app) {
  auto& state = app.state();
  if (state.cleaned_up.exchange(true)) return;
  state.pool.shutdown();
  state.backend->release();
}

void spawn_task(const AppHandle& app, std::function<void()> job) { app.state().pool.spawn(std::move(job)); }

namespace detail {

bool store_state(const AppHandle& app, std::type_index type, std::shared_ptr<void> value) {
  return app.state().managed.store(type, std::move(value));
}

std::shared_ptr<void> find_state(const AppHandle& app, std::type_index type) { return app.state().managed.find(type); }

}  // namespace detail

}  // namespace fw
