// The path rules of the system the program is built for, as text (the path's
// bytes on POSIX, UTF-8 on Windows): base::posixpath on POSIX, base::winpath
// on Windows (drive letters without case, verbatim \\?\ prefixes, UNC). The
// one place where the grant check, listing, writing and the framework's path
// commands learn how paths are split, compared and joined. No OS calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base::path_rules {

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
