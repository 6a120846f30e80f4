// The path rules of the system the program is built for, as text (the path's
// bytes on POSIX, UTF-8 on Windows): base::posixpath on POSIX, base::winpath
// on Windows (drive letters without case, verbatim \\?\ prefixes, UNC). The
// one place where the grant check, listing, writing and the framework's path
// commands learn how paths are split, compared and joined. No OS calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// How paths are written on one system, for the text operations that split
// and rebuild them (the framework's path commands): where the root ends,
// which characters separate, what one writes between names.
struct PathSyntax {
  // Bytes of the prefix and root at the start ("/", "C:\", "\\?\C:\",
  // "\\server\share\", "C:"); 0 for a relative path.
  size_t (*root_length)(std::string_view path);
  bool (*is_separator)(char c);
  bool (*is_absolute)(std::string_view path);
  char separator;
};

}  // namespace base

namespace base::posixpath {
const PathSyntax& syntax();
}
namespace base::winpath {
const PathSyntax& syntax();
}

namespace base::path_rules {

// The syntax of this system: base::posixpath::syntax() or
// base::winpath::syntax().
const PathSyntax& syntax();

// The separator this system writes between a folder and a child.
extern const char kSeparator;

// Component-wise equality and prefix test (see posix_path.h / windows_path.h).
bool paths_equal(std::string_view a, std::string_view b);
bool path_starts_with(std::string_view path, std::string_view prefix);

// `folder` joined with a child name by one separator (none added after a
// trailing one, so a root gives root + name).
std::string join_child(std::string_view folder, std::string_view name);

// The path without its last name; nullopt when there is none.
std::optional<std::string> parent(std::string_view path);

bool is_absolute(std::string_view path);

}  // namespace base::path_rules
