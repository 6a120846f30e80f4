// A headless application built from the shell's own configuration record
// (grants included), with every framework module registered and
// HOME and the XDG folders pointed into a temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "config/app_context.h"
#include "platform/framework/command.h"
#include "platform/framework/headless/headless.h"
#include "platform/framework/modules.h"
#include "platform/framework/modules/menu_module.h"
#include "platform/framework/modules/registration.h"
#include "tests/support/temp_dir.h"

namespace modules_test {

// The shell's own configuration record: name, version, identifier, the
// window main and the real command grants.
inline fw::Context shell_context() { return config::build_app_context(config::embedded_assets()); }

// Settles a directly dispatched call into `reply`.
class CaptureResponder : public fw::Responder {
 public:
  explicit CaptureResponder(std::shared_ptr<std::optional<fw::headless::PageCallReply>> reply)
      : reply_(std::move(reply)) {}
  void settle(bool ok, std::string text) override { *reply_ = fw::headless::PageCallReply{ok, std::move(text)}; }

 private:
  std::shared_ptr<std::optional<fw::headless::PageCallReply>> reply_;
};

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // First, so an earlier test's TMPDIR does not choose the folder.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_BIN_HOME",
                             "TMPDIR"})
      ::unsetenv(name);
    temp_dir_.emplace("velko-modules");
    temp_ = temp_dir_->path();
    ::setenv("HOME", (temp_ / "home").c_str(), 1);
    std::filesystem::create_directories(temp_ / "home");
    std::filesystem::create_directories(temp_ / "prog");
    fw::register_backend_modules();
    start(shell_context());
  }

  void TearDown() override {
    app_.reset();
    temp_dir_.reset();
  }

  // (Re)starts the application with `context`.
  void start(fw::Context context) {
    app_.reset();
    fw::headless::Options options;
    options.program_folder = temp_ / "prog";
    options.data_folder = temp_ / "home/.local/share/com.brackenfol.velko.workbench";
    app_ = fw::headless::TestApp::start(fw::Builder(), std::move(context), {}, options);
  }

  // A page call from the built-in page of window `window`.
  fw::headless::PageCallReply call(const std::string& command, const nlohmann::json& args = nlohmann::json::object(),
                                   const std::string& window = "main") {
    auto reply = app_->invoke(window, fw::headless::TestApp::local_page_url(), command, args.dump());
    if (!reply) {
      ADD_FAILURE() << command << " did not settle";
      return {};
    }
    return *reply;
  }

  // A call handed straight to the module, past the grant check, from
  // `webview` (which the grants would refuse unless it is main); on the loop
  // thread, as the bridge delivers calls.
  fw::headless::PageCallReply direct(const std::string& command, const nlohmann::json& args,
                                     const std::string& webview) {
    auto reply = std::make_shared<std::optional<fw::headless::PageCallReply>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    const fw::AppHandle app = app_->handle();
    auto sent = fw::send_to_event_loop(app, [=] {
      fw::CallSource source{webview, webview, true, std::nullopt};
      fw::CommandCall c(command, args.dump(), app, std::make_unique<CaptureResponder>(reply));
      if (!fw::dispatch_module_command(std::move(c), source)) *reply = fw::headless::PageCallReply{false, "not found"};
      *done = true;
    });
    EXPECT_TRUE(sent);
    EXPECT_TRUE(app_->wait_until([&] { return done->load(); }, std::chrono::seconds(10)));
    return reply->value_or(fw::headless::PageCallReply{false, "unsettled"});
  }

  // The id of the menu bar window main shows, "" for none.
  std::string window_menu_id() {
    auto menu = fw::modules::window_menu(app_->handle(), "main");
    return menu ? menu->id : "";
  }

  // The JSON answer of a call that must succeed.
  nlohmann::json ok(const std::string& command, const nlohmann::json& args = nlohmann::json::object(),
                    const std::string& window = "main") {
    auto reply = call(command, args, window);
    EXPECT_TRUE(reply.ok) << command << ": " << reply.text;
    if (!reply.ok) return nullptr;
    return nlohmann::json::parse(reply.text);
  }

  // The error text of a call that must fail.
  std::string error(const std::string& command, const nlohmann::json& args = nlohmann::json::object(),
                    const std::string& window = "main") {
    auto reply = call(command, args, window);
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.text;
    return reply.text;
  }

  std::optional<test_support::TempDir> temp_dir_;
  std::filesystem::path temp_;
  std::unique_ptr<fw::headless::TestApp> app_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace modules_test
