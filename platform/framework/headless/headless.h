// The headless backend's test surface: an application whose "window" is a
// scripted in-process page. It records what the shell does to the page
// (navigations, evaluated scripts, emitted events), plays the start-up
// page's failure hook, and lets a test make page calls through the real
// command bridge (grant check included).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/app.h"

namespace fw::headless {

struct PageCallReply {
  bool ok = false;
  std::string text;  // JSON text when ok, else the error text
  // The answer came as a byte array (`text` is then the JSON text of the
  // Array of numbers the page receives).
  bool bytes = false;
  // The answer came as records (`text` is then their JSON text).
  bool records = false;
};

struct EmittedEvent {
  std::string name;
  std::string payload_json;
};

struct Options {
  // Replaces what program_folder() and application_data_folder() answer
  // (nullopt: the real rules). An empty path makes the lookup fail.
  std::optional<std::filesystem::path> program_folder;
  std::optional<std::filesystem::path> data_folder;
};

// A running headless application. The loop runs on a thread of its own,
// which plays the main thread: the setup hook, the run callback, page calls
// and send_to_event_loop tasks all run there.
class TestApp {
 public:
  // Builds the app (Builder::build with the headless backend) and starts its
  // loop: the window "main" is created on its configured page, then the
  // setup hook runs, then the Ready event reaches `callback`. Returns once
  // the Ready event has been handled. A context without windows gets one
  // window "main" with the default settings.
  static std::unique_ptr<TestApp> start(Builder builder, Context context, RunCallback callback,
                                        Options options = {});
  ~TestApp();  // closes the window (exit events) if still open and joins

  AppHandle handle() const;

  // Page calls from the window `window_label` showing `page_url` (the
  // built-in page's URL is local_page_url()). Blocks until the call settles
  // or `limit` passes (then nullopt: still pending).
  std::optional<PageCallReply> invoke(const std::string& window_label, const std::string& page_url,
                                      const std::string& command, const std::string& args_json,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10));
  static std::string local_page_url();

  // What happened to the page, in order.
  std::vector<std::string> navigations() const;
  std::vector<std::string> evaluated_scripts() const;
  std::vector<EmittedEvent> emitted_events() const;
  // Messages the start-up page's failure hook received (scripts of the form
  // window.__velkoFail && window.__velkoFail("...") evaluated while the page
  // was the start-up page), decoded from their JSON string literal.
  std::vector<std::string> failure_messages() const;
  std::vector<RunEventKind> run_events() const;

  // Waits until `predicate` holds (checked after every change) or `limit`
  // passes; answers the predicate's last value.
  bool wait_until(const std::function<bool()>& predicate, std::chrono::milliseconds limit);

  // Closes the window as a user would: ExitRequested, then Exit reach the
  // run callback, and the loop ends (the process does not).
  void close_window();
  // Removes the window without ending the loop (find_window then finds none).
  void destroy_window_silently();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw::headless
