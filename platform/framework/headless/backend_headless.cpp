// no OS calls here
#include "platform/framework/headless/headless_backend.h"

#include "platform/framework/modules/registration.h"

#include <nlohmann/json.hpp>

#include "platform/framework/shared/assets.h"

namespace fw::headless {
namespace {

constexpr std::string_view kFailPrefix = "window.__velkoFail && window.__velkoFail(";

// The message of a failure-hook script, or nullopt for any other script.
std::optional<std::string> failure_message(std::string_view script) {
  if (script.substr(0, kFailPrefix.size()) != kFailPrefix || script.empty() || script.back() != ')')
    return std::nullopt;
  const std::string_view literal = script.substr(kFailPrefix.size(), script.size() - kFailPrefix.size() - 1);
  auto value = nlohmann::json::parse(literal, nullptr, false);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

}  // namespace

bool HeadlessBackend::on_loop_thread() const { return loop_thread_.load() == std::this_thread::get_id(); }

bool HeadlessBackend::post(std::function<void()> task) {
  return enqueue(std::move(task), std::chrono::steady_clock::time_point::min());
}

bool HeadlessBackend::post_unhurried(std::function<void()> task) {
  return enqueue(std::move(task), std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
}

bool HeadlessBackend::enqueue(std::function<void()> task, std::chrono::steady_clock::time_point due) {
  bool wake = false;
  {
    std::lock_guard lock(queue_mutex_);
    if (stopped_) return false;
    // The loop needs waking only when the queue was empty or the task is
    // due before what waits already.
    if (queue_.empty() || due < due_) {
      due_ = due;
      wake = true;
    }
    queue_.push_back(std::move(task));
  }
  if (wake) queue_cv_.notify_one();
  return true;
}

void HeadlessBackend::navigate(const std::string& window_label, const std::string& url) {
  // A new page cannot know the old one's resource ids.
  if (auto state = state_.lock()) release_page_state(AppHandle(state), window_label);
  {
    std::lock_guard lock(record_mutex_);
    navigations_.push_back(url);
    pages_[window_label].current_url = url;
  }
  note_change();
}

void HeadlessBackend::evaluate(const std::string& window_label, const std::string& script) {
  {
    std::lock_guard lock(record_mutex_);
    scripts_.push_back(script);
    const Page& page = pages_[window_label];
    if (page.current_url == page.start_url)
      if (auto message = failure_message(script)) failures_.push_back(std::move(*message));
  }
  note_change();
}

void HeadlessBackend::emit_to_pages(const std::string& name, const std::string& payload_json) {
  {
    std::lock_guard lock(record_mutex_);
    events_.push_back({name, payload_json});
  }
  note_change();
}

void HeadlessBackend::deliver(const AppHandle& app, RunEventKind kind) {
  {
    std::lock_guard lock(record_mutex_);
    run_events_.push_back(kind);
  }
  note_change();
  if (callback_ && *callback_) (*callback_)(app, RunEvent{kind});
}

void HeadlessBackend::run_loop(const AppHandle& app, const RunCallback& callback) {
  loop_thread_ = std::this_thread::get_id();
  callback_ = &callback;
  auto& state = app.state();
  std::vector<WindowSettings> windows = state.context.config.windows;
  if (windows.empty()) windows.emplace_back();  // a test context without windows still gets "main"
  for (const auto& settings : windows) {
    if (!settings.create) continue;
    {
      std::lock_guard lock(record_mutex_);
      const std::string url = app_page_url(settings);
      pages_[settings.label] = Page{url, url};
    }
    state.add_window(settings.label);
  }
  run_setup_hook(app);
  deliver(app, RunEventKind::Ready);
  {
    std::lock_guard lock(record_mutex_);
    started_ = true;
  }
  note_change();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      if (queue_.empty()) break;
      if (!stopped_ && std::chrono::steady_clock::now() < due_) {
        queue_cv_.wait_until(lock, due_);  // unhurried tasks only, so far
        continue;
      }
      due_ = std::chrono::steady_clock::time_point::min();  // the rest of this queue runs now
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    note_change();
  }
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    dropped.swap(queue_);
  }
  dropped.clear();
  callback_ = nullptr;
  loop_thread_ = std::thread::id();
  {
    std::lock_guard lock(record_mutex_);
    started_ = finished_ = true;
  }
  note_change();
}

void HeadlessBackend::close(const AppHandle& app) {
  auto& state = app.state();
  if (state.loop_closed.load()) return;
  deliver(app, RunEventKind::ExitRequested);
  remove_windows(state);
  state.loop_closed = true;
  deliver(app, RunEventKind::Exit);
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_mutex_);
    stopped_ = true;
    dropped.swap(queue_);  // tasks posted before the close never run
  }
  queue_cv_.notify_all();
}

void HeadlessBackend::remove_windows(AppState& state) {
  std::vector<std::string> labels;
  {
    std::lock_guard lock(state.windows_mutex);
    labels.assign(state.windows.begin(), state.windows.end());
  }
  for (const auto& label : labels) state.remove_window(label);
  note_change();
}

bool HeadlessBackend::started() const {
  std::lock_guard lock(record_mutex_);
  return started_;
}

bool HeadlessBackend::finished() const {
  std::lock_guard lock(record_mutex_);
  return finished_;
}

std::vector<std::string> HeadlessBackend::navigations() const {
  std::lock_guard lock(record_mutex_);
  return navigations_;
}

std::vector<std::string> HeadlessBackend::evaluated_scripts() const {
  std::lock_guard lock(record_mutex_);
  return scripts_;
}

std::vector<EmittedEvent> HeadlessBackend::emitted_events() const {
  std::lock_guard lock(record_mutex_);
  return events_;
}

std::vector<std::string> HeadlessBackend::failure_messages() const {
  std::lock_guard lock(record_mutex_);
  return failures_;
}

std::vector<RunEventKind> HeadlessBackend::run_events() const {
  std::lock_guard lock(record_mutex_);
  return run_events_;
}

void HeadlessBackend::note_change() {
  {
    std::lock_guard lock(record_mutex_);
    ++change_count_;
  }
  changed_.notify_all();
}

bool HeadlessBackend::wait_until(const std::function<bool()>& predicate, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(record_mutex_);
      seen = change_count_;
    }
    if (predicate()) return true;
    std::unique_lock lock(record_mutex_);
    // Also wake now and then: the predicate may watch state outside the page.
    const auto wake = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    changed_.wait_until(lock, wake, [&] { return change_count_ != seen; });
    if (std::chrono::steady_clock::now() >= deadline && change_count_ == seen) {
      lock.unlock();
      return predicate();
    }
  }
}

}  // namespace fw::headless
