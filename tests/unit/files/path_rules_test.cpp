// The path rules of the grant check, listing and writing, in both forms:
// "/" components (Linux) and the Windows rules (drive letters without case,
// verbatim prefixes, UNC). Both are portable code, so both tables run here;
// the rules the build picked must be the Linux ones on this host.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base/path_rules.h"
#include "platform/base/posix_path.h"
#include "platform/base/windows_path.h"

namespace {

namespace pp = base::posixpath;
namespace wp = base::winpath;

enum class Form { Posix, Windows };

bool equal(Form f, std::string_view a, std::string_view b) {
  return f == Form::Posix ? pp::paths_equal(a, b) : wp::paths_equal(a, b);
}
bool starts(Form f, std::string_view a, std::string_view b) {
  return f == Form::Posix ? pp::path_starts_with(a, b) : wp::path_starts_with(a, b);
}

TEST(PathRules, EqualityAndGrantPrefix) {
  struct Case {
    Form form;
    const char* path;
    const char* grant;
    bool equal;
    bool inside;
  } table[] = {
      {Form::Posix, "/cases/a", "/cases", false, true},
      {Form::Posix, "/cases//a/", "/cases/a", true, true},
      {Form::Posix, "/cases2", "/cases", false, false},
      {Form::Posix, "/Cases", "/cases", false, false},  // byte-wise names
      {Form::Posix, "cases/a", "/cases", false, false},  // relative never starts with absolute
      {Form::Posix, "/anything", "/", false, true},       // the root grants everything
      {Form::Posix, "/anything", "", false, false},       // an empty entry grants nothing
      {Form::Windows, R"(\\?\C:\Cases\a\b.txt)", R"(\\?\C:\Cases)", false, true},
      {Form::Windows, R"(\\?\c:\Cases)", R"(\\?\C:\Cases\)", true, true},      // drive letter without case
      {Form::Windows, R"(\\?\C:\cases)", R"(\\?\C:\Cases)", false, false},     // names with case
      {Form::Windows, R"(\\?\C:\Cases2)", R"(\\?\C:\Cases)", false, false},
      {Form::Windows, R"(\\?\C:\Cases\a)", R"(C:\Cases)", false, false},       // other prefix kind
      {Form::Windows, R"(\\?\C:\Windows)", R"(\\?\C:\)", false, true},         // a drive-root grant
      {Form::Windows, R"(\\?\D:\Cases)", R"(\\?\C:\Cases)", false, false},
      {Form::Windows, R"(\\?\UNC\srv\share\Cases\x)", R"(\\?\UNC\srv\share\Cases)", false, true},
      {Form::Windows, R"(\\?\UNC\srv\share2\Cases)", R"(\\?\UNC\srv\share)", false, false},
      {Form::Windows, R"(\\?\C:\Cases\\a\)", R"(\\?\C:\Cases\a)", true, true},  // doubled and trailing
      {Form::Windows, R"(\\?\C:\Cases\a)", "", false, false},
  };
  for (const auto& c : table) {
    EXPECT_EQ(equal(c.form, c.path, c.grant), c.equal) << c.path << " = " << c.grant;
    EXPECT_EQ(starts(c.form, c.path, c.grant), c.inside) << c.path << " in " << c.grant;
  }
}

TEST(PathRules, JoinParentAndAbsolute) {
  struct Case {
    Form form;
    const char* folder;
    const char* child;  // folder joined with "name"
    std::optional<std::string> parent;
    bool absolute;
  } table[] = {
      {Form::Posix, "/cases", "/cases/name", "/", true},
      {Form::Posix, "/", "/name", std::nullopt, true},
      {Form::Posix, "/a/b//", "/a/b//name", "/a", true},
      {Form::Posix, "a", "a/name", std::nullopt, false},
      {Form::Posix, "a/b", "a/b/name", "a", false},
      {Form::Windows, R"(\\?\C:\Cases)", R"(\\?\C:\Cases\name)", R"(\\?\C:\)", true},
      {Form::Windows, R"(\\?\C:\)", R"(\\?\C:\name)", std::nullopt, true},
      {Form::Windows, R"(\\?\UNC\srv\share\x)", R"(\\?\UNC\srv\share\x\name)", R"(\\?\UNC\srv\share\)", true},
      {Form::Windows, R"(C:\x)", R"(C:\x\name)", R"(C:\)", true},
      {Form::Windows, "C:x", R"(C:x\name)", "C:", false},
      {Form::Windows, R"(\x)", R"(\x\name)", R"(\)", true},  // rooted, on the current drive
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.folder);
    if (c.form == Form::Posix) {
      EXPECT_EQ(pp::join_child(c.folder, "name"), c.child);
      EXPECT_EQ(pp::parent(c.folder), c.parent);
      EXPECT_EQ(pp::is_absolute(c.folder), c.absolute);
    } else {
      EXPECT_EQ(wp::join_child(c.folder, "name"), c.child);
      EXPECT_EQ(wp::parent(c.folder), c.parent);
      EXPECT_EQ(wp::is_absolute(c.folder), c.absolute);
    }
  }
}

TEST(PathRules, TheBuildPicksThisHostsRules) {
  EXPECT_EQ(base::path_rules::kSeparator, '/');
  EXPECT_TRUE(base::path_rules::path_starts_with("/cases/a", "/cases"));
  EXPECT_FALSE(base::path_rules::paths_equal(R"(\\?\c:\Cases)", R"(\\?\C:\Cases)"));  // no Windows rules here
  EXPECT_EQ(base::path_rules::join_child("/", "a"), "/a");
}

}  // namespace
