// The Win32 forms of the file commands' OS steps under Wine: canonical
// paths and grants, listing, reading, writing and their refusals, the random
// source and the clock. The fixture tree (with real Linux symbolic links) is
// made by with_fixture.sh; VELKO_FIXTURE names it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/base/utf.h"
#include "platform/base/windows_path.h"
#include "platform/os/clock.h"
#include "platform/os/error.h"
#include "platform/os/file_system.h"
#include "platform/os/random.h"

namespace fs = std::filesystem;
namespace wp = base::winpath;

namespace {

std::wstring wide(std::string_view utf8) {
  const std::u16string u = base::utf8_to_utf16(utf8);
  return std::wstring(u.begin(), u.end());
}
std::string utf8(const std::wstring& w) {
  return base::utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(w.data()), w.size()));
}

// The fixture's Linux path as a Z: path (Wine's drive for "/").
std::string fixture() {
  const char* unix_path = std::getenv("VELKO_FIXTURE");
  if (!unix_path) return {};
  std::string out = "Z:";
  for (const char* p = unix_path; *p; ++p) out += *p == '/' ? '\\' : *p;
  return out;
}

std::string canonical(const std::string& path) {
  auto c = os::canonical_path(wide(path));
  return c ? utf8(c->native()) : "error: " + c.error().text();
}

