// The file commands inside a running headless application: page calls
// through the command bridge (grant check included), and the dialog
// hand-over from a thread other than the main one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "config/app_context.h"
#include "platform/base/json_write.h"
#include "platform/framework/headless/dialogs.h"
#include "platform/framework/headless/headless.h"
#include "src/main/commands.h"
#include "src/main/dispatch.h"
#include "src/main/folder_grants.h"
#include "tests/unit/files/temp_folder.h"

namespace files_test {
namespace {

namespace fs = std::filesystem;

struct Captured {
  bool ok = false;
  std::string text = "<unsettled>";
};

class Capture : public fw::Responder {
 public:
  explicit Capture(Captured* out) : out_(out) {}
  void settle(bool ok, std::string text) override { *out_ = Captured{ok, std::move(text)}; }

 private:
  Captured* out_;
};

class FilesInApp : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::headless::reset_dialogs();
    data_ = root_.path() / "data";
    app_ = fw::headless::TestApp::start(fw::Builder().command_handler(shell::dispatch_command),
                                        config::build_app_context(config::embedded_assets()),
                                        [](const fw::AppHandle&, const fw::RunEvent&) {},
                                        fw::headless::Options{.data_folder = data_});
  }

  // A call made on this (the test's) thread, not the loop's.
  Captured call_here(void (*command)(fw::CommandCall), const std::string& name, const std::string& args) {
    Captured out;
    command(fw::CommandCall(name, args, app_->handle(), std::make_unique<Capture>(&out)));
    return out;
  }

  // A page call from `url` in the window main.
  fw::headless::PageCallReply page_call(const std::string& url, const std::string& command, const nlohmann::json& args) {
    auto reply = app_->invoke("main", url, command, args.dump());
    if (!reply) ADD_FAILURE() << command << " never settled";
    return reply.value_or(fw::headless::PageCallReply{false, "<pending>"});
  }

  TempFolder root_;
  fs::path data_;
  std::unique_ptr<fw::headless::TestApp> app_;
};

TEST_F(FilesInApp, DialogsHandedOverFromAnotherThreadRunOnTheLoop) {
  const auto cases = root_.path() / "cases";
  fs::create_directory(cases);
  fw::headless::script_dialog_answers({cases.string(), "/saved/report.pdf"});
  const auto picked = call_here(shell::pick_folder, "pick_folder", "{}");
  EXPECT_TRUE(picked.ok);
  EXPECT_EQ(picked.text, base::json_string(cases.string()));
  EXPECT_EQ(read_text(data_ / "allowed-folders.json"), "[" + base::json_string(cases.string()) + "]");

  const auto saved = call_here(shell::pick_save_path, "pick_save_path", R"({"defaultName":"report.pdf"})");
  ASSERT_TRUE(saved.ok) << saved.text;
  const std::string token = nlohmann::json::parse(saved.text);
  EXPECT_EQ(read_text(data_ / "save-grants" / (token + ".txt")), "/saved/report.pdf");

  const auto shown = fw::headless::shown_dialogs();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& d : shown) EXPECT_NE(d.thread, std::this_thread::get_id());

  // Without the window main the save dialog still opens.
  app_->destroy_window_silently();
  EXPECT_EQ(call_here(shell::pick_save_path, "pick_save_path", R"({"defaultName":"a"})").text, "null");
  EXPECT_EQ(fw::headless::shown_dialogs().size(), 3u);
}

TEST_F(FilesInApp, ClosedLoopRefusesTheHandOver) {
  app_->close_window();
  EXPECT_EQ(call_here(shell::pick_folder, "pick_folder", "{}").text,
            "runtime error: failed to send message to the webview");
  EXPECT_EQ(call_here(shell::pick_save_path, "pick_save_path", R"({"defaultName":"a"})").text,
            "无法打开保存对话框：runtime error: failed to send message to the webview");
  EXPECT_TRUE(fw::headless::shown_dialogs().empty());
}

TEST_F(FilesInApp, PageCallsThroughTheBridge) {
  const auto cases = root_.path() / "cases";
  fs::create_directory(cases);
  fw::headless::script_dialog_answers({cases.string()});
  const std::string local = fw::headless::TestApp::local_page_url();
  const auto picked = page_call(local, "pick_folder", nlohmann::json::object());
  EXPECT_EQ(picked.text, base::json_string(cases.string()));

  const std::string service = "http://127.0.0.1:18799/case/7";
  const auto written = page_call(service, "write_to_folder",
                                 {{"dir", cases.string()}, {"name", "a.txt"}, {"data", {97, 98, 99}}});
  EXPECT_TRUE(written.ok) << written.text;
  EXPECT_EQ(page_call(service, "read_file", {{"path", (cases / "a.txt").string()}}).text, "[97,98,99]");
  EXPECT_EQ(page_call(local, "list_folder", {{"path", cases.string()}}).text,
            "[{\"name\":\"a.txt\",\"path\":" + base::json_string((cases / "a.txt").string()) +
                ",\"size\":3,\"is_dir\":false}]");
  // Another origin reaches none of them.
  const auto refused = page_call("http://localhost:18799/", "read_file", {{"path", (cases / "a.txt").string()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "Command read_file not allowed by ACL");
}

}  // namespace
}  // namespace files_test
