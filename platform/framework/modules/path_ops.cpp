// no OS calls here
#include "platform/framework/modules/path_ops.h"

#include <vector>

namespace fw::modules {
namespace {

// The segments of `path` (which holds no root) with "." and empty ones
// dropped and ".." applied; ".." that would climb above the start stays
// only when `keep_above`. Joined by the system's separator.
std::string normalized_segments(std::string_view path, bool keep_above, const base::PathSyntax& syntax) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !syntax.is_separator(path[end])) ++end;
    const std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (keep_above) {
        out.push_back(segment);
      }
      continue;
    }
    out.push_back(segment);
  }
  std::string joined;
  for (const auto& segment : out) {
    if (!joined.empty()) joined += syntax.separator;
    joined += segment;
  }
  return joined;
}

// The root of `path` (prefix and root separator) with its separators
// written as the system writes them.
std::string root_of(std::string_view path, const base::PathSyntax& syntax) {
  std::string root(path.substr(0, syntax.root_length(path)));
  for (char& c : root)
    if (syntax.is_separator(c)) c = syntax.separator;
  return root;
}

// The bounds [begin, end) of the last segment, trailing separators ignored;
// begin == end when there is none. The root is never part of it.
std::pair<size_t, size_t> last_segment(std::string_view path, const base::PathSyntax& syntax) {
  const size_t root = syntax.root_length(path);
  size_t end = path.size();
  while (end > root && syntax.is_separator(path[end - 1])) --end;
  size_t begin = end;
  while (begin > root && !syntax.is_separator(path[begin - 1])) --begin;
  return {begin, end};
}

}  // namespace

std::string normalize_path(std::string_view path, const base::PathSyntax& syntax) {
  if (path.empty()) return ".";
  const std::string root = root_of(path, syntax);
  const bool absolute = syntax.is_absolute(path);
  const bool trailing = syntax.is_separator(path.back());
  std::string out = normalized_segments(path.substr(root.size()), !absolute, syntax);
  if (out.empty()) {
    if (!root.empty()) return root;
    return trailing ? std::string(".") + syntax.separator : ".";
  }
  if (trailing) out += syntax.separator;
  return root + out;
}

std::string join_paths(std::span<const std::string> parts, const base::PathSyntax& syntax) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += syntax.separator;
    joined += part;
  }
  return joined.empty() ? "." : normalize_path(joined, syntax);
}

std::string resolve_paths(std::span<const std::string> parts, std::string_view cwd, const base::PathSyntax& syntax) {
  std::string resolved;
  bool absolute = false;
  size_t i = parts.size() + 1;
  for (; i-- > 0 && !absolute;) {
    const std::string_view part = i > 0 ? std::string_view(parts[i - 1]) : cwd;
    if (part.empty()) continue;
    // One separator between parts, whatever ends the part ("\\\\" + "."
    // would read as a device path on Windows).
    size_t keep = part.size();
    while (keep > 0 && syntax.is_separator(part[keep - 1])) --keep;
    resolved = std::string(part.substr(0, keep)) + syntax.separator + resolved;
    absolute = syntax.is_absolute(part);
  }
  // A root without a drive (Windows "\x") is on the drive of the parts
  // before it, or of the current folder.
  const size_t root_size = syntax.root_length(resolved);
  if (root_size == 1 && syntax.separator != '/') {
    for (++i; i-- > 0;) {
      const std::string_view part = i > 0 ? std::string_view(parts[i - 1]) : cwd;
      const size_t part_root = syntax.root_length(part);
      if (part_root > 1 || (part_root == 1 && !syntax.is_separator(part[0]))) {
        size_t device = part_root;
        while (device > 0 && syntax.is_separator(part[device - 1])) --device;
        resolved = std::string(part.substr(0, device)) + resolved;
        break;
      }
    }
  }
  const std::string root = root_of(resolved, syntax);
  std::string out = normalized_segments(std::string_view(resolved).substr(root.size()), !absolute, syntax);
  if (!root.empty()) return root + out;
  return out.empty() ? "." : out;
}

std::string path_dirname(std::string_view path, const base::PathSyntax& syntax) {
  if (path.empty()) return ".";
  const size_t root = syntax.root_length(path);
  // The separator before the last segment, trailing ones skipped; the
  // folder keeps its own separators as written.
  size_t end = std::string_view::npos;
  bool in_trailing_separators = true;
  for (size_t i = path.size(); i-- > std::max<size_t>(root, 1);) {
    if (!syntax.is_separator(path[i])) {
      in_trailing_separators = false;
    } else if (!in_trailing_separators) {
      end = i;
      break;
    }
  }
  if (end == std::string_view::npos) return root ? std::string(path.substr(0, root)) : ".";
  if (syntax.separator == '/' && root == 1 && end == 1) return "//";  // POSIX keeps "//" of "//a"
  return std::string(path.substr(0, end));
}

std::string path_basename(std::string_view path, std::string_view ext, const base::PathSyntax& syntax) {
  const auto [begin, end] = last_segment(path, syntax);
  std::string_view base = path.substr(begin, end - begin);
  if (!ext.empty() && base.size() > ext.size() && base.substr(base.size() - ext.size()) == ext)
    base.remove_suffix(ext.size());
  return std::string(base);
}

std::string path_extname(std::string_view path, const base::PathSyntax& syntax) {
  const auto [begin, end] = last_segment(path, syntax);
  const std::string_view base = path.substr(begin, end - begin);
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  if (base == "..") return "";
  return std::string(base.substr(dot));
}

bool path_is_absolute(std::string_view path, const base::PathSyntax& syntax) { return syntax.is_absolute(path); }

}  // namespace fw::modules
