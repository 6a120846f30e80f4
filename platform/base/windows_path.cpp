#include "platform/base/windows_path.h"

#include <algorithm>

#include "platform/base/path_rules.h"

namespace base::winpath {
namespace {

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool any_sep(char c) { return c == '\\' || c == '/'; }

bool is_drive(PrefixKind k) { return k == PrefixKind::Disk || k == PrefixKind::VerbatimDisk; }
bool is_verbatim(PrefixKind k) {
  return k == PrefixKind::Verbatim || k == PrefixKind::VerbatimUnc || k == PrefixKind::VerbatimDisk;
}

// Where the next component of `p` from `at` ends (a separator or the end).
size_t component_end(std::string_view p, size_t at, bool verbatim) {
  while (at < p.size() && !(p[at] == '\\' || (!verbatim && p[at] == '/'))) ++at;
  return at;
}

// The prefix of `p`, if any; its `text` is p's first prefix-length bytes.
std::optional<Component> parse_prefix(std::string_view p) {
  auto at = [&](size_t i) { return i < p.size() ? p[i] : '\0'; };
  Component c{.kind = ComponentKind::Prefix};
  auto done = [&](PrefixKind kind, size_t length, std::string key) {
    c.prefix = kind;
    c.text = std::string(p.substr(0, length));
    c.key = std::move(key);
    return c;
  };
  // server and share of a UNC form starting at `from`.
  auto unc = [&](PrefixKind kind, size_t from, bool verbatim) {
    const size_t server_end = component_end(p, from, verbatim);
    std::string key(p.substr(from, server_end - from));
    size_t end = server_end;
    if (server_end < p.size()) {
      end = component_end(p, server_end + 1, verbatim);
      key += '\\';
      key += p.substr(server_end + 1, end - server_end - 1);
    }
    return done(kind, end, std::move(key));
  };
  if (any_sep(at(0)) && any_sep(at(1))) {
    if (at(2) == '?' && at(3) == '\\' && at(0) == '\\' && at(1) == '\\') {
      if (p.substr(4, 4) == "UNC\\") return unc(PrefixKind::VerbatimUnc, 8, true);
      if (ascii_letter(at(4)) && at(5) == ':' && (at(6) == '\\' || p.size() == 6))
        return done(PrefixKind::VerbatimDisk, 6, std::string(1, upper(at(4))));
      const size_t end = component_end(p, 4, true);
      return done(PrefixKind::Verbatim, end, std::string(p.substr(4, end - 4)));
    }
    if (at(2) == '.' && any_sep(at(3))) {
      const size_t end = component_end(p, 4, false);
      return done(PrefixKind::DeviceNs, end, std::string(p.substr(4, end - 4)));
    }
    return unc(PrefixKind::Unc, 2, false);
  }
  if (ascii_letter(at(0)) && at(1) == ':') return done(PrefixKind::Disk, 2, std::string(1, upper(at(0))));
  return std::nullopt;
}

// A plain UNC prefix names a server and a share; without the share (or the
// server) "\\\\x" is just a rooted path.
bool unc_share_missing(const Component& prefix) {
  const size_t sep = prefix.key.find('\\');
  return sep == std::string::npos || sep == 0 || sep + 1 == prefix.key.size();
}

Component simple(ComponentKind kind, std::string_view text, size_t offset) {
  return Component{.kind = kind, .text = std::string(text), .key = std::string(text), .offset = offset};
}

}  // namespace

std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  const auto prefix = parse_prefix(path);
  const bool verbatim = prefix && is_verbatim(prefix->prefix);
  size_t i = prefix ? prefix->text.size() : 0;
  if (prefix) out.push_back(*prefix);
  const bool physical_root = i < path.size() && (path[i] == '\\' || (!verbatim && path[i] == '/'));
  if (physical_root || (prefix && !is_drive(prefix->prefix) && !verbatim)) {
    out.push_back(simple(ComponentKind::RootDir, physical_root ? path.substr(i, 1) : "\\", i));
  } else if (path.substr(i, 1) == "." && (i + 1 == path.size() || any_sep(path[i + 1]))) {
    out.push_back(simple(ComponentKind::CurDir, ".", i));  // a relative path's leading "."
    i += 1;
  }
  while (i < path.size()) {
    const size_t end = component_end(path, i, verbatim);
    const std::string_view name = path.substr(i, end - i);
    if (name == ".." ) out.push_back(simple(ComponentKind::ParentDir, name, i));
    else if (name == "." && verbatim) out.push_back(simple(ComponentKind::CurDir, name, i));
    else if (!name.empty() && name != ".") out.push_back(simple(ComponentKind::Normal, name, i));
    i = end + 1;
  }
  return out;
}

