// platform/os in its Win32 form: error texts and the two file-system calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/error.h"
#include "platform/os/file_system.h"
#include "tests/wine/os/win_test_support.h"

namespace fs = std::filesystem;

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("velko-os-" + wintest::random_hex() + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
  }
  void TearDown() override {
    const std::string failed = wintest::remove_tree(root_);
    EXPECT_TRUE(failed.empty()) << failed;
  }
  fs::path root_;
};

}  // namespace

TEST(OsErrorText, SystemMessageWithoutLineBreakThenCode) {
  for (int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    SCOPED_TRACE(code);
    const std::string text = os::os_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(ends_with(text, tail)) << text;
    const std::string message = text.substr(0, text.size() - tail.size());
    EXPECT_FALSE(message.empty()) << text;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
  }
}

TEST(OsErrorText, LastErrorCarriesTheNativeCode) {
  SetLastError(ERROR_PATH_NOT_FOUND);
  const base::Error e = os::last_os_error();
  EXPECT_EQ(e.native_code(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(e.text(), os::os_error_text(ERROR_PATH_NOT_FOUND));
}

TEST_F(TempFolder, MetadataOfFileFolderAndMissingPath) {
  const fs::path file = root_ / L"\u6848\U0001F600.txt";
  std::ofstream(file, std::ios::binary) << "12345";

  auto f = os::file_metadata(file, os::FollowLinks::No);
  ASSERT_TRUE(f.ok()) << f.error().text();
  EXPECT_EQ(f->kind, os::FileKind::File);
  EXPECT_EQ(f->size, 5u);

  auto d = os::file_metadata(root_, os::FollowLinks::Yes);
  ASSERT_TRUE(d.ok()) << d.error().text();
  EXPECT_EQ(d->kind, os::FileKind::Directory);

  auto missing = os::file_metadata(root_ / "missing", os::FollowLinks::Yes);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().native_code(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.error().text(), os::os_error_text(ERROR_FILE_NOT_FOUND));
}

TEST_F(TempFolder, CreateFolderAllMakesParentsAndAcceptsExisting) {
  const fs::path deep = root_ / "a" / L"\u6587\u4ef6\u5939" / "c";
  ASSERT_TRUE(os::create_folder_all(deep).ok());
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(os::create_folder_all(deep).ok());
  EXPECT_TRUE(os::create_folder_all(root_).ok());
}

TEST_F(TempFolder, CreateFolderAllUnderAFileFails) {
  const fs::path file = root_ / "plain";
  std::ofstream(file, std::ios::binary) << "x";
  const base::Status s = os::create_folder_all(file / "sub");
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().native_code(), 0);
  EXPECT_TRUE(ends_with(s.error().text(),
                        " (os error " + std::to_string(s.error().native_code()) + ")"))
      << s.error().text();
  EXPECT_FALSE(fs::exists(file / "sub"));
}
