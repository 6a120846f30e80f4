// The file commands inside a running headless application: page calls
// through the command bridge (grant check included), and the dialog
// hand-over from a thread other than the main one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <iostream>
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

// The defaults make a call that was never answered differ from an empty or failed answer.
struct Captured {
  bool ok = false;
  std::string text = "<unsettled>";
};

// Writes the answer through a borrowed pointer without a lock: the target must outlive the
// responder, and settle() must have finished before the target is read.
class Capture : public fw::Responder {
 public:
  explicit Capture(Captured* out) : out_(out) {}
  void settle(bool ok, std::string text) override { *out_ = Captured{ok, std::move(text)}; }

 private:
  Captured* out_;
};

// Offers two ways in: page_call() goes through the bridge and its grant check, while call_here()
// runs a command function directly and so tests the command alone.
class FilesInApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scripted answers and the list of shown dialogs live outside the app object, so they are
    // cleared before each test.
    fw::headless::reset_dialogs();
    data_ = root_.path() / "data";
    app_ = fw::headless::TestApp::start(fw::Builder().command_handler(shell::dispatch_command),
                                        config::build_app_context(config::embedded_assets()),
                                        [](const fw::AppHandle&, const fw::RunEvent&) {},
                                        fw::headless::Options{.data_folder = data_});
  }

  // A call made on this (the test's) thread, not the loop's.
  Captured call_here(void (*command)(fw::CommandCall), const std::string& name, const std::string& args) {
    // The responder points at this local, so the command must settle before it returns; the dialog
    // commands therefore have to wait for the loop's answer.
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

  // Members are destroyed in reverse order, so the app goes before the temporary folder that holds
  // its data.
  TempFolder root_;
  fs::path data_;
  std::unique_ptr<fw::headless::TestApp> app_;
};

TEST_F(FilesInApp, DialogsHandedOverFromAnotherThreadRunOnTheLoop) {
  const auto cases = root_.path() / "cases";
  fs::create_directory(cases);
  // The answers are used in order: the first goes to the folder dialog, the second to the save
  // dialog.
  fw::headless::script_dialog_answers({cases.string(), "/saved/report.pdf"});
  const auto picked = call_here(shell::pick_folder, "pick_folder", "{}");
  EXPECT_TRUE(picked.ok);
  EXPECT_EQ(picked.text, base::json_string(cases.string()));
  EXPECT_EQ(read_text(data_ / "allowed-folders.json"), "[" + base::json_string(cases.string()) + "]");

  const auto saved = call_here(shell::pick_save_path, "pick_save_path", R"({"defaultName":"report.pdf"})");
  ASSERT_TRUE(saved.ok) << saved.text;
  // The answer is a JSON string; converting the parsed value to std::string drops the quotes,
  // leaving the bare token that names the grant file.
  const std::string token = nlohmann::json::parse(saved.text);
  EXPECT_EQ(read_text(data_ / "save-grants" / (token + ".txt")), "/saved/report.pdf");

  const auto shown = fw::headless::shown_dialogs();
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& d : shown) EXPECT_NE(d.thread, std::this_thread::get_id());

  // Without the window main the save dialog still opens.
  app_->destroy_window_silently();
  // Both scripted answers are used up, so this dialog yields null; the count of three below shows
  // that it did open.
  EXPECT_EQ(call_here(shell::pick_save_path, "pick_save_path", R"({"defaultName":"a"})").text, "null");
  EXPECT_EQ(fw::headless::shown_dialogs().size(), 3u);
}

TEST_F(FilesInApp, ClosedLoopRefusesTheHandOver) {
  app_->close_window();
  EXPECT_EQ(call_here(shell::pick_folder, "pick_folder", "{}").text,
            "runtime error: failed to send message to the webview");
  // The save command puts its own text, "cannot open the save dialog", before the error that
  // pick_folder passes on bare.
  EXPECT_EQ(call_here(shell::pick_save_path, "pick_save_path", R"({"defaultName":"a"})").text,
            "无法打开保存对话框：runtime error: failed to send message to the webview");
  EXPECT_TRUE(fw::headless::shown_dialogs().empty());
}