// The \\?\ form of a fixture path as GetFinalPathNameByHandleW answers it.
std::string verbatim(const std::string& relative) { return "\\\\?\\" + fixture() + relative; }

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fixture().empty()) << "VELKO_FIXTURE is not set (run through with_fixture.sh)";
  }
};

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST_F(Files, CanonicalPathIsVerbatimWithOnDiskCaseAndLinksResolved) {
  const std::string f = fixture();
  const struct {
    std::string given;
    std::string expected;
  } cases[] = {
      {f + "\\Cases", verbatim("\\Cases")},
      {f + "\\cases", verbatim("\\Cases")},  // Wine looks names up without case
      {f + "\\CASES\\A.TXT", verbatim("\\Cases\\a.txt")},
      {f + "/Cases/sub/", verbatim("\\Cases\\sub")},  // forward slashes, trailing separator
      {f + "\\Cases\\link_dir", verbatim("\\Outside")},
      {f + "\\Outside\\into_cases\\a.txt", verbatim("\\Cases\\a.txt")},
      {verbatim("\\Cases"), verbatim("\\Cases")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(canonical(c.given), c.expected);
  }
  auto missing = os::canonical_path(wide(f + "\\Cases\\missing"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), os::os_error_text(ERROR_FILE_NOT_FOUND));
  std::wstring nul_path = wide(f + "\\Cases\\a.txt");
  nul_path.insert(nul_path.size() - 4, 1, L'\0');
  auto with_nul = os::canonical_path(nul_path);
  ASSERT_FALSE(with_nul.ok());
  EXPECT_EQ(with_nul.error().text(), "strings passed to WinAPI cannot contain NULs");
}

// The grant test as check_folder_grant makes it: the canonical path of the
// item, component-wise against each entry of the store.
TEST_F(Files, GrantsMatchCanonicalPathsComponentWise) {
  const std::string f = fixture();
  const std::string granted = canonical(f + "\\Cases");
  const struct {
    std::string item;
    std::string entry;
    bool granted;
  } cases[] = {
      {f + "\\Cases", granted, true},
      {f + "\\Cases\\a.txt", granted, true},
      {f + "\\cases\\SUB", granted, true},
      {f + "\\Cases2", granted, false},
      {f + "\\Cases\\link_dir", granted, false},      // a link out of the grant
      {f + "\\Cases\\link_out", granted, false},
      {f + "\\Outside\\into_cases", granted, true},   // a link into the grant
      {f + "\\Cases\\a.txt", f + "\\Cases", false},   // an entry without \\?\ matches nothing
      {f + "\\Cases\\a.txt", "\\\\?\\" + f + "\\cases", false},  // nor one in other case
      {f + "\\Outside\\o.txt", "\\\\?\\Z:\\", true},  // a drive-root grant: the whole drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item + " in " + c.entry);
    const std::string item = canonical(c.item);
    ASSERT_TRUE(item.starts_with("\\\\?\\Z:\\")) << item;
    EXPECT_EQ(wp::path_starts_with(item, c.entry), c.granted);
  }
}

TEST_F(Files, ListingGivesSizesKindsAndNames) {
  auto listing = os::list_directory(wide(verbatim("\\Cases")));
  ASSERT_TRUE(listing.ok()) << listing.error().text();
  std::map<std::string, os::FileMetadata> by_name;
  for (const auto& e : *listing) by_name[e.name] = e.metadata;
  by_name.erase("dangling");  // Wine leaves a dangling link out of the listing
  ASSERT_EQ(by_name.size(), 8u);
  const struct {
    const char* name;
    os::FileKind kind;
    int64_t size;  // -1: whatever the listing says
  } expected[] = {
      {"a.txt", os::FileKind::File, 3},     {"B.txt", os::FileKind::File, 5},
      {"zero.txt", os::FileKind::File, 0},  {"sub", os::FileKind::Directory, -1},
      {"empty", os::FileKind::Directory, -1},
      {"link_dir", os::FileKind::Symlink, -1},  // a link to a folder: not a folder
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(by_name.count(e.name));
    EXPECT_EQ(by_name[e.name].kind, e.kind);
    if (e.size >= 0) {
      EXPECT_EQ(by_name[e.name].size, static_cast<uint64_t>(e.size));
    }
  }
  // Wine shows a Linux link to a file as the file itself (no reparse
  // point); either way it is no folder.
  for (const char* link : {"link_file", "link_out"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(by_name.count(link));
    EXPECT_NE(by_name[link].kind, os::FileKind::Directory);
  }
  auto link_meta = os::file_metadata(wide(verbatim("\\Cases\\link_dir")), os::FollowLinks::No);
  ASSERT_TRUE(link_meta.ok());
  EXPECT_EQ(link_meta->kind, os::FileKind::Symlink);
  auto followed = os::file_metadata(wide(verbatim("\\Cases\\link_dir")), os::FollowLinks::Yes);
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed->kind, os::FileKind::Directory);
  auto empty = os::list_directory(wide(verbatim("\\Cases\\empty")));
  ASSERT_TRUE(empty.ok()) << empty.error().text();
  EXPECT_TRUE(empty->empty());
  auto not_folder = os::list_directory(wide(verbatim("\\Cases\\a.txt")));
  EXPECT_FALSE(not_folder.ok());
}

TEST_F(Files, DriveRootListingJoinsWithOneBackslash) {
  const std::string root = "\\\\?\\Z:\\";
  auto listing = os::list_directory(wide(root));
  ASSERT_TRUE(listing.ok()) << listing.error().text();
  bool saw_tmp = false;
  for (const auto& e : *listing) {
    if (e.name != "tmp") continue;
    saw_tmp = true;
    const std::string path = wp::join_child(root, e.name);
    EXPECT_EQ(path, "\\\\?\\Z:\\tmp");
    EXPECT_EQ(canonical(path), path);
  }
  EXPECT_TRUE(saw_tmp);
}

TEST_F(Files, ReadingFilesLinksAndRefusals) {
  auto abc = os::read_whole_file(wide(verbatim("\\Cases\\a.txt")));
  ASSERT_TRUE(abc.ok()) << abc.error().text();
  EXPECT_EQ(std::string(abc->begin(), abc->end()), "abc");
  auto zero = os::read_whole_file(wide(verbatim("\\Cases\\zero.txt")));
  ASSERT_TRUE(zero.ok());
  EXPECT_TRUE(zero->empty());
  auto through_link = os::read_whole_file(wide(canonical(fixture() + "\\Cases\\link_file")));
  ASSERT_TRUE(through_link.ok());
  EXPECT_EQ(through_link->size(), 3u);

  // Reading lets others write and delete meanwhile.
  const std::wstring a = wide(verbatim("\\Cases\\a.txt"));
  HANDLE writer = CreateFileW(a.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(os::read_whole_file(a).ok());
  CloseHandle(writer);

  // A program that denies sharing: the sharing-violation text.
  HANDLE locker = CreateFileW(a.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  auto locked = os::read_whole_file(a);
  CloseHandle(locker);
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().native_code(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(ends_with(locked.error().text(), " (os error 32)")) << locked.error().text();
  EXPECT_EQ(locked.error().text(), os::os_error_text(ERROR_SHARING_VIOLATION));

  auto folder = os::read_whole_file(wide(verbatim("\\Cases\\sub")));
  EXPECT_FALSE(folder.ok());
}

// Opened first, checked by the opened object's own final path, then used:
// links are followed to their targets, and the content comes from the same
// object.
TEST_F(Files, OpenedItemsAnswerTheirOwnFinalPathAndContent) {
  struct Case {
    const char* name;
    std::string path;
    os::FileKind kind;
    std::string final_path;
  } table[] = {
      {"file", fixture() + "\\Cases\\a.txt", os::FileKind::File, verbatim("\\Cases\\a.txt")},
      {"file_link", fixture() + "\\Cases\\link_file", os::FileKind::File, verbatim("\\Cases\\a.txt")},
      {"link_out", fixture() + "\\Cases\\link_out", os::FileKind::File, verbatim("\\Outside\\o.txt")},
      {"folder_link", fixture() + "\\Cases\\link_dir", os::FileKind::Directory, verbatim("\\Outside")},
      {"folder_forward_slashes", fixture() + "/Cases/sub/", os::FileKind::Directory, verbatim("\\Cases\\sub")},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    auto item = os::OpenItem::open(c.path);
    ASSERT_TRUE(item.ok()) << item.error().text();
    EXPECT_EQ(item->kind(), c.kind);
    auto final_path = item->final_path();
    ASSERT_TRUE(final_path.ok()) << final_path.error().text();
    EXPECT_TRUE(wp::paths_equal(*final_path, c.final_path)) << *final_path;
  }
  EXPECT_FALSE(os::OpenItem::open(fixture() + "\\Cases\\dangling").ok());
  EXPECT_FALSE(os::OpenItem::open(fixture() + "\\Cases\\missing").ok());
  EXPECT_EQ(os::OpenItem::open(std::string("a\0b", 3)).error().text(), "strings passed to WinAPI cannot contain NULs");

  auto file = os::OpenItem::open(fixture() + "\\Cases\\link_file");
  ASSERT_TRUE(file.ok());
  auto bytes = file->read_all();
  ASSERT_TRUE(bytes.ok()) << bytes.error().text();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "abc");
  EXPECT_FALSE(file->list_children().ok());

  // Opening asks for no access that another program's sharing mode denies;
  // reading does, and answers the sharing-violation text.
  const std::wstring a = wide(verbatim("\\Cases\\a.txt"));
  HANDLE locker = CreateFileW(a.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  auto locked = os::OpenItem::open(utf8(a));
  auto locked_read = locked ? locked->read_all() : base::Result<std::vector<uint8_t>>(locked.error());
  CloseHandle(locker);
  ASSERT_TRUE(locked.ok()) << locked.error().text();
  ASSERT_FALSE(locked_read.ok());
  EXPECT_EQ(locked_read.error().text(), os::os_error_text(ERROR_SHARING_VIOLATION));

  // A folder lists as list_directory lists it, and opens for writing into.
  auto folder = os::OpenItem::open(verbatim("\\Cases"));
  ASSERT_TRUE(folder.ok());
  std::map<std::string, os::FileKind> seen;
  auto children = folder->list_children();
  ASSERT_TRUE(children.ok()) << children.error().text();
  for (size_t i = 0; i < children->size(); ++i) seen[std::string(children->name(i))] = children->metadata(i).kind;
  auto listing = os::list_directory(wide(verbatim("\\Cases")));
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(seen.size(), listing->size());
  for (const auto& e : *listing) EXPECT_EQ(seen[e.name], e.metadata.kind) << e.name;
  EXPECT_FALSE(folder->read_all().ok());
  auto into = folder->open_folder();
  ASSERT_TRUE(into.ok()) << into.error().text();
  auto child = into->open_child("link_out");
  ASSERT_TRUE(child.ok()) << child.error().text();
  EXPECT_TRUE(wp::paths_equal(*child->final_path(), verbatim("\\Outside\\o.txt")));
  EXPECT_EQ(into->open_child("sub")->open_for_write().error().text(), os::os_error_text(ERROR_ACCESS_DENIED));
}

TEST_F(Files, WritingThroughTheOpenFolder) {
  const std::string d = verbatim("\\Cases");
  auto folder = os::OpenFolder::open(wide(d));
  ASSERT_TRUE(folder.ok()) << folder.error().text();
  auto opened = folder->final_path();
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(wp::paths_equal(*opened, d));

  const std::string name = "\xE6\xA1\x88\xE5\x8D\xB7.txt";  // 案卷.txt
  auto created = folder->create_or_truncate_no_follow(name);
  ASSERT_TRUE(created.ok()) << created.error().text();
  ASSERT_TRUE(created->has_value());
  const uint8_t bytes[] = {1, 2, 3};
  ASSERT_TRUE((*created)->write_all(bytes).ok());
  created->reset();
  auto back = os::read_whole_file(wide(wp::join_child(d, name)));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->size(), 3u);

  // An existing file is emptied; a link is left alone.
  auto again = folder->create_or_truncate_no_follow(name);
  ASSERT_TRUE(again.ok() && again->has_value());
  again->reset();
  EXPECT_EQ(os::read_whole_file(wide(wp::join_child(d, name)))->size(), 0u);
  // A link out of the folder is left alone (the caller decides by its final
  // path); so is a dangling one, which creates nothing.
  for (const char* link_name : {"link_out", "link_dir"}) {
    SCOPED_TRACE(link_name);
    auto link = folder->create_or_truncate_no_follow(link_name);
    ASSERT_TRUE(link.ok()) << link.error().text();
    EXPECT_FALSE(link->has_value());
  }
  EXPECT_EQ(os::read_whole_file(wide(verbatim("\\Outside\\o.txt")))->size(), 7u);
  auto dangling = folder->create_or_truncate_no_follow("dangling");
  EXPECT_FALSE(dangling.ok() && dangling->has_value());
  EXPECT_FALSE(os::file_metadata(wide(verbatim("\\Outside\\nothing.txt")), os::FollowLinks::No).ok());

  auto into_folder = folder->create_or_truncate_no_follow("sub");
  ASSERT_FALSE(into_folder.ok());
  EXPECT_EQ(into_folder.error().text(), os::os_error_text(ERROR_ACCESS_DENIED));

  auto nul = folder->create_or_truncate_no_follow(std::string("a\0b", 3));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().text(), "strings passed to WinAPI cannot contain NULs");
  DeleteFileW(wide(wp::join_child(d, name)).c_str());
}

// The target of a write is the canonical folder joined with the name by the
// extended-length rules; only a target whose parent is the folder is written.
TEST_F(Files, WriteTargetsOutsideTheFolderAreRefused) {
  const std::string d = canonical(fixture() + "\\cases");
  const struct {
    const char* name;
    bool inside;
  } cases[] = {{"report.pdf", true}, {".", false}, {"C:x", false}, {"z:y", false}, {"ab:c", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = wp::join(d, c.name);
    const auto parent = wp::parent(target);
    EXPECT_EQ(parent && wp::paths_equal(*parent, d), c.inside) << target;
  }
  const std::string nul_name("n\0ul.txt", 8);
  auto nul = os::write_whole_file(wide(wp::join(d, nul_name)), {});
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().text(), "strings passed to WinAPI cannot contain NULs");
}

TEST_F(Files, WholeFileWritesAndAtomicReplace) {
  const std::wstring target = wide(verbatim("\\Cases\\written.bin"));
  const uint8_t first[] = {'o', 'l', 'd', '!'};
  ASSERT_TRUE(os::write_whole_file(target, first).ok());
  const uint8_t second[] = {'n', 'e', 'w'};
  ASSERT_TRUE(os::replace_file_atomically(target, second).ok());
  auto back = os::read_whole_file(target);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(std::string(back->begin(), back->end()), "new");
  ASSERT_TRUE(os::write_whole_file(target, {}).ok());
  EXPECT_TRUE(os::read_whole_file(target)->empty());

  // No temporary file is left beside it.
  auto listing = os::list_directory(wide(verbatim("\\Cases")));
  ASSERT_TRUE(listing.ok());
  for (const auto& e : *listing) EXPECT_EQ(e.name.find(".tmp-"), std::string::npos) << e.name;

  // A folder is refused with the system's text. (A read-only file is not
  // tried: Wine maps it to Unix permissions, which root ignores.)
  auto onto_folder = os::write_whole_file(wide(verbatim("\\Cases\\sub")), second);
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.error().text(), os::os_error_text(onto_folder.error().native_code()));
  DeleteFileW(target.c_str());
}

TEST(RandomSource, ProcessPrngWhereTheSystemHasItElseBCrypt) {
  HMODULE dll = LoadLibraryExW(L"bcryptprimitives.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const bool has_prng = dll && GetProcAddress(dll, "ProcessPrng");
  EXPECT_EQ(os::random_source(), has_prng ? os::RandomSource::ProcessPrng : os::RandomSource::BCryptGenRandom);
  uint8_t a[16] = {}, b[16] = {};
  os::fill_random(a);
  os::fill_random(b);
  EXPECT_NE(std::string(a, a + 16), std::string(b, b + 16));
  EXPECT_NE(std::string(a, a + 16), std::string(16, '\0'));
}

TEST(Clock, FileTimeTicksToUnixNanos) {
  constexpr uint64_t epoch = 116444736000000000ull;
  const struct {
    uint64_t ticks;
    os::Nanos128 nanos;
  } cases[] = {
      {0, 0}, {epoch - 1, 0}, {epoch, 0}, {epoch + 1, 100}, {epoch + 10000000, 1000000000},
      {epoch + 10000001, 1000000100}, {~0ull, static_cast<os::Nanos128>(~0ull - epoch) * 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    EXPECT_TRUE(os::unix_nanos_from_filetime(c.ticks) == c.nanos);
  }
  // The precise clock agrees with the C library's seconds.
  const auto now = os::unix_time_nanos();
  const auto seconds = static_cast<int64_t>(now / 1000000000u);
  EXPECT_LE(std::llabs(seconds - static_cast<int64_t>(std::time(nullptr))), 2);
}
