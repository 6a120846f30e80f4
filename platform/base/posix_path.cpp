#include "platform/base/posix_path.h"

#include <algorithm>

#include "platform/base/path_rules.h"

namespace base::posixpath {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') out.push_back(path.substr(0, 1));
  size_t i = 0;
  while (i < path.size()) {
    const size_t next = path.find('/', i);
    const size_t end = next == std::string_view::npos ? path.size() : next;
    if (end > i) out.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

bool paths_equal(std::string_view a, std::string_view b) { return components(a) == components(b); }

bool path_starts_with(std::string_view path, std::string_view prefix) {
  const auto p = components(path);
  const auto q = components(prefix);
  // An empty entry would otherwise be a leading part of every path.
  if (q.empty() || q.size() > p.size()) return false;
  return std::equal(q.begin(), q.end(), p.begin());
}

std::string join_child(std::string_view folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out += folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::optional<std::string> parent(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;  // empty, or the root
  const size_t sep = path.rfind('/', end - 1);
  if (sep == std::string_view::npos) return std::nullopt;
  size_t keep = sep;
  while (keep > 0 && path[keep - 1] == '/') --keep;
  return keep == 0 ? std::string("/") : std::string(path.substr(0, keep));
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

const PathSyntax& syntax() {
  static constexpr PathSyntax kSyntax{
      .root_length = [](std::string_view path) -> size_t { return is_absolute(path) ? 1 : 0; },
      .is_separator = [](char c) { return c == '/'; },
      .is_absolute = is_absolute,
      .separator = '/',
  };
  return kSyntax;
}

}  // namespace base::posixpath
