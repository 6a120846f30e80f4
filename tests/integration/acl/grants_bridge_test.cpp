// Page calls through the headless bridge with the application's grants:
// what reaches the shell's handler or a framework module, and what the
// page gets back when the grants refuse.
#include <gtest/gtest.h>

#include <mutex>

#include "config/command_grants.h"
#include "platform/framework/command.h"
#include "platform/framework/headless/headless.h"
#include "platform/framework/modules.h"

namespace {

using fw::headless::TestApp;

// Each test gets a fresh app with the real grants but recording handlers, so `reached_` lists
// exactly the calls that got as far as one of those handlers.
class GrantsThroughBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::Context context;
    context.config.identifier = "com.example.acltest";
    // The first window keeps its default label, which the tests address as "main"; "second" exists
    // so that a real window without grants can be tried.
    fw::WindowSettings main, second;
    second.label = "second";
    context.config.windows = {main, second};
    context.grants = config::build_command_grants();
    context.permission_manifests = config::build_permission_manifests();
    fw::Builder builder;
    builder.command_handler([this](fw::CommandCall call) {
      record(call.name());
      fw::respond_to_page(std::move(call), fw::Answer::string("shell"));
      return true;
    });
    app_ = TestApp::start(std::move(builder), std::move(context), [](const fw::AppHandle&, const fw::RunEvent&) {});
    // After the build, which registers the backend's own modules: these
    // stand-ins record which calls got past the grant check.
    for (const char* name : {"window|inner_size", "window|set_title", "process|exit"}) {
      fw::register_module_command(name, [this](fw::CommandCall call, const fw::CallSource&) {
        record(call.name());
        fw::respond_to_page(std::move(call), fw::Answer::string("module"));
        return true;
      });
    }
  }

  // Handlers add names while the test may be reading them, so both sides take the lock; reached()
  // returns a copy that stays valid after the lock is released.
  void record(const std::string& name) {
    std::lock_guard lock(mutex_);
    reached_.push_back(name);
  }
  std::vector<std::string> reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }
  // ADD_FAILURE marks the test failed without stopping it, and the default reply lets the
  // remaining cases still run.
  fw::headless::PageCallReply call(const std::string& window, const std::string& url, const std::string& command) {
    auto reply = app_->invoke(window, url, command, "{}");
    if (!reply) ADD_FAILURE() << command << " did not settle";
    return reply.value_or(fw::headless::PageCallReply{});
  }

  std::unique_ptr<TestApp> app_;
  std::mutex mutex_;
  std::vector<std::string> reached_;
};

TEST_F(GrantsThroughBridge, GrantedPagesReachTheShellAndTheModules) {
  for (const std::string& url : {TestApp::local_page_url(), std::string("http://127.0.0.1:18787/"),
                                std::string("http://127.0.0.1:1/case/7?tab=files#top")}) {
    auto shell = call("main", url, "pick_folder");
    EXPECT_TRUE(shell.ok) << url << ": " << shell.text;
    EXPECT_EQ(shell.text, "\"shell\"");
    auto module = call("main", url, "window|inner_size");
    EXPECT_TRUE(module.ok) << url << ": " << module.text;
    EXPECT_EQ(module.text, "\"module\"");
  }
  // Three URLs times two commands; a call answered without reaching its handler would leave fewer.
  EXPECT_EQ(reached().size(), 6u);
}

TEST_F(GrantsThroughBridge, RefusalsNeverReachAHandler) {
  // The rows vary the host, the scheme, the window label (also by case), the command name (by case
  // or a trailing blank) and, last, commands that main's pages are not granted.
  const std::tuple<const char*, std::string, const char*> cases[] = {
      {"main", "http://localhost:18787/", "pick_folder"},
      {"main", "https://127.0.0.1:18787/", "list_folder"},
      {"main", "http://127.0.0.2:18787/", "window|inner_size"},
      {"main", "https://example.com/", "check_app_update"},
      {"second", TestApp::local_page_url(), "pick_folder"},
      {"second", "http://127.0.0.1:18787/", "window|inner_size"},
      {"Main", TestApp::local_page_url(), "pick_folder"},
      {"main", TestApp::local_page_url(), "Pick_folder"},
      {"main", TestApp::local_page_url(), "pick_folder "},
      {"main", TestApp::local_page_url(), "window|set_title"},
      {"main", "http://127.0.0.1:18787/", "process|exit"},
      {"main", "http://127.0.0.1:18787/", "updater|check"},
  };
  for (const auto& [window, url, command] : cases) {
    auto reply = call(window, url, command);
    EXPECT_FALSE(reply.ok) << window << " " << url << " " << command;
    EXPECT_EQ(reply.text, std::string("Command ") + command + " not allowed by ACL");
  }
  EXPECT_TRUE(reached().empty());
}

}  // namespace
