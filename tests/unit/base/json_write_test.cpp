#include "platform/base/json_write.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

TEST(JsonString, EscapesExactlyTheSpecialCharacters) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"/etc/x", R"("/etc/x")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"本机服务", "\"本机服务\""},
      {R"(\\?\C:\x)", R"("\\\\?\\C:\\x")"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::json_string(c.in), c.out) << c.in;
}

namespace {

// Byte by byte, as the rules above read.
std::string escaped_byte_by_byte(std::string_view in) {
  std::string out = "\"";
  for (const char c : in) {
    const auto u = static_cast<unsigned char>(c);
    const char* const short_forms = "\"\"\\\\\bb\ff\nn\rr\tt";
    const char* form = nullptr;
    for (const char* s = short_forms; *s; s += 2)
      if (*s == c) form = s + 1;
    if (form) {
      out += '\\';
      out += *form;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

// Texts are scanned in blocks of bytes: every special byte at every place
// of texts around a block's length, alone and in pairs, and next to bytes
// that are close to special ones.
TEST(JsonString, EveryPlaceInAndAcrossBlocksIsEscapedAlike) {
  const std::string specials = std::string("\"\\\b\f\n\r\t\x0b\x1f", 9) + std::string(1, '\0');
  const std::string neighbours = " !#[]\x7f\x80\xff\xe4";
  for (size_t length = 1; length <= 49; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (const char special : specials) {
        std::string text(length, 'a');
        for (size_t i = 0; i < length; ++i) text[i] = neighbours[(i * 7 + length) % neighbours.size()];
        text[at] = special;
        EXPECT_EQ(base::json_string(text), escaped_byte_by_byte(text)) << length << " " << at;
        text[length - 1 - (at * 5) % length] = '\x01';
        std::string appended = "[1,";
        base::append_json_string(appended, text);
        EXPECT_EQ(appended, "[1," + escaped_byte_by_byte(text)) << length << " " << at;
      }
    }
  }
}
