// The headless application: start-up order, the run loop, posting to it,
// managed state, events, folders and what the page records.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/framework/command.h"
#include "platform/framework/headless/headless.h"
#include "tests/support/scoped_env.h"

namespace fw {
namespace {

using headless::TestApp;
using namespace std::chrono_literals;

Context test_context() {
  Context context;
  context.config.identifier = "com.example.fwtest";
  context.grants.own_commands_checked = true;  // bare names go through the grant table too
  WindowSettings main;
  main.title = "Test";
  context.config.windows.push_back(main);
  return context;
}

TEST(HeadlessStartup, WindowBeforeSetupHookBeforeReadyAllOnTheLoopThread) {
  std::vector<std::string> order;
  std::thread::id hook_thread, ready_thread;
  Builder builder;
  builder.setup([&](AppHandle& app) {
    order.push_back(find_window(app, "main") ? "hook with window" : "hook without window");
    hook_thread = std::this_thread::get_id();
    return base::Status();
  });
  auto app = TestApp::start(std::move(builder), test_context(), [&](const AppHandle&, const RunEvent& e) {
    if (e.kind == RunEventKind::Ready) {
      order.push_back("ready");
      ready_thread = std::this_thread::get_id();
    }
  });
  EXPECT_EQ(order, (std::vector<std::string>{"hook with window", "ready"}));
  EXPECT_EQ(hook_thread, ready_thread);
  EXPECT_NE(hook_thread, std::this_thread::get_id());
  EXPECT_EQ(app->run_events(), std::vector<RunEventKind>{RunEventKind::Ready});
  EXPECT_FALSE(find_window(app->handle(), "other").has_value());
}

TEST(HeadlessStartup, CloseSendsExitRequestedThenExitAndClosesTheLoop) {
  std::vector<RunEventKind> seen;
  std::optional<std::string> in_exit_text;
  bool window_at_exit = true;
  auto app = TestApp::start(Builder(), test_context(), [&](const AppHandle& h, const RunEvent& e) {
    seen.push_back(e.kind);
    if (e.kind == RunEventKind::Exit) {
      window_at_exit = find_window(h, "main").has_value();
      auto status = send_to_event_loop(h, [] {});
      if (!status) in_exit_text = status.error().text();
    }
  });
  app->close_window();
  EXPECT_EQ(seen, (std::vector<RunEventKind>{RunEventKind::Ready, RunEventKind::ExitRequested, RunEventKind::Exit}));
  EXPECT_FALSE(window_at_exit);
  // On the loop thread, once the loop is gone.
  EXPECT_EQ(in_exit_text, "runtime error: the event loop has been closed");
  // From any other thread: posting fails.
  bool ran = false;
  auto status = send_to_event_loop(app->handle(), [&] { ran = true; });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().text(), "runtime error: failed to send message to the webview");
  EXPECT_FALSE(ran);
  const WindowRef stale(app->handle(), "main");
  EXPECT_FALSE(navigate(stale, *Url::parse("http://127.0.0.1:18790/")).ok());
  EXPECT_FALSE(evaluate_script(stale, "1").ok());
  EXPECT_FALSE(emit_event(app->handle(), "late", "1").ok());
}

TEST(SendToEventLoop, RunsInPlaceOnTheLoopThreadAndPostsFromOthers) {
  std::thread::id loop_thread;
  bool ran_before_return = false;
  Builder builder;
  builder.setup([&](AppHandle& app) {
    loop_thread = std::this_thread::get_id();
    bool ran = false;
    auto status = send_to_event_loop(app, [&] { ran = true; });
    ran_before_return = status.ok() && ran;
    return base::Status();
  });
  auto app = TestApp::start(std::move(builder), test_context(), nullptr);
  EXPECT_TRUE(ran_before_return);

  std::atomic<bool> ran{false};
  std::thread::id task_thread;
  std::thread poster([&] {
    ASSERT_TRUE(send_to_event_loop(app->handle(), [&] {
      task_thread = std::this_thread::get_id();
      ran = true;
    }).ok());
  });
  poster.join();
  ASSERT_TRUE(app->wait_until([&] { return ran.load(); }, 10s));
  EXPECT_EQ(task_thread, loop_thread);
}

TEST(ManagedState, FirstStoredValueStaysAndTypesAreSeparate) {
  auto app = TestApp::start(Builder(), test_context(), nullptr);
  auto h = app->handle();
  EXPECT_EQ(managed_state<std::string>(h), nullptr);
  EXPECT_TRUE(store_managed_state(h, std::string("first")));
  EXPECT_FALSE(store_managed_state(h, std::string("second")));
  EXPECT_TRUE(store_managed_state(clone_app_handle(h), 7));
  EXPECT_EQ(*managed_state<std::string>(h), "first");
  EXPECT_EQ(*managed_state<int>(h), 7);
}

TEST(Events, ReachListenersAndAreRecordedForThePage) {
  auto app = TestApp::start(Builder(), test_context(), nullptr);
  std::vector<std::string> got;
  std::mutex m;
  listen_event(app->handle(), "updater:progress", [&](const std::string& payload) {
    std::lock_guard lock(m);
    got.push_back(payload);
  });
  std::thread worker([&] { ASSERT_TRUE(emit_event(app->handle(), "updater:progress", "{\"chunkLength\":10}").ok()); });
  worker.join();
  ASSERT_TRUE(emit_event(app->handle(), "other", "").ok());
  ASSERT_TRUE(app->wait_until([&] { return app->emitted_events().size() == 2; }, 10s));
  auto events = app->emitted_events();
  EXPECT_EQ(events[0].name, "updater:progress");
  EXPECT_EQ(events[0].payload_json, "{\"chunkLength\":10}");
  EXPECT_EQ(events[1].name, "other");
  EXPECT_EQ(events[1].payload_json, "null");
  std::lock_guard lock(m);
  EXPECT_EQ(got, std::vector<std::string>{"{\"chunkLength\":10}"});
}

TEST(PageRecords, FailureMessagesCountOnlyOnTheStartupPage) {
  auto app = TestApp::start(Builder(), test_context(), nullptr);
  auto window = find_window(app->handle(), "main");
  ASSERT_TRUE(window);
  const std::string tricky = "等待超过 90 秒。日志：C:\\data\\server.log \"quoted\"\nline two";
  ASSERT_TRUE(evaluate_script(*window, "window.__velkoFail && window.__velkoFail(\"a\")").ok());
  ASSERT_TRUE(evaluate_script(*window,
      "window.__velkoFail && window.__velkoFail(\"等待超过 90 秒。日志：C:\\\\data\\\\server.log \\\"quoted\\\"\\nline two\")").ok());
  ASSERT_TRUE(evaluate_script(*window, "console.log(1)").ok());
  ASSERT_TRUE(navigate(*window, *Url::parse("http://127.0.0.1:18790/")).ok());
  ASSERT_TRUE(evaluate_script(*window, "window.__velkoFail && window.__velkoFail(\"late\")").ok());
  ASSERT_TRUE(app->wait_until([&] { return app->evaluated_scripts().size() == 4; }, 10s));
  EXPECT_EQ(app->failure_messages(), (std::vector<std::string>{"a", tricky}));
  EXPECT_EQ(app->navigations(), std::vector<std::string>{"http://127.0.0.1:18790/"});
  EXPECT_EQ(app->evaluated_scripts()[2], "console.log(1)");
}

TEST(PageRecords, NothingReachesAWindowThatIsGone) {
  auto app = TestApp::start(Builder(), test_context(), nullptr);
  auto window = find_window(app->handle(), "main");
  ASSERT_TRUE(window);
  app->destroy_window_silently();
  EXPECT_FALSE(find_window(app->handle(), "main"));
  EXPECT_TRUE(navigate(*window, *Url::parse("http://127.0.0.1:18790/")).ok());  // posted, then dropped
  std::atomic<bool> flushed{false};
  ASSERT_TRUE(send_to_event_loop(app->handle(), [&] { flushed = true; }).ok());
  ASSERT_TRUE(app->wait_until([&] { return flushed.load(); }, 10s));
  EXPECT_TRUE(app->navigations().empty());
  EXPECT_TRUE(app->run_events() == std::vector<RunEventKind>{RunEventKind::Ready});
}

TEST(PageCalls, TheGrantCheckRefusesUngrantedCallsBeforeTheHandler) {
  bool handler_ran = false;
  Builder builder;
  builder.command_handler([&](CommandCall call) {
    handler_ran = true;
    respond_to_page(std::move(call), Answer::null());
    return true;
  });
  auto app = TestApp::start(std::move(builder), test_context(), nullptr);
  auto reply = app->invoke("main", TestApp::local_page_url(), "list_folder", "{\"path\":\"/\"}");
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->text, "Command list_folder not allowed by ACL");
  EXPECT_FALSE(handler_ran);
}

