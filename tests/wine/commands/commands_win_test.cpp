// The shell's commands with Windows paths, as page calls through the
// headless page (the real bridge, grants and command code) under Wine:
// grants over \\?\ canonical paths, drive letters in the other case,
// sibling prefixes, listing, reading, writing, the names "C:x" and "."
// refused, the save dialog's extension lower-cased in full, and
// open_external through rundll32 to a stub xdg-open (with_url_stub.sh).
// The rows whose input and answer are the same on Linux come from
// tests/cases/command_cases.h, which tests/integration/files iterates too.
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "config/app_context.h"
#include "platform/base/utf.h"
#include "platform/framework/headless/dialogs.h"
#include "platform/framework/headless/headless.h"
#include "src/main/dispatch.h"
#include "src/main/folder_grants.h"
#include "src/main/local_service.h"
#include "tests/cases/command_cases.h"
#include "tests/wine/os/win_test_support.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using fw::headless::PageCallReply;

std::string text(const fs::path& p) { return wintest::narrow(p.wstring()); }

using Answer = std::pair<bool, std::string>;
Answer answer(const PageCallReply& r) { return {r.ok, r.text}; }

// The folder's canonical \\?\ form, as the system answers for the opened
// folder (GetFinalPathNameByHandleW).
std::string final_path(const fs::path& folder) {
  HANDLE h = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  wchar_t buf[32768];
  const DWORD n = GetFinalPathNameByHandleW(h, buf, 32768, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  return wintest::narrow(std::wstring(buf, n));
}

// The same path with its drive letter in the other case.
std::string other_drive_case(std::string path) {
  const size_t colon = path.find(':');
  if (colon != std::string::npos && colon > 0) {
    char& d = path[colon - 1];
    d = static_cast<char>(d >= 'a' && d <= 'z' ? d - 32 : d + 32);
  }
  return path;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::headless::reset_dialogs();
    data_ = tmp_.path() / "data";
    cases_ = tmp_.path() / "Cases";
    fs::create_directories(cases_ / "sub");
    fs::create_directories(tmp_.path() / "Cases2");
    wintest::write_text(cases_ / "a.txt", "abc");
    fs::create_directories(data_);
    granted_ = final_path(cases_);
    wintest::write_text(data_ / "allowed-folders.json", shell::grants_store_text({granted_}));
    app_ = fw::headless::TestApp::start(fw::Builder().command_handler(shell::dispatch_command),
                                        config::build_app_context(config::embedded_assets()),
                                        [](const fw::AppHandle&, const fw::RunEvent&) {},
                                        fw::headless::Options{.data_folder = data_});
  }

  PageCallReply call(const std::string& command, const json& args) {
    auto reply = app_->invoke("main", fw::headless::TestApp::local_page_url(), command, args.dump());
    if (!reply) ADD_FAILURE() << command << " never settled";
    return reply.value_or(PageCallReply{false, "<pending>"});
  }

  wintest::TempDir tmp_;
  fs::path data_, cases_;
  std::string granted_;
  std::unique_ptr<fw::headless::TestApp> app_;
};

const std::string kNotGranted(shell::kFolderNotGranted);

TEST_F(Commands, GrantsOverCanonicalPaths) {
  ASSERT_TRUE(granted_.starts_with("\\\\?\\")) << granted_;
  const std::string plain = text(cases_);
  struct Case {
    const char* name;
    std::string path;
    bool granted;
  } cases[] = {
      {"the folder as the user writes it", plain, true},
      {"its \\\\?\\ form", granted_, true},
      {"the drive letter in the other case", other_drive_case(plain), true},
      {"the folder's name in the other case", plain.substr(0, plain.size() - 5) + "CASES", true},
      {"the parent", text(tmp_.path()), false},
  };
  for (const auto& c : cases) {
    const auto reply = call("list_folder", {{"path", c.path}});
    if (c.granted) {
      EXPECT_TRUE(reply.ok) << c.name << ": " << reply.text;
    } else {
      EXPECT_EQ(reply.text, kNotGranted) << c.name;
      EXPECT_FALSE(reply.ok) << c.name;
    }
  }
}

// The rows shared with the Linux tier, with backslashes, onto the folder as
// the user writes it.
TEST_F(Commands, SharedGrantRows) {
  ASSERT_EQ(cases_.filename().wstring(), L"Cases");
  for (const auto& c : command_cases::kGrantRows) {
    std::string suffix(c.suffix);
    for (char& ch : suffix) ch = ch == '/' ? '\\' : ch;
    const auto reply = call("list_folder", {{"path", text(cases_) + suffix}});
    switch (c.answer) {
      case command_cases::Listed::Empty:
        EXPECT_EQ(answer(reply), (Answer{true, "[]"})) << c.name;
        break;
      case command_cases::Listed::NotGranted:
        EXPECT_EQ(answer(reply), (Answer{false, kNotGranted})) << c.name;
        break;
      case command_cases::Listed::NotFound:
        EXPECT_EQ(answer(reply), (Answer{false, std::string(shell::kLocationNotFound)})) << c.name;
        break;
      case command_cases::Listed::NotAFolder:
        EXPECT_EQ(answer(reply), (Answer{false, std::string(command_cases::kNotAFolder)})) << c.name;
        break;
    }
  }
}

