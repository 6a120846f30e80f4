// The POSIX file forms against real temporary folders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/file_system.h"
#include "platform/os/random.h"
#include "tests/unit/files/temp_folder.h"

namespace fs = std::filesystem;
using files_test::read_text;
using files_test::TempFolder;
using files_test::write_text;

namespace {

std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(CanonicalPath, ResolvesLinksAndRelativeParts) {
  TempFolder t;
  fs::create_directories(t.path() / "real/sub");
  fs::create_directory_symlink(t.path() / "real", t.path() / "link");
  auto c = os::canonical_path(t.path() / "link/sub/../sub/");
  ASSERT_TRUE(c.ok()) << c.error().text();
  EXPECT_EQ(*c, t.path() / "real/sub");

  auto missing = os::canonical_path(t.path() / "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
  EXPECT_EQ(missing.error().native_code(), 2);
  EXPECT_FALSE(os::canonical_path(std::string("/tm\0p", 5)).ok());
}

TEST(ListDirectory, EntriesCarryTheirOwnMetadata) {
  TempFolder t;
  write_text(t.path() / "file.txt", "12345");
  fs::create_directory(t.path() / "dir");
  fs::create_symlink("file.txt", t.path() / "to-file");       // link size: 8 bytes of target text
  fs::create_directory_symlink(t.path() / "dir", t.path() / "to-dir");
  fs::create_symlink("missing-target", t.path() / "dangling");
  auto listed = os::list_directory(t.path());
  ASSERT_TRUE(listed.ok()) << listed.error().text();
  std::map<std::string, os::FileMetadata> by_name;
  for (const auto& e : *listed) by_name[e.name] = e.metadata;
  ASSERT_EQ(by_name.size(), 5u);  // no "." or ".."
  EXPECT_EQ(by_name["file.txt"].kind, os::FileKind::File);
  EXPECT_EQ(by_name["file.txt"].size, 5u);
  EXPECT_EQ(by_name["dir"].kind, os::FileKind::Directory);
  EXPECT_EQ(by_name["to-file"].kind, os::FileKind::Symlink);
  EXPECT_EQ(by_name["to-file"].size, 8u);
  EXPECT_EQ(by_name["to-dir"].kind, os::FileKind::Symlink);
  EXPECT_EQ(by_name["dangling"].kind, os::FileKind::Symlink);

  auto on_file = os::list_directory(t.path() / "file.txt");
  ASSERT_FALSE(on_file.ok());
  EXPECT_EQ(on_file.error().text(), "Not a directory (os error 20)");
}

TEST(WholeFile, ReadAndWrite) {
  TempFolder t;
  const std::string big(3 * 1024 * 1024 + 7, 'x');
  ASSERT_TRUE(os::write_whole_file(t.path() / "big", bytes(big)).ok());
  auto read = os::read_whole_file(t.path() / "big");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->size(), big.size());
  EXPECT_TRUE(std::all_of(read->begin(), read->end(), [](uint8_t b) { return b == 'x'; }));

  ASSERT_TRUE(os::write_whole_file(t.path() / "big", bytes("ab")).ok());  // truncates
  EXPECT_EQ(read_text(t.path() / "big"), "ab");
  ASSERT_TRUE(os::write_whole_file(t.path() / "empty", {}).ok());
  auto empty = os::read_whole_file(t.path() / "empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());

  // Files whose size the metadata does not tell (procfs reports 0).
  auto proc = os::read_whole_file("/proc/self/status");
  ASSERT_TRUE(proc.ok());
  EXPECT_GT(proc->size(), 0u);

  auto dir = os::read_whole_file(t.path());
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().text(), "Is a directory (os error 21)");
}

TEST(ReplaceFileAtomically, ReplacesAndLeavesNoTemporaryFile) {
  TempFolder t;
  const auto store = t.path() / "allowed-folders.json";
  write_text(store, "[\"/old\"]");
  ASSERT_TRUE(os::replace_file_atomically(store, bytes("[\"/new\"]")).ok());
  EXPECT_EQ(read_text(store), "[\"/new\"]");
  ASSERT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 1);

  // A store that is a folder cannot be replaced: the error is reported, the
  // temporary file is gone.
  fs::create_directory(t.path() / "blocked");
  fs::create_directory(t.path() / "blocked/x");
  auto refused = os::replace_file_atomically(t.path() / "blocked/x", bytes("[]"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "Is a directory (os error 21)");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path() / "blocked"), fs::directory_iterator()), 1);
}

