// no OS calls here
#include "platform/base/json_write.h"

namespace base {
namespace {

// True for the bytes that need an escape: '"', '\\' and control characters.
constexpr bool needs_escape(unsigned char u) { return u < 0x20 || u == '"' || u == '\\'; }

void append_escape(std::string& out, unsigned char u) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (u) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default:
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  append_json_string_chars(out, text);
  out += '"';
}

void append_json_string_chars(std::string& out, std::string_view text) {
  // Plain runs are appended whole; only the bytes that need it are escaped.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (!needs_escape(u)) continue;
    out.append(text.data() + run, i - run);
    append_escape(out, u);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace base