TEST_F(Commands, ListingReadingAndWriting) {
  const auto listed = call("list_folder", {{"path", text(cases_)}});
  ASSERT_TRUE(listed.ok) << listed.text;
  const json entries = json::parse(listed.text);
  ASSERT_EQ(entries.size(), 2u) << listed.text;
  EXPECT_EQ(entries[0]["name"], "a.txt");
  EXPECT_EQ(entries[0]["size"], 3);
  EXPECT_EQ(entries[0]["is_dir"], false);
  EXPECT_EQ(entries[1]["name"], "sub");
  EXPECT_EQ(entries[1]["is_dir"], true);
  // Joined with one backslash onto the folder's canonical form.
  EXPECT_EQ(entries[0]["path"], granted_ + "\\a.txt") << listed.text;

  const auto read = call("read_file", {{"path", text(cases_ / "a.txt")}});
  ASSERT_TRUE(read.ok) << read.text;
  EXPECT_EQ(json::parse(read.text), json::array({97, 98, 99}));

  const auto written = call("write_to_folder", {{"dir", text(cases_)}, {"name", "新.txt"}, {"data", {104, 105}}});
  ASSERT_TRUE(written.ok) << written.text;
  EXPECT_EQ(wintest::read_text(cases_ / L"\u65b0.txt"), "hi");
  const std::string answered = json::parse(written.text);
  EXPECT_TRUE(answered.ends_with("\\Cases\\新.txt")) << answered;

  // The name rows shared with the Linux tier.
  for (const auto& c : command_cases::kWriteNameRows) {
    const auto refused = call("write_to_folder", {{"dir", text(cases_)}, {"name", std::string(c.file)}, {"data", {1}}});
    EXPECT_EQ(answer(refused), (Answer{false, std::string(c.answer)})) << c.name;
  }
  const auto outside = call("write_to_folder", {{"dir", text(tmp_.path() / "Cases2")}, {"name", "x"}, {"data", {1}}});
  EXPECT_EQ(outside.text, kNotGranted);
  EXPECT_FALSE(fs::exists(tmp_.path() / "Cases2" / "x"));
}

// The dialog settings rows shared with the Linux tier (cancelled).
TEST_F(Commands, SaveDialogSettingsFromTheName) {
  for (const auto& c : command_cases::kSaveDialogRows) {
    fw::headless::reset_dialogs();
    EXPECT_EQ(answer(call("pick_save_path", {{"defaultName", std::string(c.in)}})), (Answer{true, "null"})) << c.name;
    const auto shown = fw::headless::shown_dialogs();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].save.file_name, c.file_name) << c.name;
    EXPECT_EQ(shown[0].save.filter_name, c.filter_name) << c.name;
    EXPECT_EQ(shown[0].save.filter_pattern, c.pattern) << c.name;
    EXPECT_EQ(shown[0].save.default_extension, c.extension ? std::optional<std::string>(*c.extension) : std::nullopt)
        << c.name;
  }
}

// The save dialog's type and default extension come from the name's
// extension lower-cased in full (not by the C library's locale, which
// mingw's lacks); the chosen path lands in a save grant.
TEST_F(Commands, SaveGrantsLowerCaseTheExtensionInFull) {
  const std::string chosen = text(cases_ / L"\u62a5\u544a.\u00e9t\u00e9");
  fw::headless::script_dialog_answers({chosen});
  const auto reply = call("pick_save_path", {{"defaultName", "报告.ÉTÉ"}});
  ASSERT_TRUE(reply.ok) << reply.text;
  const auto shown = fw::headless::shown_dialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].save.default_extension, std::optional<std::string>("été"));
  EXPECT_EQ(shown[0].save.filter_pattern, "*.été");
  const std::string token = json::parse(reply.text);
  EXPECT_EQ(wintest::read_text(data_ / "save-grants" / (token + ".txt")), chosen);
}

// open_external hands the URL to rundll32 url.dll,FileProtocolHandler,
// which Wine passes on to xdg-open: the stub (with_url_stub.sh) records it.
TEST_F(Commands, OpenExternalReachesTheSystemHandler) {
  const char* record = std::getenv("VELKO_XDG_RECORD");
  ASSERT_NE(record, nullptr) << "run through with_url_stub.sh";
  std::string z = "Z:";
  for (const char* p = record; *p; ++p) z += *p == '/' ? '\\' : *p;
  const fs::path record_file = fs::path(std::u8string(z.begin(), z.end()));
  const std::string url = "https://www.gov.cn/zhengce/index.htm?q=1";
  const auto reply = call("open_external", {{"url", url}});
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(reply.text, "null");
  std::string opened;
  for (int i = 0; i < 300 && opened.empty(); ++i) {
    if (fs::exists(record_file)) opened = wintest::read_text(record_file);
    if (opened.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(opened, url + "\n");
  fs::remove(record_file);
  for (const auto& c : command_cases::kUrlRefusalRows) {
    EXPECT_EQ(answer(call("open_external", {{"url", std::string(c.url)}})), (Answer{false, std::string(c.answer)}))
        << c.url;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(record_file)) << "a refused URL reached the handler";
}

}  // namespace
