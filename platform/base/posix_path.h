// POSIX paths as text, on any host: "/" separates, a leading "/" is the
// root, every other component is a name compared byte for byte. No OS calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::posixpath {

// The root (when absolute) as "/", then each name; doubled and trailing
// separators make no component.
std::vector<std::string_view> components(std::string_view path);

// Same components in the same order.
bool paths_equal(std::string_view a, std::string_view b);

// The components of `prefix` equal the leading components of `path`. An
// empty `prefix` starts nothing.
bool path_starts_with(std::string_view path, std::string_view prefix);

// `folder` joined with a child name by one "/" (none added after a trailing
// "/", so the root gives "/name").
std::string join_child(std::string_view folder, std::string_view name);

// The path without its last name (trailing separators ignored); nullopt for
// the root, an empty path or a single relative name.
std::optional<std::string> parent(std::string_view path);

bool is_absolute(std::string_view path);

}  // namespace base::posixpath