TEST(SpawnTask, RunsOnAWorkerThread) {
  auto app = TestApp::start(Builder(), test_context(), nullptr);
  std::atomic<bool> ran{false};
  std::thread::id worker;
  spawn_task(app->handle(), [&] {
    worker = std::this_thread::get_id();
    ran = true;
  });
  ASSERT_TRUE(app->wait_until([&] { return ran.load(); }, 10s));
  EXPECT_NE(worker, std::this_thread::get_id());
}

using test_support::ScopedEnv;

TEST(Folders, DataFolderFollowsXdgThenHome) {
  auto app = TestApp::start(Builder(), test_context(), nullptr);
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: fails
  } cases[] = {
      {"/tmp/xdg", "/tmp/home", "/tmp/xdg/com.example.fwtest"},
      {"", "/tmp/home", "/tmp/home/.local/share/com.example.fwtest"},
      {nullptr, "/tmp/home", "/tmp/home/.local/share/com.example.fwtest"},
      {nullptr, nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
    auto folder = application_data_folder(app->handle());
    if (c.expected) {
      ASSERT_TRUE(folder.ok()) << c.expected;
      EXPECT_EQ(folder->string(), c.expected);
    } else {
      ASSERT_FALSE(folder.ok());
      EXPECT_EQ(folder.error().text(), "unknown path");
    }
  }
}

TEST(Folders, OverridesReplaceTheLookupsAndAnEmptyOneFails) {
  auto app = TestApp::start(Builder(), test_context(), nullptr,
                            headless::Options{.program_folder = "/opt/velko", .data_folder = ""});
  auto program = program_folder(app->handle());
  ASSERT_TRUE(program.ok());
  EXPECT_EQ(program->string(), "/opt/velko");
  EXPECT_FALSE(application_data_folder(app->handle()).ok());
}

}  // namespace
}  // namespace fw
