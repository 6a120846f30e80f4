// The Windows install under Wine: the package kinds, the installer's
// command, the error texts of a failed start, and a real start through
// ShellExecuteW of a recording installer (which ends this process with 0).
// Run through with_url_stub.sh (for VELKO_LINKS_WORK and the recorder).
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/utf.h"
#include "platform/os/error.h"
#include "platform/updater/installer_start.h"
#include "platform/updater/package.h"
#include "tests/wine/os/win_test_support.h"

namespace fs = std::filesystem;
using updater::InstallerKind;

namespace {

const std::string kMsi("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest of an msi", 23);
const std::string kExe = "MZ\x90\x00 rest of an exe";

void put_le(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A ZIP archive of stored entries.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string body, central;
  for (const auto& [name, content] : files) {
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    const uint32_t offset = static_cast<uint32_t>(body.size());
    body += "PK\x03\x04";
    put_le(body, 20, 2), put_le(body, 0, 2), put_le(body, 0, 2), put_le(body, 0, 4);
    put_le(body, crc, 4), put_le(body, content.size(), 4), put_le(body, content.size(), 4);
    put_le(body, name.size(), 2), put_le(body, 0, 2);
    body += name + content;
    central += "PK\x01\x02";
    put_le(central, 20, 2), put_le(central, 20, 2), put_le(central, 0, 2), put_le(central, 0, 2);
    put_le(central, 0, 4), put_le(central, crc, 4), put_le(central, content.size(), 4);
    put_le(central, content.size(), 4), put_le(central, name.size(), 2), put_le(central, 0, 2);
    put_le(central, 0, 2), put_le(central, 0, 2), put_le(central, 0, 2), put_le(central, 0, 4);
    put_le(central, offset, 4);
    central += name;
  }
  std::string out = body + central + "PK\x05\x06";
  put_le(out, 0, 2), put_le(out, 0, 2), put_le(out, files.size(), 2), put_le(out, files.size(), 2);
  put_le(out, central.size(), 4), put_le(out, body.size(), 4), put_le(out, 0, 2);
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path z_path(const char* unix_path) {
  std::string out = "Z:";
  for (const char* p = unix_path; *p; ++p) out += *p == '/' ? '\\' : *p;
  const std::u16string u = base::utf8_to_utf16(out);
  return fs::path(std::wstring(u.begin(), u.end()));
}

}  // namespace

TEST(WindowsPackage, KindFromContent) {
  const struct {
    const char* what;
    std::string package;
    std::string name;   // empty: refused
    std::string error;
  } cases[] = {
      {"exe", kExe, "installer.exe", ""},
      {"msi", kMsi, "installer.msi", ""},
      {"zip with exe", zip_of({{"readme.txt", "hello"}, {"bin/Setup.EXE", kExe}}), "Setup.EXE", ""},
      {"zip with msi", zip_of({{"pkg/app.msi", kMsi}}), "app.msi", ""},
      {"zip entry without extension", zip_of({{"setup", kExe}}), "setup.exe", ""},
      {"zip without installer", zip_of({{"readme.txt", "hello"}}), "",
       "binary for the current target not found in the archive"},
      {"elf", std::string("\x7f" "ELF rest", 8), "", "invalid updater binary format"},
      {"text", "just text", "", "invalid updater binary format"},
      {"empty", "", "", "invalid updater binary format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto installer = updater::windows_installer_from_package(c.package);
    if (c.name.empty()) {
      ASSERT_FALSE(installer.ok());
      EXPECT_EQ(installer.error().text(), c.error);
    } else {
      ASSERT_TRUE(installer.ok()) << installer.error().text();
      EXPECT_EQ(installer->file_name, c.name);
    }
  }
}

TEST(WindowsInstall, ShellCommandPerKindAndMode) {
  const fs::path path = L"C:\\Temp\\velko-update-1\\app.msi";
  const struct {
    InstallerKind kind;
    const char* mode;
    std::wstring file, parameters;
  } cases[] = {
      {InstallerKind::Msi, "passive", L"msiexec.exe", L"/i \"C:\\Temp\\velko-update-1\\app.msi\" /passive"},
      {InstallerKind::Msi, "quiet", L"msiexec.exe", L"/i \"C:\\Temp\\velko-update-1\\app.msi\" /quiet"},
      {InstallerKind::Msi, "basicUi", L"msiexec.exe", L"/i \"C:\\Temp\\velko-update-1\\app.msi\" /qb"},
      {InstallerKind::Exe, "passive", path.native(), L"/P"},
      {InstallerKind::Exe, "quiet", path.native(), L"/S"},
      {InstallerKind::Exe, "basicUi", path.native(), L""},
      {InstallerKind::Exe, "other", path.native(), L"/P"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto start = updater::installer_shell_start(path, c.kind, c.mode);
    EXPECT_EQ(start.file, c.file);
    EXPECT_EQ(start.parameters, c.parameters);
  }
}

TEST(WindowsInstall, ErrorTextsOfAFailedStart) {
  const struct {
    intptr_t code;
    std::string text;
  } cases[] = {
      {0, "the system is out of memory or resources"},
      {ERROR_OUTOFMEMORY, "the system is out of memory or resources"},
      {SE_ERR_FNF, os::os_error_text(2)},
      {SE_ERR_PNF, os::os_error_text(3)},
      {SE_ERR_ACCESSDENIED, os::os_error_text(5)},
      {SE_ERR_OOM, os::os_error_text(8)},
      {ERROR_BAD_FORMAT, os::os_error_text(11)},
      {SE_ERR_SHARE, "a sharing violation occurred"},
      {SE_ERR_NOASSOC, "no application is associated with the installer"},
      {SE_ERR_DDETIMEOUT, "the DDE transaction failed"},
      {SE_ERR_DDEFAIL, "the DDE transaction failed"},
      {SE_ERR_DDEBUSY, "the DDE transaction failed"},
      {SE_ERR_DLLNOTFOUND, "the specified DLL was not found"},
      {SE_ERR_ASSOCINCOMPLETE, "ShellExecuteW failed with code 27"},
      {1, "ShellExecuteW failed with code 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(updater::shell_execute_error_text(c.code), c.text);
  }
}

class Started : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* work = std::getenv("VELKO_LINKS_WORK");
    const char* recorder = std::getenv("VELKO_FAKE_RUNDLL32");
    ASSERT_TRUE(work && recorder) << "run through with_url_stub.sh";
    work_ = z_path(work);
    recorder_ = read_file(z_path(recorder));
    ASSERT_TRUE(recorder_.starts_with("MZ"));
    before_ = update_folders();
  }
  // The folders the installer starts left behind are this test's to remove.
  void TearDown() override {
    for (const auto& folder : update_folders()) {
      if (before_.count(folder)) continue;
      const std::string failed = wintest::remove_tree(folder);
      EXPECT_TRUE(failed.empty()) << failed;
    }
  }
  static std::set<fs::path> update_folders() {
    std::set<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
      if (entry.path().filename().wstring().starts_with(L"velko-update-")) out.insert(entry.path());
    return out;
  }
  fs::path work_;
  std::string recorder_;
  std::set<fs::path> before_;
};

// The installer, taken from a ZIP, is started with the passive argument
// from a fresh temporary folder after the pre-exit hook; this process then
// ends with 0.
TEST_F(Started, RecordingInstallerGetsThePassiveArgument) {
  const fs::path record = work_ / "installer-args.txt";
  const fs::path hook_marker = work_ / "hook-ran.txt";
  SetEnvironmentVariableW(L"VELKO_URL_RECORD", record.c_str());
  auto installer = updater::windows_installer_from_package(zip_of({{"dist/setup.exe", recorder_}}));
  ASSERT_TRUE(installer.ok());
  EXPECT_EXIT(
      {
        auto failed = updater::start_installer(*installer, "passive", [&] { std::ofstream(hook_marker) << "x"; });
        std::fprintf(stderr, "start failed: %s\n", failed.error().text().c_str());
        std::exit(7);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(hook_marker));
  std::string args;
  for (int i = 0; i < 200 && args.empty(); ++i) {
    if (fs::exists(record)) args = read_file(record);
    if (args.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(args.empty()) << "the installer did not run";
  const std::string self = args.substr(0, args.find('\n'));
  EXPECT_EQ(args.substr(self.size() + 1), "/P\n");
  EXPECT_NE(self.find("\\velko-update-"), std::string::npos) << self;
  EXPECT_TRUE(self.ends_with("\\setup.exe")) << self;
}

// A start that fails answers its text, after the hook has run; the process
// goes on.
TEST_F(Started, FailedStartAnswersItsText) {
  bool hook_ran = false;
  const updater::Installer broken{"broken.exe", "MZ but nothing that loads"};
  auto failed = updater::start_installer(broken, "passive", [&] { hook_ran = true; });
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(hook_ran);
  // Wine answers ERROR_BAD_FORMAT for an executable that does not load.
  EXPECT_EQ(failed.error().text(), os::os_error_text(ERROR_BAD_FORMAT));

  auto not_installer = updater::start_installer({"x.exe", "neither"}, "passive", [] { FAIL() << "hook ran"; });
  ASSERT_FALSE(not_installer.ok());
  EXPECT_EQ(not_installer.error().text(), "invalid updater binary format");
}
