// The state behind every AppHandle, shared by both backends, and the narrow
// interface a backend offers to the backend-independent parts (posting to
// the run loop, acting on windows).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/framework/app.h"
#include "platform/framework/context.h"
#include "platform/framework/shared/events.h"
#include "platform/framework/shared/managed_store.h"
#include "platform/framework/shared/worker_pool.h"

namespace fw {

// What a backend does for the shared code. post() may be called from any
// thread; the other members run on the loop thread only.
class Backend {
 public:
  virtual ~Backend() = default;
  // Whether the caller is the thread that runs (or will run) the loop.
  virtual bool on_loop_thread() const = 0;
  // Queues `task` for the loop thread; false when the loop cannot take it.
  virtual bool post(std::function<void()> task) = 0;
  // As post, in the same order, but the loop may take it up to about a
  // millisecond later: a stream of these (a download's progress events)
  // wakes the loop about once a millisecond instead of once each.
  virtual bool post_unhurried(std::function<void()> task) { return post(std::move(task)); }
  virtual void navigate(const std::string& window_label, const std::string& url) = 0;
  virtual void evaluate(const std::string& window_label, const std::string& script) = 0;
  // Hands an event to the page API of every page (page_event_script).
  virtual void emit_to_pages(const std::string& name, const std::string& payload_json) = 0;
  virtual void* native_window(const std::string& window_label) = 0;
  // Releases what the backend holds outside the loop (pre-exit clean-up).
  virtual void release() {}
};

struct AppState {
  Context context;
  CommandHandler command_handler;
  SetupHook setup;
  std::vector<Facility> facilities;
  std::unique_ptr<Backend> backend;

  // Set once the run loop has ended (or is ending: the Exit event).
  std::atomic<bool> loop_closed{false};
  std::atomic<bool> cleaned_up{false};

  // Test overrides of the folder lookups (headless backend only).
  std::optional<std::filesystem::path> program_folder_override;
  std::optional<std::filesystem::path> data_folder_override;

  ManagedStore managed;
  EventListeners listeners;
  WorkerPool pool;

  // Labels of the open windows; written on the loop thread, read anywhere.
  mutable std::mutex windows_mutex;
  std::set<std::string, std::less<>> windows;

  void add_window(const std::string& label);
  void remove_window(const std::string& label);
  bool has_window(std::string_view label) const;
};

// The runtime error texts of posting to the loop.
inline constexpr std::string_view kLoopClosedText = "runtime error: the event loop has been closed";
inline constexpr std::string_view kSendFailedText = "runtime error: failed to send message to the webview";

// The origin of the built-in pages and the URL of a window's app page.
inline constexpr std::string_view kLocalOrigin = "app://localhost";
std::string app_page_url(const WindowSettings& window);

// The per-user cache folder (XDG_CACHE_HOME, else HOME/.cache; joined with
// the identifier) for the web engine's cache.
base::Result<std::filesystem::path> application_cache_folder(const AppHandle& app);

// Shared tail of a backend's Builder::build: the state with the builder's
// parts moved in.
std::shared_ptr<AppState> make_app_state(Context context, std::vector<Facility> facilities,
                                         CommandHandler handler, SetupHook setup,
                                         std::unique_ptr<Backend> backend);

// Runs the setup hook on the loop thread; a failing hook is a programming
// error of the application and stops the program.
void run_setup_hook(const AppHandle& app);

}  // namespace fw
