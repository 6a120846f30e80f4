// The headless backend: a run loop on a plain thread and scripted pages that
// record what the application does to them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/framework/headless/headless.h"
#include "platform/framework/shared/app_state.h"

namespace fw::headless {

class HeadlessBackend final : public Backend {
 public:
  bool on_loop_thread() const override;
  bool post(std::function<void()> task) override;
  bool post_unhurried(std::function<void()> task) override;
  void navigate(const std::string& window_label, const std::string& url) override;
  void evaluate(const std::string& window_label, const std::string& script) override;
  void emit_to_pages(const std::string& name, const std::string& payload_json) override;
  void* native_window(const std::string&) override { return nullptr; }

  // Runs the loop on the calling thread until the window is closed: creates
  // the windows, runs the setup hook, sends Ready, then runs posted tasks.
  void run_loop(const AppHandle& app, const RunCallback& callback);
  // Loop thread: ExitRequested, windows removed, loop closed, Exit.
  void close(const AppHandle& app);
  // Loop thread: removes every window, nothing else.
  void remove_windows(AppState& state);

  void attach(const std::shared_ptr<AppState>& state) { state_ = state; }

  bool started() const;  // Ready has been handled (or the loop ended)
  bool finished() const;

  // Records, each copied under the lock.
  std::vector<std::string> navigations() const;
  std::vector<std::string> evaluated_scripts() const;
  std::vector<EmittedEvent> emitted_events() const;
  std::vector<std::string> failure_messages() const;
  std::vector<RunEventKind> run_events() const;

  // Bumps the change counter and wakes wait_for_change().
  void note_change();
  bool wait_until(const std::function<bool()>& predicate, std::chrono::milliseconds limit);

 private:
  struct Page {
    std::string start_url;
    std::string current_url;
  };
  void deliver(const AppHandle& app, RunEventKind kind);

  std::weak_ptr<AppState> state_;
  std::atomic<std::thread::id> loop_thread_{};
  const RunCallback* callback_ = nullptr;

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<std::function<void()>> queue_;
  // When the loop takes up a queue that holds only unhurried tasks.
  std::chrono::steady_clock::time_point due_{};
  bool enqueue(std::function<void()> task, std::chrono::steady_clock::time_point due);
  bool stopped_ = false;

  mutable std::mutex record_mutex_;
  std::condition_variable_any changed_;
  uint64_t change_count_ = 0;
  std::map<std::string, Page> pages_;
  std::vector<std::string> navigations_, scripts_, failures_;
  std::vector<EmittedEvent> events_;
  std::vector<RunEventKind> run_events_;
  bool started_ = false, finished_ = false;
};

}  // namespace fw::headless
