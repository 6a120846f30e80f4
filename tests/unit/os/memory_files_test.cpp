// Mapped memory blocks and the new executable files of the installer.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/os/memory.h"
#include "platform/os/temp_files.h"
#include "tests/unit/os/test_support.h"

namespace ostest {
namespace {

TEST(MappedMemory, GrowsKeepingItsContents) {
  constexpr size_t kSmall = size_t{1} << 20, kLarge = size_t{64} << 20;
  auto* block = static_cast<char*>(os::map_memory(kSmall));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[kSmall - 1], 0) << "fresh blocks are zero-filled";
  std::memset(block, 0x5a, kSmall);
  auto* grown = static_cast<char*>(os::remap_memory(block, kSmall, kLarge));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[0], 0x5a);
  EXPECT_EQ(grown[kSmall - 1], 0x5a);
  EXPECT_EQ(grown[kLarge - 1], 0);
  os::prefer_huge_pages(grown, kLarge);
  os::unmap_memory(grown, kLarge);
  os::unmap_memory(nullptr, 0);  // nothing to release
}

TEST(NewExecutable, WrittenWholeForTheOwnerOnly) {
  TempDir dir;
  auto folder = os::create_temp_folder("velko-os-test-");
  ASSERT_TRUE(folder) << folder.error().text();
  struct stat st{};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string bytes(3 << 20, 'x');
  const auto program = *folder / "installer";
  ASSERT_TRUE(os::write_new_executable(program, bytes));
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(static_cast<size_t>(st.st_size), bytes.size());
  // Never over an existing file (a link planted there included).
  auto again = os::write_new_executable(program, "y");
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().text().find("os error 17"), std::string::npos) << again.error().text();
  std::filesystem::create_symlink(dir.path() / "target", *folder / "link");
  EXPECT_FALSE(os::write_new_executable(*folder / "link", "y"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "target"));
  std::filesystem::remove_all(*folder);
}

}  // namespace
}  // namespace ostest
