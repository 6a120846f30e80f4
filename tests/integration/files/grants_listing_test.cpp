// Folder grants, listing and reading through the commands, against real
// folders with links.
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <set>

#include "platform/base/utf.h"
#include "platform/framework/headless/dialogs.h"
#include "src/main/folder_listing.h"
#include "tests/cases/command_cases.h"
#include "tests/integration/files/files_fixture.h"

namespace files_test {
namespace {

using V = std::vector<std::string>;

// The size the entry itself reports (a folder's is the file system's own).
uint64_t own_size(const fs::path& p) {
  struct stat st{};
  ::lstat(p.c_str(), &st);
  return static_cast<uint64_t>(st.st_size);
}

// One app serves the whole table while the store file is rewritten between calls, so these answers
// hold only if each command reads the store again. A store remembered from the first row would go
// on granting the folder.
TEST_F(FilesWorld, StoreContentDecidesGrants) {
  const auto cases_dir = make_dir("cases").string();
  // For a folder /t/cases this text is ["/t/cases"]. The number_among_strings row turns it into
  // [1,"/t/cases"]: one element that is no string voids the whole store, the good entry included.
  const std::string valid = shell::grants_store_text({cases_dir});
  struct Case {
    const char* name;
    std::string store;
    bool granted;
  } table[] = {
      {"valid", valid, true},
      {"white_space", " \n" + valid + "\t\r\n", true},
      {"empty_file", "", false},
      {"empty_array", "[]", false},
      {"bom", "\xEF\xBB\xBF" + valid, false},
      {"number_among_strings", "[1," + valid.substr(1), false},
      {"trailing_text", valid + "x", false},
      {"other_letter_case", shell::grants_store_text({root_.path().string() + "/CASES"}), false},
  };
  fs::create_directories(data_);
  for (const auto& c : table) {
    write_text(store(), c.store);
    EXPECT_EQ(list(cases_dir), c.granted ? ok_json("[]") : error(kNotGranted)) << c.name;
  }
  // A missing store and an app without a data folder both count as having no grants, so the answer
  // is the plain refusal and not a file error.
  fs::remove(store());
  EXPECT_EQ(list(cases_dir), error(kNotGranted)) << "no store";
  app_ = make_fake_app({});
  EXPECT_EQ(list(cases_dir), error(kNotGranted)) << "no data folder";
}

// A grant covers a folder and what lies below it, not its parent. Listing goes one level deep:
// a/b.txt does not appear in the answer for cases. Empty text is answered as a missing location,
// not as a refusal.
TEST_F(FilesWorld, GrantPrefixIsComponentWise) {
  const auto cases = make_dir("cases");
  make_dir("cases/a/b");
  write_text(cases / "a/b.txt", "x");
  grant({cases.string()});
  struct Case {
    const char* name;
    std::string path;
    Reply answer;
  } table[] = {
      {"granted_itself", cases.string(), ok_json("[{\"name\":\"a\",\"path\":" + base::json_string((cases / "a").string()) + ",\"size\":" + std::to_string(own_size(cases / "a")) + ",\"is_dir\":true}]")},
      {"doubled_separators", cases.string() + "//a///b", ok_json("[]")},
      {"parent", root_.path().string(), error(kNotGranted)},
      {"empty_text", "", error(kNotFound)},
  };
  for (const auto& c : table) {
    EXPECT_EQ(list(c.path), c.answer) << c.name;
  }
}

// The rows shared with the Wine tier, on their common layout.
TEST_F(FilesWorld, SharedGrantRows) {
  const auto granted = make_dir("shared/" + std::string(command_cases::kGrantedName));
  make_dir("shared/" + std::string(command_cases::kGrantedName) + "/sub");
  // This sibling's path begins with the granted path as text but is a different component, so a
  // plain string-prefix test would let it in.
  make_dir("shared/" + std::string(command_cases::kGrantedName) + "2");
  write_text(granted / "a.txt", "abc");
  grant({granted.string()});
  for (const auto& c : command_cases::kGrantRows) {
    Reply want = ok_json("[]");
    if (c.answer == command_cases::Listed::NotGranted) want = error(kNotGranted);
    if (c.answer == command_cases::Listed::NotFound) want = error(kNotFound);
    if (c.answer == command_cases::Listed::NotAFolder) want = error(std::string(command_cases::kNotAFolder));
    // The suffix is appended as raw text, so a row brings its own slash: "/sub" would name the
    // sub-folder and "2" the sibling.
    EXPECT_EQ(list(granted.string() + std::string(c.suffix)), want) << c.name;
  }
}

// Joining "/" and "tmp" must give "/tmp" and not "//tmp". The test counts on the machine having a
// /tmp.
TEST_F(FilesWorld, RootGrantGrantsEverythingAndJoinsWithOneSlash) {
  grant({"/"});
  const auto answer = list("/");
  ASSERT_TRUE(answer.ok) << answer.text;
  const auto entries = nlohmann::json::parse(answer.text);
  bool saw_tmp = false;
  for (const auto& e : entries) {
    EXPECT_EQ(e["path"].get<std::string>(), "/" + e["name"].get<std::string>());
    saw_tmp |= e["name"] == "tmp";
  }
  EXPECT_TRUE(saw_tmp);
  // grant() has created data_, so "data" exists as a folder. Being told that it is no file,
  // instead of being refused, shows that the "/" grant reaches it.
  EXPECT_TRUE(read((root_.path() / "data").string()).text == "找不到这个文件");
}

// Neither letter case nor number value affects the order: "B.txt" (0x42) precedes "a" (0x61),
// "a.txt" precedes "ab" because '.' (0x2E) is below 'b' (0x62), and "file10" precedes "file2"
// because '1' is below '2'.
TEST_F(FilesWorld, ListingSortsByBytesAndReportsLinksAsTheyAre) {
  const auto d = make_dir("cases");
  for (const char* n : {"file2", "b.txt", "a", "B.txt", "file10", "ab", "A.txt", "a.txt"}) write_text(d / n, "");
  write_text(d / "a.txt", "hello");
  make_dir("cases/sub");
  make_dir("outside");
  fs::create_directory_symlink(root_.path() / "outside", d / "zlink");
  grant({d.string()});
  const auto answer = list(d.string());
  ASSERT_TRUE(answer.ok) << answer.text;
  const auto entries = nlohmann::json::parse(answer.text);
  V names;
  for (const auto& e : entries) names.push_back(e["name"]);
  EXPECT_EQ(names, (V{"A.txt", "B.txt", "a", "a.txt", "ab", "b.txt", "file10", "file2", "sub", "zlink"}));
  // Returns a copy of the entry with this name, or a null value when it is not listed, on which
  // the checks below fail.
  const auto by = [&](const std::string& n) {
    for (const auto& e : entries)
      if (e["name"] == n) return e;
    return nlohmann::json();
  };
  // nlohmann::json keeps object keys sorted, so dump() puts is_dir first whatever the command
  // wrote. Only the search in the raw text below can pin the real key order.
  EXPECT_EQ(by("a.txt").dump(), "{\"is_dir\":false,\"name\":\"a.txt\",\"path\":" + base::json_string((d / "a.txt").string()) + ",\"size\":5}");
  EXPECT_TRUE(by("sub")["is_dir"].get<bool>());
  EXPECT_FALSE(by("zlink")["is_dir"].get<bool>());
  EXPECT_EQ(by("zlink")["size"].get<uint64_t>(), (root_.path() / "outside").string().size());  // the link's own size
  // Exact text, key order included.
  EXPECT_NE(answer.text.find("{\"name\":\"A.txt\",\"path\":"), std::string::npos);
}

// \xE9 opens a UTF-8 sequence that is never completed, so it becomes U+FFFD, the bytes EF BF BD.
// The path is repaired like the name and therefore no longer names the file on disk.
TEST_F(FilesWorld, NamesThatAreNotUtf8AreAnsweredWithReplacement) {
  const auto d = make_dir("cases");
  write_text(d / "caf\xE9", "x");
  grant({d.string()});
  const auto answer = list(d.string());
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "[{\"name\":\"caf\xEF\xBF\xBD\",\"path\":" + base::json_string(d.string() + "/caf\xEF\xBF\xBD") +
                             ",\"size\":1,\"is_dir\":false}]");
}

// The answer a listing of `d` must give, built independently: the entries
// from the directory itself, sorted by the reference sort.
std::string reference_listing_json(const fs::path& d) {
  std::vector<shell::FolderEntry> expected;
  for (const auto& e : fs::directory_iterator(d)) {
    struct stat st{};
    ::lstat(e.path().c_str(), &st);
    const std::string name = e.path().filename().string();
    // Names are repaired before the sort, so the order follows the repaired text and not the bytes
    // on disk. The path is joined with its own "/", so `d` must not end in one.
    expected.push_back({.name = base::utf8_lossy(name),
                        .path = base::utf8_lossy(d.string() + "/" + name),
                        .size = static_cast<uint64_t>(st.st_size),
                        .is_dir = S_ISDIR(st.st_mode)});
  }
  // The sort and the JSON text come from shell, so comparing with this helper checks how the
  // command gathers entries. Byte order and key order are pinned by literals in
  // ListingSortsByBytesAndReportsLinksAsTheyAre.
  shell::sort_folder_entries(expected);
  return shell::folder_entries_json(expected);
}

// The listing's answer is exactly the JSON of its FolderEntry values, built
// here independently from the directory, for names that need escaping,
// repair or more room than a short string holds.
TEST_F(FilesWorld, ListingAnswerEqualsTheEntriesJson) {
  const auto d = make_dir("cases with \"quotes\" and \\");
  // Each file holds its own name, so its size is the name's length in bytes. "bad\xFF" "byte" is
  // split because b is a hex digit and would be read as part of the escape.
  for (const std::string n : {"a-name-much-longer-than-sixteen-bytes.txt", "tab\there", "quote\"d", "back\\slash",
                              "\xE6\xA1\x88\xE5\x8D\xB7", "bad\xFF" "byte", "\x01ctl"})
    write_text(d / n, n);
  make_dir("cases with \"quotes\" and \\/sub");
  // The target does not exist. The entry is measured by the link's own text, so its size is 7, the
  // length of "nowhere".
  fs::create_symlink("nowhere", d / "link");
  grant({d.string()});
  EXPECT_EQ(list(d.string()), ok_json(reference_listing_json(d)));
}

// A folder of many entries (read in several blocks, on several threads)
// answers exactly what the reference listing and sort give: names that share
// their first 15, 16 or 17 bytes, differ only after them, end there, or
// repair to the same text (which then keep the listing's order).
TEST_F(FilesWorld, LargeListingAnswersAsTheReference) {
  const auto d = make_dir("many");
  // The fixed seed, used with plain remainders instead of library distributions, gives the same
  // names on every run.
  std::mt19937 rng(7);
  // \xFF and \xFE both repair to U+FFFD. "a\xFF" is given 255 % 5 = 0 bytes of content and "a\xFE"
  // 254 % 5 = 4, so swapping the two would show in the sizes.
  const std::vector<std::string> pieces = {"a", "b", "A", "~", "\xFF", "\xFE", "\xC3\xA9", "0", "9"};
  std::set<std::string> names;
  for (const std::string stem : {"", "0123456789abcde", "0123456789abcdef", "0123456789abcdefg"})
    for (const size_t goal = names.size() + 1500; names.size() < goal;) {
      std::string n = stem;
      const int extra = static_cast<int>(rng() % 6);
      for (int i = 0; i < extra; ++i) n += pieces[rng() % pieces.size()];
      // The empty stem with no extra pieces gives an empty name, which would stand for the folder
      // itself.
      if (!n.empty()) names.insert(n);
    }
  // Names that repair to the same text differ in size, so their order shows.
  for (const auto& n : names) write_text(d / n, std::string(static_cast<uint8_t>(n.back()) % 5, 'x'));
  make_dir("many/0123456789abcdef-folder");
  grant({d.string()});
  ASSERT_GT(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 5000);
  // Entries with equal repaired names stay in directory order, so this relies on two reads of the
  // unchanged folder returning the same sequence.
  EXPECT_EQ(list(d.string()), ok_json(reference_listing_json(d)));
}

TEST_F(FilesWorld, LinksIntoAndOutOfGrants) {
  const auto granted = make_dir("granted");
  const auto outside = make_dir("outside");
  write_text(outside / "secret.txt", "secret");
  write_text(granted / "own.txt", "abc");
  fs::create_symlink(outside / "secret.txt", granted / "out-link");
  fs::create_symlink(granted / "own.txt", granted / "in-link");
  fs::create_directory_symlink(outside, granted / "out-dir");
  fs::create_directory_symlink(granted, outside / "into-granted");
  grant({granted.string()});
  // The commands run while the table is being built, so the files, links and grant must already be
  // in place. Where a path leads decides, not where it starts: out-link is refused though it lies
  // in the grant, and into-granted is accepted though it lies outside. Its listing equals that of
  // granted, so the entry paths do not go through the link.
  struct Case {
    const char* name;
    Reply got, want;
  } table[] = {
      {"read_link_inside", read((granted / "in-link").string()), ok_json("[97,98,99]")},
      {"read_link_outside", read((granted / "out-link").string()), error(kNotGranted)},
      {"list_dir_link_outside", list((granted / "out-dir").string()), error(kNotGranted)},
      {"list_link_from_outside_in", list((outside / "into-granted").string()), list(granted.string())},
      {"read_through_outside_link_in", read((outside / "into-granted/own.txt").string()), ok_json("[97,98,99]")},
  };
  for (const auto& c : table) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST_F(FilesWorld, ReadAnswers) {
  const auto d = make_dir("cases");
  write_text(d / "empty", "");
  write_text(d / "abc", "abc");
  write_text(d / "bin", std::string("\x00\xFF\x0A", 3));
  make_dir("cases/sub");
  grant({d.string()});
  EXPECT_EQ(read((d / "empty").string()), ok_json("[]"));
  EXPECT_EQ(read((d / "abc").string()), ok_json("[97,98,99]"));
  EXPECT_EQ(read((d / "bin").string()), ok_json("[0,255,10]"));
  EXPECT_EQ(read((d / "sub").string()), error("找不到这个文件"));
  EXPECT_EQ(read((d / "missing").string()), error(kNotFound));
  ::chmod((d / "abc").c_str(), 0);
  // Root ignores permission bits and could still read the file, so the refusal is checked for
  // other users only.
  if (::geteuid() != 0) {
    EXPECT_EQ(read((d / "abc").string()), error("Permission denied (os error 13)"));
  }
}

// No store exists here, so a grant check made first would answer kNotGranted instead of the
// argument error.
TEST_F(FilesWorld, ArgumentRefusalsComeFirst) {
  const auto r = call(shell::list_folder, "list_folder", {{"path", 5}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.text.starts_with("invalid args `path` for command `list_folder`: ")) << r.text;
  EXPECT_EQ(call(shell::read_file, "read_file", nlohmann::json::object()),
            error("invalid args `path` for command `read_file`: command read_file missing required key path"));
}

class PickFolder : public FilesWorld {
 protected:
  void SetUp() override {
    FilesWorld::SetUp();
    // Scripted answers and the record of shown dialogs are kept in fw::headless, outside the
    // fixture, and would otherwise carry over from an earlier test.
    fw::headless::reset_dialogs();
  }
  Reply pick() { return call(shell::pick_folder, "pick_folder", nlohmann::json::object()); }
};

TEST_F(PickFolder, RecordsCanonicalFoldersOnceAndAnswersThePathAsChosen) {
  const auto cases = make_dir("cases");
  make_dir("cases/sub");
  fs::create_directory_symlink(cases, root_.path() / "via-link");
  const std::string link_text = (root_.path() / "via-link").string();
  fw::headless::script_dialog_answers({cases.string(), link_text, cases.string() + "/sub", std::nullopt});
  EXPECT_EQ(pick(), ok_string(cases.string()));
  EXPECT_EQ(pick(), ok_string(link_text));  // the answer is the path as chosen
  EXPECT_EQ(pick(), ok_string(cases.string() + "/sub"));
  EXPECT_EQ(pick(), ok_json("null"));
  // The link resolves to cases, which is already recorded, so it adds nothing. The sub-folder gets
  // an entry of its own although the grant on cases covers it.
  EXPECT_EQ(read_text(store()), shell::grants_store_text({cases.string(), cases.string() + "/sub"}));

  const auto shown = fw::headless::shown_dialogs();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].kind, fw::headless::DialogKind::Folder);
  EXPECT_EQ(shown[0].title, "选择本案本地文件夹");

  // The data folder was made owner-only, and no temporary file was left.
  struct stat st{};
  ASSERT_EQ(::stat(data_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The one entry is the store itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 1);
}

TEST_F(PickFolder, CancelLeavesTheStoreAlone) {
  fw::headless::script_dialog_answers({std::nullopt});
  EXPECT_EQ(pick(), ok_json("null"));
  EXPECT_FALSE(fs::exists(data_));
  grant({"/x"});
  fw::headless::script_dialog_answers({std::nullopt});
  EXPECT_EQ(pick(), ok_json("null"));
  EXPECT_EQ(read_text(store()), "[\"/x\"]");
}

// The number makes the store invalid as a whole, so "/kept" is not carried over into the new one.
TEST_F(PickFolder, MalformedStoreIsReplacedByTheNewFolderAlone) {
  const auto cases = make_dir("cases");
  fs::create_directories(data_);
  write_text(store(), "[\"/kept\",1]");
  fw::headless::script_dialog_answers({cases.string()});
  EXPECT_EQ(pick(), ok_string(cases.string()));
  EXPECT_EQ(read_text(store()), "[" + base::json_string(cases.string()) + "]");
}

TEST_F(PickFolder, UnrecordableChoicesAreStillAnswered) {
  // A chosen folder that does not exist cannot be canonicalised: answered,
  // not recorded.
  fw::headless::script_dialog_answers({(root_.path() / "gone").string()});
  EXPECT_EQ(pick(), ok_string((root_.path() / "gone").string()));
  EXPECT_FALSE(fs::exists(store()));
  // No data folder: answered, nothing saved.
  const auto cases = make_dir("cases");
  app_ = make_fake_app({});
  fw::headless::script_dialog_answers({cases.string()});
  EXPECT_EQ(pick(), ok_string(cases.string()));
}

TEST_F(PickFolder, HandOverFailures) {
  struct Case {
    HandOver mode;
    Reply want;
  } table[] = {
      {HandOver::LoopClosed, error("runtime error: the event loop has been closed")},
      {HandOver::PostFails, error("runtime error: failed to send message to the webview")},
      {HandOver::DroppedUnrun, error("receiving on a closed channel")},
  };
  for (const auto& c : table) {
    app_ = make_fake_app({.data_folder = data_, .hand_over = c.mode});
    EXPECT_EQ(pick(), c.want);
  }
  // The hand-over fails before a dialog opens, so none of the three rows leaves a record.
  EXPECT_TRUE(fw::headless::shown_dialogs().empty());
}

}  // namespace
}  // namespace files_test
