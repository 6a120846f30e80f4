// Windows-style paths as text (UTF-8), on any host: their components, the
// component-wise equality and prefix test, and the joining rules of
// extended-length (\\?\) paths. No OS calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::winpath {

enum class PrefixKind {
  Verbatim,     // \\?\name
  VerbatimUnc,  // \\?\UNC\server\share
  VerbatimDisk, // \\?\C:
  DeviceNs,     // \\.\name
  Unc,          // \\server\share
  Disk,         // C:
};

enum class ComponentKind { Prefix, RootDir, CurDir, ParentDir, Normal };

struct Component {
  ComponentKind kind = ComponentKind::Normal;
  PrefixKind prefix = PrefixKind::Disk;  // only for ComponentKind::Prefix
  std::string text;  // as written; for a prefix its whole text
  // What equality compares: the text, except that the drive kinds hold the
  // drive letter upper-cased (letters compare without case, everything else
  // with case) and the UNC kinds hold "server\share".
  std::string key;
  size_t offset = 0;  // where the component starts in the path
  friend bool operator==(const Component& a, const Component& b) {
    return a.kind == b.kind && a.prefix == b.prefix && a.key == b.key;
  }
};

// The components of `path`: the prefix (if any), the root (if any), then one
// per name. Doubled and trailing separators make no component. In a
// verbatim path only "\" separates and "." and ".." are kept as written
// kinds; elsewhere "/" separates too and "." is dropped after the start.
std::vector<Component> components(std::string_view path);

// Same components in the same order.
bool paths_equal(std::string_view a, std::string_view b);

// The components of `prefix` equal the leading components of `path`. An
// empty `prefix` starts nothing.
bool path_starts_with(std::string_view path, std::string_view prefix);

// `base` joined with `name` the way an extended-length path is extended: a
// name with a drive prefix or an absolute name replaces `base`; below a
// verbatim `base`, "." is dropped and ".." removes the name before it;
// otherwise one "\" is put between (none after a separator or a bare "C:").
std::string join(std::string_view base, std::string_view name);

// The path without its last name; nullopt when it ends in a prefix or root
// (or is empty).
std::optional<std::string> parent(std::string_view path);

// `folder` joined with a child name by one "\" (none added after a trailing
// separator, so a drive root \\?\C:\ gives \\?\C:\name).
std::string join_child(std::string_view folder, std::string_view name);

// True for a rooted path: a verbatim, device or UNC path, a drive letter
// followed by a root (C:\x), or a root alone (\x, on the current drive).
// "C:x" and "x" are relative.
bool is_absolute(std::string_view path);

}  // namespace base::winpath
