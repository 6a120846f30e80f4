// The GTK 3 + WebKitGTK backend: the run loop is GTK's main loop on the main
// thread, each window a GtkWindow holding one WebKitWebView.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/shared/app_state.h"

namespace fw::gtk {

// The isolated script world of the command bridge and its message handler.
inline constexpr const char* kBridgeWorld = "velko-bridge";
inline constexpr const char* kBridgeHandler = "velkoBridge";

class GtkBackend;

// One window and its webview; owned by the backend, main thread only.
struct NativeWindow {
  GtkBackend* backend = nullptr;
  WindowSettings settings;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;  // owned reference
  // Scripts asked for before the window's first page finished loading; they
  // would otherwise run against a document that is not there yet (the
  // start-up page's failure hook would be missed).
  bool first_load_finished = false;
  std::vector<std::string> scripts_before_first_load;

  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow() {
    if (!content) return;
    g_signal_handlers_disconnect_by_data(content, this);
    g_object_unref(content);
  }
};

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(WebKitWebContext* context);
  ~GtkBackend() override;

  bool on_loop_thread() const override { return std::this_thread::get_id() == main_thread_; }
  bool post(std::function<void()> task) override;
  bool post_unhurried(std::function<void()> task) override;
  void navigate(const std::string& window_label, const std::string& url) override;
  void evaluate(const std::string& window_label, const std::string& script) override;
  void emit_to_pages(const std::string& name, const std::string& payload_json) override;
  void* native_window(const std::string& window_label) override;

  void attach(const std::shared_ptr<AppState>& state) { state_ = state; }
  std::shared_ptr<AppState> state() const { return state_.lock(); }
  WebKitWebContext* web_context() const { return context_; }

  // Main thread: creates every window marked for creation and loads its page.
  void create_windows();
  // Main thread: the run callback for `kind` (the callback cannot hold back
  // an exit).
  void deliver(RunEventKind kind);
  void set_callback(RunCallback callback) { callback_ = std::move(callback); }

  // Window signal handlers (window_gtk.cpp).
  void window_closing(NativeWindow& window);
  void window_destroyed(NativeWindow& window);
  NativeWindow* find(const std::string& label);
  // The view to hand to an automation session (recreated once as
  // controlled by automation).
  WebKitWebView* automation_view();

 private:
  std::thread::id main_thread_ = std::this_thread::get_id();
  WebKitWebContext* context_ = nullptr;  // owned reference
  std::weak_ptr<AppState> state_;
  RunCallback callback_;
  std::map<std::string, std::unique_ptr<NativeWindow>> windows_;
  bool exit_requested_ = false;
  // Tasks posted from any thread, and the source that runs them.
  bool enqueue(std::function<void()> task, bool unhurried);
  void run_posted();
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  GSource* drain_ = nullptr;  // owned reference while pending
  bool drain_is_timeout_ = false;
};

// web_context_gtk.cpp: the web context with the app's own data folders, the
// app scheme and (test builds) automation.
WebKitWebContext* create_web_context(const AppHandle& app);
// Whether the extension folder and everything in and above it can be
// changed only by its owner (root too, above it); else the reason.
base::Status check_extension_folder(const std::filesystem::path& folder);
void register_app_scheme(WebKitWebContext* context, GtkBackend* backend);

// window_gtk.cpp: the window `settings` describes, with its webview, shown.
std::unique_ptr<NativeWindow> create_native_window(GtkBackend& backend, const WindowSettings& settings,
                                                   bool controlled_by_automation);
// The webview of a window, with the bridge and the page scripts.
WebKitWebView* create_web_view(NativeWindow& window, bool controlled_by_automation);
// The first page of a window: the app page (or, in development builds, the
// development URL).
std::string start_url(const AppState& state, const WindowSettings& settings);

// bridge_gtk.cpp: the bridge script and its message handler; the bridge
// extension's calls to `view`.
void install_bridge(NativeWindow& window);
void install_view_bridge(NativeWindow& window, WebKitWebView* view);

}  // namespace fw::gtk