mode_t mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(CreateFolderAll, OwnerOnlyForEveryFolderItCreates) {
  TempFolder t;
  fs::create_directory(t.path() / "existing");
  fs::permissions(t.path() / "existing", fs::perms(0755));
  ASSERT_TRUE(os::create_folder_all(t.path() / "existing/a/b", os::FolderAccess::OwnerOnly).ok());
  EXPECT_EQ(mode_of(t.path() / "existing"), 0755u);  // not ours: left alone
  EXPECT_EQ(mode_of(t.path() / "existing/a"), 0700u);
  EXPECT_EQ(mode_of(t.path() / "existing/a/b"), 0700u);
  EXPECT_TRUE(os::create_folder_all(t.path() / "existing/a/b", os::FolderAccess::OwnerOnly).ok());

  write_text(t.path() / "file", "x");
  auto over_file = os::create_folder_all(t.path() / "file/sub");
  ASSERT_FALSE(over_file.ok());
  EXPECT_EQ(over_file.error().text(), "Not a directory (os error 20)");
}

TEST(OpenFolder, NoFollowCreateAndLinkedTargets) {
  TempFolder t;
  fs::create_directory(t.path() / "in");
  write_text(t.path() / "outside.txt", "keep");
  fs::create_symlink(t.path() / "outside.txt", t.path() / "in/link");
  write_text(t.path() / "in/plain.txt", "old content");

  auto folder = os::OpenFolder::open(t.path() / "in");
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder->final_path(), (t.path() / "in").string());

  auto at_link = folder->create_or_truncate_no_follow("link");
  ASSERT_TRUE(at_link.ok()) << at_link.error().text();
  EXPECT_FALSE(at_link->has_value());
  EXPECT_EQ(read_text(t.path() / "outside.txt"), "keep");

  auto plain = folder->create_or_truncate_no_follow("plain.txt");
  ASSERT_TRUE(plain.ok() && plain->has_value());
  EXPECT_EQ(read_text(t.path() / "in/plain.txt"), "");
  ASSERT_TRUE((*plain)->write_all(bytes("new")).ok());
  EXPECT_EQ(*(*plain)->final_path(), (t.path() / "in/plain.txt").string());
  EXPECT_EQ(read_text(t.path() / "in/plain.txt"), "new");

  auto through = folder->open_child("link");
  ASSERT_TRUE(through.ok());
  EXPECT_EQ(through->kind(), os::FileKind::File);
  EXPECT_EQ(*through->final_path(), (t.path() / "outside.txt").string());
  EXPECT_EQ(read_text(t.path() / "outside.txt"), "keep");  // opening changes nothing

  auto nul = folder->create_or_truncate_no_follow(std::string("a\0b", 3));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().text(), "file name contained an unexpected NUL byte");
}

// Opening follows links and touches nothing; the opened object's own path
// and kind are answered, and an object that lost its name has no path.
TEST(OpenItem, KindsFinalPathsAndRemovedObjects) {
  TempFolder t;
  fs::create_directory(t.path() / "dir");
  write_text(t.path() / "dir/f.txt", "abc");
  fs::create_symlink(t.path() / "dir/f.txt", t.path() / "link");
  ASSERT_EQ(::mkfifo((t.path() / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    fs::path path;
    os::FileKind kind;
    fs::path final_path;
  } table[] = {
      {"file", t.path() / "dir/f.txt", os::FileKind::File, t.path() / "dir/f.txt"},
      {"link", t.path() / "link", os::FileKind::File, t.path() / "dir/f.txt"},
      {"folder_dots", t.path() / "dir/../dir/.", os::FileKind::Directory, t.path() / "dir"},
      {"fifo", t.path() / "fifo", os::FileKind::Other, t.path() / "fifo"},
  };
  for (const auto& c : table) {
    auto item = os::OpenItem::open(c.path.string());
    ASSERT_TRUE(item.ok()) << c.name << ": " << item.error().text();
    EXPECT_EQ(item->kind(), c.kind) << c.name;
    EXPECT_EQ(*item->final_path(), c.final_path.string()) << c.name;
  }
  auto fifo = os::OpenItem::open((t.path() / "fifo").string());
  EXPECT_EQ(fifo->read_all().error().text(), "No such device or address (os error 6)");
  EXPECT_EQ(fifo->open_for_write().error().text(), "No such device or address (os error 6)");
  EXPECT_EQ(os::read_whole_file(t.path() / "fifo").error().text(), "No such device or address (os error 6)");

  auto file = os::OpenItem::open((t.path() / "link").string());
  ASSERT_TRUE(file.ok());
  fs::remove(t.path() / "dir/f.txt");
  EXPECT_FALSE(file->final_path().ok()) << *file->final_path();
  auto content = file->read_all();  // the object itself is still readable
  ASSERT_TRUE(content.ok()) << content.error().text();
  EXPECT_EQ(std::string(content->begin(), content->end()), "abc");

  EXPECT_EQ(os::OpenItem::open(std::string("a\0b", 3)).error().text(), "file name contained an unexpected NUL byte");
  EXPECT_FALSE(os::OpenItem::open((t.path() / "missing").string()).ok());
}

TEST(Random, FillsAndDiffers) {
  std::array<uint8_t, 32> a{}, b{};
  os::fill_random(a);
  os::fill_random(b);
  EXPECT_NE(a, b);
}

}  // namespace
