// The URL protocol handler start of open_external under Wine: where
// rundll32 is looked for, what it is started with, and the whole way to
// xdg-open (Wine's FileProtocolHandler calls it; a stub records it). Run
// through with_url_stub.sh.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/utf.h"
#include "platform/os/open_url.h"
#include "platform/os/open_url_win.h"

namespace fs = std::filesystem;

namespace {

// An accepted URL with capitals, a query, percent escapes and non-ASCII text.
const std::string kUrl = "https://WWW.Gov.CN/path/%E6%A1%88?q=\xE6\xA1\x88&x=1#frag";

fs::path z_path(const char* unix_path) {
  std::string out = "Z:";
  for (const char* p = unix_path; *p; ++p) out += *p == '/' ? '\\' : *p;
  const std::u16string u = base::utf8_to_utf16(out);
  return fs::path(std::wstring(u.begin(), u.end()));
}

fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  return value ? z_path(value) : fs::path();
}

fs::path own_folder() {
  wchar_t buf[MAX_PATH];
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  return fs::path(buf).parent_path();
}

// Waits up to `seconds` for the file and answers its content.
std::optional<std::string> wait_for_file(const fs::path& path, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (fs::exists(path)) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      return content.str();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = env_path("VELKO_LINKS_WORK");
    fake_ = env_path("VELKO_FAKE_RUNDLL32");
    ASSERT_FALSE(work_.empty()) << "run through with_url_stub.sh";
    std::error_code ignored;
    fs::remove(own_folder() / "rundll32.exe", ignored);  // left by an interrupted run
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(own_folder() / "rundll32.exe", ignored);
  }
  fs::path work_, fake_;
};

}  // namespace

TEST_F(Links, SearchOrderIsProgramSystemWindowsThenPath) {
  const auto folders = os::url_handler_search_folders();
  ASSERT_GE(folders.size(), 3u);
  wchar_t system[MAX_PATH], windows[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_EQ(folders[0], own_folder());
  EXPECT_EQ(folders[1], fs::path(system));
  EXPECT_EQ(folders[2], fs::path(windows));
  // Then PATH, as it stands.
  SetEnvironmentVariableW(L"PATH", L"C:\\one;;\"C:\\two words\";C:\\three");
  const auto with_path = os::url_handler_search_folders();
  ASSERT_EQ(with_path.size(), 6u);
  EXPECT_EQ(with_path[3], fs::path(L"C:\\one"));
  EXPECT_EQ(with_path[4], fs::path(L"C:\\two words"));
  EXPECT_EQ(with_path[5], fs::path(L"C:\\three"));
}

TEST_F(Links, FindTakesTheFirstFolderHoldingTheProgram) {
  const fs::path a = work_ / "a", b = work_ / "b", c = work_ / "c", d = work_ / "d";
  for (const auto& f : {a, b, c, d}) fs::create_directories(f);
  std::ofstream(b / "rundll32.exe") << "x";
  std::ofstream(c / "rundll32.exe") << "x";
  fs::create_directories(d / "rundll32.exe");  // a folder of that name is no program
  EXPECT_EQ(os::find_program_in(L"rundll32.exe", {a, b, c}), b / "rundll32.exe");
  EXPECT_EQ(os::find_program_in(L"rundll32.exe", {d, c}), c / "rundll32.exe");
  EXPECT_EQ(os::find_program_in(L"rundll32.exe", {a, d}), std::nullopt);

  // The current folder is not searched.
  ASSERT_TRUE(SetCurrentDirectoryW(b.c_str()));
  const auto found = os::find_program_in(L"rundll32.exe", os::url_handler_search_folders());
  ASSERT_TRUE(found.has_value());
  EXPECT_NE(found->parent_path(), b);
  SetCurrentDirectoryW(work_.c_str());

  auto missing = os::start_url_handler(kUrl, {a, d});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "program not found");
}

// A rundll32.exe beside the program is found before the system's; it is
// started with the two arguments, the URL unchanged.
TEST_F(Links, ProgramFolderFirstAndArgumentsUnchanged) {
  ASSERT_FALSE(fake_.empty());
  fs::copy_file(fake_, own_folder() / "rundll32.exe");
  const fs::path record = work_ / "rundll32-args.txt";
  SetEnvironmentVariableW(L"VELKO_URL_RECORD", record.c_str());  // the child gets our environment
  ASSERT_TRUE(os::start_url_handler(kUrl, os::url_handler_search_folders()).ok());
  const auto args = wait_for_file(record, 20);
  ASSERT_TRUE(args.has_value()) << "the stand-in rundll32 did not run";
  const std::string self = args->substr(0, args->find('\n'));
  const std::u16string self_units = base::utf8_to_utf16(self);
  EXPECT_TRUE(fs::equivalent(fs::path(std::wstring(self_units.begin(), self_units.end())), own_folder() / "rundll32.exe"))
      << self;
  EXPECT_EQ(args->substr(self.size() + 1), "url.dll,FileProtocolHandler\n" + kUrl + "\n");
}

// The system's own rundll32 under Wine: FileProtocolHandler ends in
// `xdg-open URL`, which the stub records. (Wine's handler itself lower-cases
// the host and turns non-ASCII text into "?", so this URL has neither; what
// rundll32 receives is checked above.)
TEST_F(Links, SystemHandlerReachesXdgOpen) {
  const char* record = std::getenv("VELKO_XDG_RECORD");
  ASSERT_NE(record, nullptr);
  const std::string url = "https://www.gov.cn/path/%E6%A1%88?q=1&x=2#frag";
  ASSERT_TRUE(os::open_url(url).ok());
  const auto opened = wait_for_file(z_path(record), 30);
  ASSERT_TRUE(opened.has_value()) << "xdg-open was not called";
  EXPECT_EQ(*opened, url + "\n");
}
