// Writing into granted folders and save-path grants through the commands.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/framework/headless/dialogs.h"
#include "src/main/save_path.h"
#include "tests/cases/command_cases.h"
#include "tests/integration/files/files_fixture.h"

namespace files_test {
namespace {

using nlohmann::json;

using WriteToFolder = GrantedAndOutside;

TEST_F(WriteToFolder, WritesExactBytesAndAnswersTheTargetPath) {
  EXPECT_EQ(write(granted_.string(), "empty.bin", json::array()), ok_string((granted_ / "empty.bin").string()));
  EXPECT_EQ(read_text(granted_ / "empty.bin"), "");
  // Data arrives as a JSON array of numbers, one per byte. The expected string below needs its
  // explicit length, since it would otherwise end at the leading NUL.
  EXPECT_EQ(write(granted_.string(), "two.bin", json::array({0, 255})), ok_string((granted_ / "two.bin").string()));
  EXPECT_EQ(read_text(granted_ / "two.bin"), std::string("\x00\xFF", 2));
  // Replaces an existing file's content, and may empty it.
  EXPECT_TRUE(write(granted_.string(), "two.bin", json::array()).ok);
  EXPECT_EQ(read_text(granted_ / "two.bin"), "");
  // A sub-folder of a grant, named in another form, works as `dir`.
  make_dir("granted/sub");
  // The answer is the tidied path: "granted//sub/" comes back as granted/sub/a.txt.
  EXPECT_EQ(write(granted_.string() + "//sub/", "a.txt", json::array({97})), ok_string((granted_ / "sub/a.txt").string()));
}

// The name is checked before the folder is looked at: ".." is refused as a name even where the
// folder is not granted, and "a/b" even where it does not exist. A file given as `dir` passes the
// grant check and only then fails for not being a folder. "granted/.." starts with the granted
// path but resolves to its parent, so it is refused.
TEST_F(WriteToFolder, RefusalsInTheirOrder) {
  write_text(granted_ / "file", "x");
  const std::string bad = "文件名不合法";
  struct Case {
    const char* name;
    std::string dir, file;
    Reply want;
  } table[] = {
      {"bad_name_before_grant", outside_.string(), "..", error(bad)},
      {"bad_name_before_existence", (root_.path() / "nope").string(), "a/b", error(bad)},
      {"missing_dir", (granted_ / "nope").string(), "a", error(kNotFound)},
      {"not_granted", outside_.string(), "a", error(kNotGranted)},
      {"dir_is_file", (granted_ / "file").string(), "a", error("文件夹不存在")},
      {"dir_resolves_outside", granted_.string() + "/..", "a", error(kNotGranted)},
  };
  for (const auto& c : table) EXPECT_EQ(write(c.dir, c.file, json::array({1})), c.want) << c.name;
  // The name rows shared with the Wine tier, into the granted folder.
  for (const auto& c : command_cases::kWriteNameRows) {
    EXPECT_EQ(write(granted_.string(), std::string(c.file), json::array({1})), error(std::string(c.answer))) << c.name;
  }
  // Must stay ahead of the steps below, which add entries of their own. A count of 1 shows that no
  // refused write left a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(granted_), fs::directory_iterator()), 1) << "only the fixture's file";
  make_dir("granted/sub");
  EXPECT_EQ(write(granted_.string(), "sub", json::array({1})), error("Is a directory (os error 21)"));
  // The length of 3 keeps the NUL inside the name; without it the string would be just "a".
  EXPECT_EQ(write(granted_.string(), std::string("a\0b", 3), json::array({1})),
            error("file name contained an unexpected NUL byte"));
  // Colons elsewhere reach the file system.
  EXPECT_EQ(write(granted_.string(), "ab:c", json::array({1})), ok_string((granted_ / "ab:c").string()));
  EXPECT_EQ(write(granted_.string(), "1:c", json::array({1})), ok_string((granted_ / "1:c").string()));
}

// The target folder is not granted, yet the answer is about `data`: the arguments are decoded
// before the grant is checked. 256 and -1 lie just outside the byte range of 0 to 255.
TEST_F(WriteToFolder, BadDataIsRefusedBeforeAnythingIsWritten) {
  for (const auto& data : {json::array({256}), json::array({-1}), json::array({1.5}), json::array({"1"})}) {
    const auto r = write(outside_.string(), "x.bin", data);
    EXPECT_FALSE(r.ok) << data.dump();
    EXPECT_TRUE(r.text.starts_with("invalid args `data` for command `write_to_folder`: ")) << r.text;
  }
  // With all three keys absent, `dir` is the one reported.
  EXPECT_EQ(call(shell::write_to_folder, "write_to_folder", json::object()),
            error("invalid args `dir` for command `write_to_folder`: command write_to_folder missing required key dir"));
  EXPECT_EQ(std::distance(fs::directory_iterator(granted_), fs::directory_iterator()), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 0);
}

TEST_F(WriteToFolder, ALinkAtTheTargetIsFollowedOnlyIntoGrants) {
  write_text(outside_ / "victim.txt", "keep me");
  write_text(granted_ / "real.txt", "old");
  fs::create_symlink(outside_ / "victim.txt", granted_ / "out-link");
  fs::create_symlink(granted_ / "real.txt", granted_ / "in-link");
  // Nothing exists at this link's target, so opening it for writing would create a file outside
  // the grant. The refusal has to come from where the link points, even though there is no file to
  // resolve.
  fs::create_symlink(outside_ / "would-be-created", granted_ / "dangling");
  EXPECT_EQ(write(granted_.string(), "out-link", json::array({65})), error(kNotGranted));
  EXPECT_EQ(read_text(outside_ / "victim.txt"), "keep me");
  EXPECT_EQ(write(granted_.string(), "dangling", json::array({65})), error(kNotGranted));
  EXPECT_FALSE(fs::exists(outside_ / "would-be-created"));
  // The answer names the link as it was given, not real.txt. The two bytes replace the three of
  // "old" completely, and the link must survive, which a rename over it would not allow.
  EXPECT_EQ(write(granted_.string(), "in-link", json::array({66, 67})), ok_string((granted_ / "in-link").string()));
  EXPECT_EQ(read_text(granted_ / "real.txt"), "BC");
  EXPECT_TRUE(fs::is_symlink(granted_ / "in-link"));
}

class PickSavePath : public FilesWorld {
 protected:
  void SetUp() override {
    FilesWorld::SetUp();
    fw::headless::reset_dialogs();
    home_ = make_dir("home");
    // The environment belongs to the whole process, so both variables are saved here and put back
    // in TearDown. USERPROFILE is then cleared because it takes precedence over HOME, and a value
    // from the machine would decide the start folder.
    saved_home_ = getenv_or_null("HOME");
    saved_profile_ = getenv_or_null("USERPROFILE");
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("USERPROFILE");
  }
  void TearDown() override {
    restore("HOME", saved_home_);
    restore("USERPROFILE", saved_profile_);
  }
  // Keeps an unset variable (nullopt) apart from one set to empty text, a difference that the
  // start folder rules depend on.
  static std::optional<std::string> getenv_or_null(const char* n) {
    const char* v = std::getenv(n);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  // Null removes the variable. StartFolderRules also uses this to set up its rows.
  static void restore(const char* n, const std::optional<std::string>& v) {
    if (v) ::setenv(n, v->c_str(), 1);
    else ::unsetenv(n);
  }
  Reply pick(const std::string& name) { return call(shell::pick_save_path, "pick_save_path", {{"defaultName", name}}); }
  fs::path grants() const { return data_ / "save-grants"; }

  fs::path home_;
  std::optional<std::string> saved_home_, saved_profile_;
};

// Neither chosen path needs to exist: the command records the text of the choice and answers with
// a token. The token is the name, without ".txt", of the file under save-grants that holds the
// path.
TEST_F(PickSavePath, TokensNameGrantFilesHoldingTheChosenPath) {
  const std::string p1 = "/somewhere/报告.pdf", p2 = "/elsewhere/b c.txt";
  fw::headless::script_dialog_answers({p1, p2});
  const Reply a = pick("report.PDF"), b = pick("b");
  ASSERT_TRUE(a.ok && b.ok) << a.text << b.text;
  // Parsing strips the JSON quotes, leaving the bare token to build the file name from.
  const std::string ta = json::parse(a.text), tb = json::parse(b.text);
  EXPECT_NE(ta, tb);
  for (const auto& t : {ta, tb}) {
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_EQ(read_text(grants() / (ta + ".txt")), p1);  // no quotes, BOM or line end
  EXPECT_EQ(read_text(grants() / (tb + ".txt")), p2);
  // One file per pick and nothing else, so a temporary file left behind would show here.
  EXPECT_EQ(std::distance(fs::directory_iterator(grants()), fs::directory_iterator()), 2);
  struct stat st{};
  ASSERT_EQ(::stat(data_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PickSavePath, DialogSettingsFromTheName) {
  for (const auto& c : command_cases::kSaveDialogRows) {
    // Clears the previous row's record, so that exactly one dialog is shown and shown[0] belongs
    // to this row.
    fw::headless::reset_dialogs();
    EXPECT_EQ(pick(std::string(c.in)), ok_json("null")) << c.name;  // nothing scripted: cancelled
    const auto shown = fw::headless::shown_dialogs();
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].kind, fw::headless::DialogKind::Save);
    EXPECT_EQ(shown[0].title, "保存到") << c.name;
    EXPECT_EQ(shown[0].save.file_name, c.file_name) << c.name;
    EXPECT_EQ(shown[0].save.filter_name, c.filter_name) << c.name;
    EXPECT_EQ(shown[0].save.filter_pattern, c.pattern) << c.name;
    EXPECT_EQ(shown[0].save.default_extension, c.extension ? std::optional<std::string>(*c.extension) : std::nullopt)
        << c.name;
    EXPECT_TRUE(shown[0].has_owner) << c.name;
  }
  EXPECT_FALSE(fs::exists(data_)) << "a cancel never looks at the data folder";
}

TEST_F(PickSavePath, StartFolderRules) {
  const auto profile = make_dir("profile");
  make_dir("profile/Downloads");
  // USERPROFILE wins whenever it is set to valid UTF-8, even when empty: the "" row gives no start
  // folder although HOME has a Downloads. A value that is not UTF-8 counts as unset and HOME is
  // used. Without an existing Downloads folder the dialog gets no start folder.
  struct Case {
    const char* name;
    std::optional<std::string> userprofile, home;
    bool home_downloads;
    std::optional<std::string> start;
  } table[] = {
      {"home_downloads", std::nullopt, home_.string(), true, (home_ / "Downloads").string()},
      {"home_without_downloads", std::nullopt, home_.string(), false, std::nullopt},
      {"profile_first", profile.string(), home_.string(), true, (profile / "Downloads").string()},
      {"empty_profile_no_fallback", "", home_.string(), true, std::nullopt},
      {"profile_not_utf8_falls_back", "/x\xFF", home_.string(), true, (home_ / "Downloads").string()},
      {"neither", std::nullopt, std::nullopt, true, std::nullopt},
  };
  for (const auto& c : table) {
    // Rows share home_, so the folder left by the previous row is removed first; removing one that
    // is not there is no error.
    fs::remove_all(home_ / "Downloads");
    if (c.home_downloads) fs::create_directory(home_ / "Downloads");
    restore("USERPROFILE", c.userprofile);
    restore("HOME", c.home);
    fw::headless::reset_dialogs();
    EXPECT_EQ(pick("a.pdf"), ok_json("null")) << c.name;
    ASSERT_EQ(fw::headless::shown_dialogs().size(), 1u);
    EXPECT_EQ(fw::headless::shown_dialogs()[0].save.start_folder, c.start) << c.name;
  }
  // A Downloads that is a link to a folder counts (links are followed).
  fs::remove_all(home_ / "Downloads");
  fs::create_directory_symlink(profile / "Downloads", home_ / "Downloads");
  ::unsetenv("USERPROFILE");
  ::setenv("HOME", home_.c_str(), 1);
  fw::headless::reset_dialogs();
  EXPECT_EQ(pick("a.pdf"), ok_json("null"));
  // The start folder is the link's own path, not the folder it leads to.
  EXPECT_EQ(fw::headless::shown_dialogs()[0].save.start_folder, (home_ / "Downloads").string());
}

TEST_F(PickSavePath, NoMainWindowMeansNoOwner) {
  app_ = make_fake_app({.data_folder = data_, .main_window = false});
  EXPECT_EQ(pick("a.pdf"), ok_json("null"));
  EXPECT_FALSE(fw::headless::shown_dialogs()[0].has_owner);
}

// A dialog that could not be opened and one whose request was dropped have different prefixes.
// Failures after the choice, in the last two steps, carry no prefix.
TEST_F(PickSavePath, FailuresAndTheirTexts) {
  struct Case {
    HandOver mode;
    Reply want;
  } table[] = {
      {HandOver::LoopClosed, error("无法打开保存对话框：runtime error: the event loop has been closed")},
      {HandOver::PostFails, error("无法打开保存对话框：runtime error: failed to send message to the webview")},
      {HandOver::DroppedUnrun, error("保存对话框中断：receiving on a closed channel")},
  };
  for (const auto& c : table) {
    app_ = make_fake_app({.data_folder = data_, .hand_over = c.mode});
    EXPECT_EQ(pick("a.pdf"), c.want);
  }
  // The key is spelled defaultName; the snake_case form counts as missing.
  EXPECT_EQ(call(shell::pick_save_path, "pick_save_path", {{"default_name", "a"}}),
            error("invalid args `defaultName` for command `pick_save_path`: command pick_save_path missing required key defaultName"));

  // The data folder cannot be resolved: the framework's text, no prefix.
  app_ = make_fake_app({});
  // The dialog is answered before the data folder is needed, so the user's choice is made and then
  // lost to the error.
  fw::headless::script_dialog_answers({"/chosen"});
  EXPECT_EQ(pick("a.pdf"), error("unknown path"));

  // save-grants cannot be created: the OS text.
  fs::create_directories(data_);
  // A regular file under the folder's name makes its creation fail with EEXIST, which is error 17
  // on Linux.
  write_text(data_ / "save-grants", "a file in the way");
  app_ = make_fake_app({.data_folder = data_});
  fw::headless::script_dialog_answers({"/chosen"});
  EXPECT_EQ(pick("a.pdf"), error("File exists (os error 17)"));
}

}  // namespace
}  // namespace files_test
