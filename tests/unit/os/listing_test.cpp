// Listings of large folders, whose metadata (and each name's start and
// whether it is UTF-8) is read by helper threads that one listing at a time
// may use.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/utf.h"
#include "platform/os/file_system.h"
#include "tests/unit/os/test_support.h"

namespace {

namespace fs = std::filesystem;
using Expected = std::map<std::string, std::pair<os::FileKind, uint64_t>>;

// A folder of `files` files, each as long as its number modulo 7, and a few
// folders: every child's metadata tells which child it belongs to.
Expected make_folder(const fs::path& dir, int files) {
  Expected expected;
  fs::create_directories(dir);
  for (int i = 0; i < files; ++i) {
    const std::string name = "f" + std::to_string(i * 7919 % files);
    const auto size = static_cast<uint64_t>(i * 7919 % files % 7);
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
    expected[name] = {os::FileKind::File, size};
  }
  for (const std::string name : {"sub-a", "sub-b"}) {
    fs::create_directory(dir / name);
    expected[name] = {os::FileKind::Directory, 0};
  }
  // Names that are not UTF-8, and one that is but not ASCII.
  for (const std::string name : {"caf\xE9", "\xFF\xFE-long-enough-to-pass-sixteen", "\xC3\xA9t\xC3\xA9"}) {
    std::ofstream(dir / name, std::ios::binary) << "abc";
    expected[name] = {os::FileKind::File, 3};
  }
  return expected;
}

// Lists `dir` and compares it with `expected`: files exactly, folders by
// kind (a folder's size is the file system's own). Answers what differs,
// or "" when nothing does.
std::string check_listing(const fs::path& dir, const Expected& expected) {
  auto item = os::OpenItem::open(dir.string());
  if (!item) return item.error().text();
  auto listing = item->list_children();
  if (!listing) return listing.error().text();
  if (listing->size() != expected.size())
    return std::to_string(listing->size()) + " children instead of " + std::to_string(expected.size());
  std::map<std::string, int> seen;
  for (size_t i = 0; i < listing->size(); ++i) {
    const std::string name(listing->name(i));
    const auto& m = listing->metadata(i);
    const auto it = expected.find(name);
    if (it == expected.end()) return "unexpected child " + name;
    if (++seen[name] > 1) return name + " listed twice";
    if (m.kind != it->second.first) return name + " has the wrong kind";
    if (m.kind == os::FileKind::File && m.size != it->second.second)
      return name + " has size " + std::to_string(m.size) + " instead of " + std::to_string(it->second.second);
    if (!(listing->name_start(i) == os::name_start(name))) return name + " has the start of another name";
    if (listing->name_is_utf8(i) != base::is_valid_utf8(name)) return name + " has the wrong UTF-8 flag";
  }
  return "";
}

// Listings one after another reuse the helpers; listings at the same time
// find them busy and read their metadata themselves. Either way every child
// is listed once, with its own metadata.
TEST(ListChildren, LargeFoldersInTurnAndAtOnceAreWhole) {
  ostest::TempDir temp;
  std::vector<fs::path> dirs;
  std::vector<Expected> expected;
  for (const int files : {3000, 1000, 129, 20}) {
    dirs.push_back(temp.path() / ("d" + std::to_string(files)));
    expected.push_back(make_folder(dirs.back(), files));
  }
  for (int round = 0; round < 3; ++round)
    for (size_t d = 0; d < dirs.size(); ++d) EXPECT_EQ(check_listing(dirs[d], expected[d]), "") << dirs[d];
  std::vector<std::string> failures(6);
  {
    std::vector<std::jthread> threads;
    for (size_t t = 0; t < failures.size(); ++t)
      threads.emplace_back([&, t] {
        const size_t d = t % dirs.size();
        for (int round = 0; round < 4 && failures[t].empty(); ++round) failures[t] = check_listing(dirs[d], expected[d]);
      });
  }
  for (size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

// A folder keeps its size when children are removed: one that had thousands
// and now has a few is read like a large one, mostly in ranges that are
// empty. Each child is still listed once.
TEST(ListChildren, ALargeFolderEmptiedToAFewChildrenListsEachOnce) {
  ostest::TempDir temp;
  const fs::path dir = temp.path() / "emptied";
  Expected expected = make_folder(dir, 4000);
  for (auto it = expected.begin(); it != expected.end();) {
    if (it->second.first == os::FileKind::File && it->first.size() < 6 && it->first != "f7") {
      fs::remove(dir / it->first);
      it = expected.erase(it);
    } else {
      ++it;
    }
  }
  ASSERT_LT(expected.size(), 10u);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(check_listing(dir, expected), "");
  for (const auto& [name, _] : std::map(expected)) {
    fs::remove_all(dir / name);
    expected.erase(name);
    EXPECT_EQ(check_listing(dir, expected), "") << "without " << name;
  }
}

}  // namespace
