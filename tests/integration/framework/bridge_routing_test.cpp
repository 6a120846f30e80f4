// The command bridge behind a grant check that lets calls through: routing
// to modules and to the command handler, and the answers for calls that
// nobody settles.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "allow_all_acl.h"
#include "platform/framework/command.h"
#include "platform/framework/headless/headless.h"
#include "platform/framework/modules.h"

namespace fw {
namespace {

using headless::TestApp;

Context test_context() {
  Context context;
  context.config.identifier = "com.example.fwtest";
  context.config.windows.emplace_back();
  return context;
}

// A handler that acts by command name, the way the shell's dispatch does.
CommandHandler test_handler(std::vector<std::string>* seen) {
  return [seen](CommandCall call) {
    seen->push_back(call.name());
    const std::string name = call.name();
    if (name == "echo") {
      respond_to_page(std::move(call), Answer::json(call.args_json()));
      return true;
    }
    if (name == "fail") {
      respond_to_page(std::move(call), Answer::error("失败：\"x\""));
      return true;
    }
    if (name == "drop") return true;  // takes the call and lets it go unanswered
    if (name == "later") {
      spawn_command_task(std::move(call), [](CommandCall c) {
        auto value = command_arg_string(c, "v");
        respond_to_page(std::move(c), value ? Answer::string(*value) : Answer::error(value.error().text()));
      });
      return true;
    }
    if (name == "deep_answer") {
      respond_to_page(std::move(call), Answer::json(std::string(129, '[') + std::string(129, ']')));
      return true;
    }
    // Exceptions, on the loop thread and on a worker.
    if (name == "throws") throw std::runtime_error("boom");
    if (name == "throws_other") throw 42;
    if (name == "throws_later") {
      spawn_command_task(std::move(call), [](CommandCall) { throw std::out_of_range("late boom"); });
      return true;
    }
    if (name == "answers_then_throws") {
      spawn_command_task(std::move(call), [](CommandCall c) {
        respond_to_page(std::move(c), Answer::json("1"));
        throw std::runtime_error("after the answer");
      });
      return true;
    }
    if (name == "twice") {
      call.settle(true, "1");
      call.settle(true, "2");
      return true;
    }
    return false;
  };
}

struct BridgeFixture : ::testing::Test {
  std::vector<std::string> seen;
  std::unique_ptr<TestApp> app;
  void SetUp() override {
    Builder builder;
    builder.command_handler(test_handler(&seen));
    app = TestApp::start(std::move(builder), test_context(), nullptr);
  }
  headless::PageCallReply call(const std::string& name, const std::string& args = "{}",
                               const std::string& url = TestApp::local_page_url()) {
    auto reply = app->invoke("main", url, name, args);
    EXPECT_TRUE(reply.has_value()) << name << " still pending";
    return reply.value_or(headless::PageCallReply{});
  }
};

TEST_F(BridgeFixture, AnswersOfTheCommandHandler) {
  struct Case {
    const char* name;
    const char* args;
    bool ok;
    const char* text;
  } cases[] = {
      {"echo", "{\"a\":[1,2]}", true, "{\"a\":[1,2]}"},
      {"fail", "{}", false, "失败：\"x\""},
      {"twice", "{}", true, "1"},
      {"later", "{\"v\":\"from a worker\"}", true, "\"from a worker\""},
      {"later", "{\"v\":3}", false, nullptr},
      {"throws", "{}", false, "command throws failed: boom"},
      {"throws_other", "{}", false, "command throws_other failed: unknown exception"},
      {"throws_later", "{}", false, "command throws_later failed: late boom"},
      {"answers_then_throws", "{}", true, "1"},
      // Nesting past the bound in an answer.
      {"deep_answer", "{}", false, "answer of command `deep_answer` refused: arrays and objects nested deeper than 128 levels"},
      // Released calls are answered by the bridge.
      {"drop", "{}", false, "Command drop not found"},
      {"unknown", "{}", false, "Command unknown not found"},
      {"Echo", "{}", false, "Command Echo not found"},
  };
  for (const auto& c : cases) {
    auto reply = call(c.name, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.name << " " << c.args;
    if (c.text) {
      EXPECT_EQ(reply.text, c.text) << c.name;
    }
  }
  EXPECT_NE(call("later", "{\"v\":3}").text.find("invalid args `v` for command `later`"), std::string::npos);
  // Arguments nested past the bound never reach the handler.
  seen.clear();
  const std::string deep = "{\"a\":" + std::string(128, '[') + std::string(128, ']') + "}";
  EXPECT_EQ(call("echo", deep).text, "invalid args for command `echo`: arrays and objects nested deeper than 128 levels");
  EXPECT_TRUE(seen.empty());
  const std::string at_bound = "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_EQ(call("echo", at_bound).text, at_bound);
}

TEST_F(BridgeFixture, ModuleNamesGoToTheirModuleNeverToTheHandler) {
  register_module_command("fwtest|size", [](CommandCall c, const CallSource& source) {
    respond_to_page(std::move(c), Answer::string(source.window_label + "/" + source.webview_label));
    return true;
  });
  register_module_command("fwtest|declines", [](CommandCall, const CallSource&) { return false; });
  auto reply = call("fwtest|size");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.text, "\"main/main\"");
  EXPECT_EQ(call("fwtest|declines").text, "Command fwtest|declines not found");
  EXPECT_EQ(call("nomodule|size").text, "Command nomodule|size not found");
  EXPECT_EQ(call("fwtest|").text, "Command fwtest| not found");
  EXPECT_TRUE(seen.empty());
}

TEST_F(BridgeFixture, TheGrantCheckSeesTheCallingWindowAndPage) {
  const std::pair<std::string, bool> pages[] = {
      {TestApp::local_page_url(), true},
      {"http://127.0.0.1:18790/case/1", false},
  };
  for (const auto& [url, local] : pages) {
    call("echo", "{}", url);
    std::lock_guard lock(test_acl_mutex);
    ASSERT_TRUE(test_acl_last_source.has_value());
    EXPECT_EQ(test_acl_last_source->local, local) << url;
    EXPECT_EQ(test_acl_last_source->window_label, "main");
    ASSERT_TRUE(test_acl_last_source->url.has_value());
    EXPECT_EQ(test_acl_last_source->url->href(), url);
  }
  auto refused = call("refused_echo");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "Command refused_echo not allowed by ACL");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "refused_echo"), 0);
}

TEST_F(BridgeFixture, CallsRunOnTheLoopThreadOneAtATime) {
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::thread::id loop_thread;
  ASSERT_TRUE(send_to_event_loop(app->handle(), [&] { loop_thread = std::this_thread::get_id(); }).ok());
  register_module_command("fwtest|slow", [&](CommandCall c, const CallSource&) {
    if (++inside > 1 || std::this_thread::get_id() != loop_thread) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --inside;
    respond_to_page(std::move(c), Answer::null());
    return true;
  });
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) callers.emplace_back([&] { EXPECT_TRUE(call("fwtest|slow").ok); });
  for (auto& t : callers) t.join();
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace fw