bool paths_equal(std::string_view a, std::string_view b) { return components(a) == components(b); }

bool path_starts_with(std::string_view path, std::string_view prefix) {
  const auto p = components(path);
  const auto q = components(prefix);
  if (q.empty() || q.size() > p.size()) return false;
  return std::equal(q.begin(), q.end(), p.begin());
}

std::string join(std::string_view base, std::string_view name) {
  const auto base_prefix = parse_prefix(base);
  if (parse_prefix(name)) return std::string(name);  // C:x, \\server\share, \\?\...
  if (base_prefix && is_verbatim(base_prefix->prefix) && !name.empty()) {
    // Below a verbatim path the components are rebuilt: no "/" and no "."
    // may reach the system unresolved.
    auto parts = components(base);
    for (auto& c : components(name)) {
      if (c.kind == ComponentKind::RootDir) {
        parts.resize(1);
        parts.push_back(std::move(c));
      } else if (c.kind == ComponentKind::ParentDir) {
        if (!parts.empty() && parts.back().kind == ComponentKind::Normal) parts.pop_back();
      } else if (c.kind != ComponentKind::CurDir) {
        parts.push_back(std::move(c));
      }
    }
    std::string out;
    bool need_sep = false;
    for (const auto& c : parts) {
      if (need_sep && c.kind != ComponentKind::RootDir) out += '\\';
      out += c.text;
      need_sep = c.kind == ComponentKind::RootDir ? false
                 : c.kind == ComponentKind::Prefix ? !is_drive(c.prefix) && !c.text.empty()
                                                   : true;
    }
    return out;
  }
  std::string out(base);
  if (!name.empty() && any_sep(name.front())) {
    out.resize(base_prefix ? base_prefix->text.size() : 0);  // a rooted name keeps only the drive
  } else {
    const bool bare_drive = base_prefix && is_drive(base_prefix->prefix) && base_prefix->text.size() == base.size();
    if (!base.empty() && !any_sep(base.back()) && !bare_drive) out += '\\';
  }
  out += name;
  return out;
}

std::optional<std::string> parent(std::string_view path) {
  const auto parts = components(path);
  if (parts.empty()) return std::nullopt;
  const Component& last = parts.back();
  if (last.kind == ComponentKind::Prefix || last.kind == ComponentKind::RootDir) return std::nullopt;
  // Trailing separators go, but never the root itself.
  size_t keep = 0;
  if (parts.size() >= 2) {
    const Component& before = parts[parts.size() - 2];
    keep = before.offset + before.text.size();
  }
  size_t end = last.offset;
  while (end > keep && any_sep(path[end - 1])) --end;
  return std::string(path.substr(0, end));
}

std::string join_child(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || !any_sep(out.back())) out += '\\';
  out += name;
  return out;
}

bool is_absolute(std::string_view path) {
  const auto prefix = parse_prefix(path);
  if (prefix && !is_drive(prefix->prefix) && !(prefix->prefix == PrefixKind::Unc && unc_share_missing(*prefix)))
    return true;
  const size_t i = prefix && is_drive(prefix->prefix) ? prefix->text.size() : 0;
  return i < path.size() && any_sep(path[i]);
}

const PathSyntax& syntax() {
  static constexpr PathSyntax kSyntax{
      .root_length = [](std::string_view path) -> size_t {
        auto prefix = parse_prefix(path);
        // "\\server" without a share is no UNC root: a root and a name.
        if (prefix && prefix->prefix == PrefixKind::Unc && unc_share_missing(*prefix)) prefix.reset();
        const size_t at = prefix ? prefix->text.size() : 0;
        const bool verbatim = prefix && is_verbatim(prefix->prefix);
        const bool root = at < path.size() && (path[at] == '\\' || (!verbatim && path[at] == '/'));
        return at + (root ? 1 : 0);
      },
      .is_separator = any_sep,
      .is_absolute = is_absolute,
      .separator = '\\',
  };
  return kSyntax;
}

}  // namespace base::winpath
