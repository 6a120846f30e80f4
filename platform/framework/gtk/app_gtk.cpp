// Builder, App and the run loop of the GTK backend.
#include <cstdlib>

#include "platform/framework/gtk/gtk_backend.h"
#include "platform/framework/modules/registration.h"
#include "platform/framework/shared/events.h"

namespace fw {

base::Result<App> Builder::build(Context context) {
  register_backend_modules();
  GError* error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string text = error && error->message ? error->message : "failed to initialize GTK";
    if (error) g_error_free(error);
    return base::Error(text);
  }
  // The backend needs the web context, which needs the identifier for its
  // folders: build the state first, then give it the backend.
  auto state = make_app_state(std::move(context), std::move(facilities_), std::move(handler_), std::move(setup_),
                              nullptr);
  AppHandle handle(state);
  auto backend = std::make_unique<gtk::GtkBackend>(gtk::create_web_context(handle));
  backend->attach(state);
  gtk::register_app_scheme(backend->web_context(), backend.get());
  state->backend = std::move(backend);
  return App(std::move(state));
}

void App::run(RunCallback callback) {
  auto* backend = static_cast<gtk::GtkBackend*>(state_->backend.get());
  backend->set_callback(std::move(callback));
  struct Start {
    std::shared_ptr<AppState> state;
  };
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer data) -> gboolean {
        auto& state = static_cast<Start*>(data)->state;
        auto* backend = static_cast<gtk::GtkBackend*>(state->backend.get());
        backend->create_windows();
        run_setup_hook(AppHandle(state));
        backend->deliver(RunEventKind::Ready);
        return G_SOURCE_REMOVE;
      },
      new Start{state_}, +[](gpointer data) { delete static_cast<Start*>(data); });
  gtk_main();
  state_->loop_closed = true;
  backend->deliver(RunEventKind::Exit);
  run_pre_exit_cleanup(handle());
  std::exit(0);
}

}  // namespace fw

namespace fw::gtk {

GtkBackend::GtkBackend(WebKitWebContext* context) : context_(context) {}

GtkBackend::~GtkBackend() {
  {
    std::lock_guard<std::mutex> hold(posted_mutex_);
    if (drain_) {
      g_source_destroy(drain_);
      g_source_unref(drain_);
      drain_ = nullptr;
    }
  }
  windows_.clear();
  if (context_) g_object_unref(context_);
}

// Posted tasks wait in one queue and run in order from one source at a time:
// an idle source, or a 1 ms timeout while only unhurried tasks wait. A post
// while that source is pending neither adds a source nor wakes the loop.
bool GtkBackend::post(std::function<void()> task) { return enqueue(std::move(task), false); }

bool GtkBackend::post_unhurried(std::function<void()> task) { return enqueue(std::move(task), true); }

bool GtkBackend::enqueue(std::function<void()> task, bool unhurried) {
  std::lock_guard<std::mutex> hold(posted_mutex_);
  posted_.push_back(std::move(task));
  if (drain_ && (unhurried || !drain_is_timeout_)) return true;  // one is coming soon enough
  if (drain_) {  // an unhurried wait, and this task is not
    g_source_destroy(drain_);
    g_source_unref(drain_);
  }
  drain_is_timeout_ = unhurried;
  drain_ = unhurried ? g_timeout_source_new(1) : g_idle_source_new();
  g_source_set_priority(drain_, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      drain_,
      +[](gpointer data) -> gboolean {
        static_cast<GtkBackend*>(data)->run_posted();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(drain_, nullptr);
  return true;
}

void GtkBackend::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> hold(posted_mutex_);
    batch.swap(posted_);
    if (drain_ == g_main_current_source()) {  // what is posted from here on gets a new source
      g_source_unref(drain_);
      drain_ = nullptr;
    }
  }
  for (auto& task : batch) task();
}

NativeWindow* GtkBackend::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void GtkBackend::navigate(const std::string& window_label, const std::string& url) {
  if (auto* w = find(window_label); w && w->view) webkit_web_view_load_uri(w->view, url.c_str());
}

void GtkBackend::evaluate(const std::string& window_label, const std::string& script) {
  auto* w = find(window_label);
  if (w && w->view && !w->first_load_finished) {
    w->scripts_before_first_load.push_back(script);
    return;
  }
  if (w && w->view)
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void GtkBackend::emit_to_pages(const std::string& name, const std::string& payload_json) {
  const std::string script = page_event_script(name, payload_json);
  for (auto& [label, w] : windows_)
    if (w->view)
      webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
}

void* GtkBackend::native_window(const std::string& window_label) {
  auto* w = find(window_label);
  return w ? w->window : nullptr;
}

void GtkBackend::create_windows() {
  auto state = state_.lock();
  if (!state) return;
  for (const auto& settings : state->context.config.windows) {
    if (!settings.create || windows_.count(settings.label)) continue;
    auto window = create_native_window(*this, settings, false);
    state->add_window(settings.label);
    windows_[settings.label] = std::move(window);
  }
}

void GtkBackend::deliver(RunEventKind kind) {
  auto state = state_.lock();
  if (state && callback_) callback_(AppHandle(state), RunEvent{kind});
}

void GtkBackend::window_closing(NativeWindow& window) {
  // Closing the last window ends the application.
  if (windows_.size() == 1 && windows_.count(window.settings.label) && !exit_requested_) {
    exit_requested_ = true;
    deliver(RunEventKind::ExitRequested);
  }
}

void GtkBackend::window_destroyed(NativeWindow& window) {
  const std::string label = window.settings.label;
  if (auto state = state_.lock()) state->remove_window(label);
  // The webview and its content manager may outlive this record.
  if (window.view) g_signal_handlers_disconnect_by_data(window.view, &window);
  if (window.content) g_signal_handlers_disconnect_by_data(window.content, &window);
  auto it = windows_.find(label);
  if (it != windows_.end()) {
    it->second->window = nullptr;
    it->second->view = nullptr;
    windows_.erase(it);
  }
  if (windows_.empty()) gtk_main_quit();
}

}  // namespace fw::gtk
