// no OS calls here
#include "platform/base/json_write.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace base {
namespace {

// How many bytes longer than itself a byte's escape is: `"`, `\\` and the
// control characters with a short form take two bytes, the other control
// characters six (\u00xx).
struct ExtraLength {
  std::array<uint8_t, 256> of{};
  constexpr ExtraLength() {
    for (int u = 0; u < 0x20; ++u) of[u] = 5;
    for (const char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) of[static_cast<unsigned char>(c)] = 1;
  }
};
constexpr ExtraLength kExtraLength;

// Blocks of bytes are tested at once: bit i of escape_mask(p) is set when
// byte i of the block at `p` needs an escape (below 0x20, `"` or `\\`).
#if defined(__SSE2__) || defined(_M_X64)
constexpr int kBlock = 16;
unsigned escape_mask(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i below = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(below, _mm_or_si128(quote, backslash))));
}
#else
constexpr int kBlock = 8;
unsigned escape_mask(const char* p) {
  unsigned m = 0;
  for (int b = 0; b < kBlock; ++b) m |= unsigned{kExtraLength.of[static_cast<unsigned char>(p[b])] != 0} << b;
  return m;
}
#endif

char* put_char(char* out, unsigned char u) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto two = [&](char c) {
    out[0] = '\\';
    out[1] = c;
    return out + 2;
  };
  switch (u) {
    case '"': return two('"');
    case '\\': return two('\\');
    case '\b': return two('b');
    case '\f': return two('f');
    case '\n': return two('n');
    case '\r': return two('r');
    case '\t': return two('t');
    default:
      if (u >= 0x20) {
        *out = static_cast<char>(u);
        return out + 1;
      }
      std::memcpy(out, "\\u00", 4);
      out[4] = kHex[u >> 4];
      out[5] = kHex[u & 0xF];
      return out + 6;
  }
}

// The length of `text` escaped, without the quotes.
size_t json_string_chars_length(std::string_view text) {
  size_t length = text.size();
  const char* p = text.data();
  const char* const end = p + text.size();
  for (; end - p >= kBlock; p += kBlock)
    for (unsigned m = escape_mask(p); m != 0; m &= m - 1)
      length += kExtraLength.of[static_cast<unsigned char>(p[std::countr_zero(m)])];
  for (; p < end; ++p) length += kExtraLength.of[static_cast<unsigned char>(*p)];
  return length;
}

// Writes `text` escaped at `out` (room of exactly that length); answers the
// end.
char* write_json_string_chars(char* out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  for (; end - p >= kBlock; p += kBlock) {
    unsigned m = escape_mask(p);
    if (m == 0) {
      std::memcpy(out, p, kBlock);
      out += kBlock;
      continue;
    }
    int from = 0;
    for (; m != 0; m &= m - 1) {
      const int at = std::countr_zero(m);
      std::memcpy(out, p + from, static_cast<size_t>(at - from));
      out = put_char(out + (at - from), static_cast<unsigned char>(p[at]));
      from = at + 1;
    }
    std::memcpy(out, p + from, static_cast<size_t>(kBlock - from));
    out += kBlock - from;
  }
  for (; p < end; ++p) out = put_char(out, static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  const size_t old = out.size();
  out.resize(old + json_string_chars_length(text) + 2);
  char* p = out.data() + old;
  *p++ = '"';
  p = write_json_string_chars(p, text);
  *p = '"';
}

void append_json_string_chars(std::string& out, std::string_view text) {
  const size_t old = out.size();
  out.resize(old + json_string_chars_length(text));
  write_json_string_chars(out.data() + old, text);
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace base