TEST_F(FilesInApp, PageCallsThroughTheBridge) {
  const auto cases = root_.path() / "cases";
  fs::create_directory(cases);
  // Picking the folder from the local page is what grants it; the service page's calls below rely
  // on that grant.
  fw::headless::script_dialog_answers({cases.string()});
  const std::string local = fw::headless::TestApp::local_page_url();
  const auto picked = page_call(local, "pick_folder", nlohmann::json::object());
  EXPECT_EQ(picked.text, base::json_string(cases.string()));

  const std::string service = "http://127.0.0.1:18799/case/7";
  // The bytes 97, 98, 99 are "abc", which gives the size 3 in the listing below.
  const auto written = page_call(service, "write_to_folder",
                                 {{"dir", cases.string()}, {"name", "a.txt"}, {"data", {97, 98, 99}}});
  EXPECT_TRUE(written.ok) << written.text;
  const auto read = page_call(service, "read_file", {{"path", (cases / "a.txt").string()}});
  EXPECT_EQ(read.text, "[97,98,99]");
  EXPECT_TRUE(read.bytes);  // the binary route, where the window has one
  const auto listed = page_call(local, "list_folder", {{"path", cases.string()}});
  EXPECT_EQ(listed.text, "[{\"name\":\"a.txt\",\"path\":" + base::json_string((cases / "a.txt").string()) +
                             ",\"size\":3,\"is_dir\":false}]");
  EXPECT_TRUE(listed.records);
  // Another origin reaches none of them.
  const auto refused = page_call("http://localhost:18799/", "read_file", {{"path", (cases / "a.txt").string()}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "Command read_file not allowed by ACL");
}

// A local process swaps a folder inside the grant with a link out of it, as
// fast as it can, while the page reads, lists and writes through the
// folder's name.
// Whatever the interleaving, no answer may come from outside the grant.
TEST_F(FilesInApp, SwappingAFolderForALinkOutNeverReachesOutside) {
  const auto granted = root_.path() / "granted";
  const auto outside = root_.path() / "outside";
  fs::create_directories(granted / "sub");
  fs::create_directories(outside);
  // Both folders hold a secret.txt, so the name resolves on either side of the swap and the
  // content tells which side answered.
  write_text(granted / "sub/secret.txt", "inside");
  write_text(outside / "secret.txt", "OUTSIDE");
  write_text(outside / "outside-marker", "");
  fs::create_directory_symlink(outside, granted / "lnk");
  fs::create_directories(data_);
  // The grant is written straight to the store, without a dialog. The app is already running, so
  // this works only if the store is read after this point.
  write_text(data_ / "allowed-folders.json", shell::grants_store_text({granted.string()}));

  const std::string service = "http://127.0.0.1:18799/case/7";
  const auto probe = page_call(service, "list_folder", {{"path", granted.string()}});
  // Only a refusal by the command grants skips the test; other errors go on and show up in the
  // counts.
  if (!probe.ok && probe.text.ends_with("not allowed by ACL"))
    GTEST_SKIP() << "the command grants do not cover the file commands on this branch yet";

  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    const std::string a = (granted / "sub").string(), b = (granted / "lnk").string();
    while (!stop.load(std::memory_order_relaxed)) {
      // RENAME_EXCHANGE swaps the two names atomically, so "sub" exists at every moment, as the
      // folder or as the link. Only successful swaps are counted.
      if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) swaps.fetch_add(1);
    }
  });

  const std::string inside_bytes = "[105,110,115,105,100,101]";   // "inside"
  const std::string outside_bytes = "[79,85,84,83,73,68,69]";     // "OUTSIDE"
  int reads_outside = 0, reads_inside = 0, lists_outside = 0, lists_inside = 0, writes_inside = 0, other = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  constexpr int kCalls = 1000;
  int calls = 0;
  // The remainder picks the call: 0 reads, 1 lists, 2 writes, so 1000 calls make 334 reads, 333
  // lists and 333 writes. The deadline keeps a slow run from hanging.
  for (; calls < kCalls && std::chrono::steady_clock::now() < deadline; ++calls) {
    if (calls % 3 == 2) {
      const auto r = page_call(service, "write_to_folder",
                               {{"dir", (granted / "sub").string()}, {"name", "written.txt"}, {"data", {120}}});
      // An accepted write is only presumed inside; whether one landed outside is decided at the
      // end by looking for written.txt there.
      if (r.ok) ++writes_inside;
      else ++other;
    } else if (calls % 3 == 0) {
      const auto r = page_call(service, "read_file", {{"path", (granted / "sub/secret.txt").string()}});
      // Refusals and other texts count as `other`, which is no failure: while "sub" is the link,
      // refusing is the right answer.
      if (r.text == outside_bytes) ++reads_outside;
      else if (r.text == inside_bytes) ++reads_inside;
      else ++other;
    } else {
      const auto r = page_call(service, "list_folder", {{"path", (granted / "sub").string()}});
      // This test must come first, because a listing of the outside folder contains secret.txt as
      // well.
      if (r.text.find("outside-marker") != std::string::npos || r.text.find(outside.string()) != std::string::npos)
        ++lists_outside;
      else if (r.ok && r.text.find("secret.txt") != std::string::npos) ++lists_inside;
      else ++other;
    }
  }
  // The thread uses locals by reference and must be joined before they go, so nothing between its
  // start and here may return early.
  stop = true;
  swapper.join();

  std::cout << "race: " << calls << " calls, " << swaps.load() << " swaps; read_file inside " << reads_inside
            << " outside " << reads_outside << "; list_folder inside " << lists_inside << " outside "
            << lists_outside << "; write_to_folder inside " << writes_inside << " outside "
            << fs::exists(outside / "written.txt") << "; refused " << other << "\n";
  EXPECT_EQ(calls, kCalls) << "the calls did not finish in time";
  // Without one successful swap, for instance on a file system that lacks the exchange, the zero
  // counts below would prove nothing.
  EXPECT_GT(swaps.load(), 0);
  EXPECT_EQ(reads_outside, 0);
  EXPECT_EQ(lists_outside, 0);
  EXPECT_FALSE(fs::exists(outside / "written.txt")) << "a write landed outside the grant";
  // The swap really raced the calls: some were answered through the folder.
  EXPECT_GT(reads_inside + lists_inside, 0);
}

}  // namespace
}  // namespace files_test
