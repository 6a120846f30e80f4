// no OS calls here
#include "platform/base/json_nesting.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace base {
namespace {

// The scan's state between bytes.
struct Scan {
  size_t depth = 0;
  bool in_string = false;
};

// Steps over the byte at `p` (and an escaped byte after it); answers the next
// position, or nullptr when the byte is a '[' or '{' that opens a level past
// `limit`.
inline const char* step(Scan& s, const char* p, const char* end, size_t limit) {
  const char c = *p++;
  if (s.in_string) {
    if (c == '\\' && p < end) ++p;  // the escaped byte cannot end the string
    else if (c == '"') s.in_string = false;
    return p;
  }
  switch (c) {
    case '"': s.in_string = true; break;
    case '[':
    case '{':
      if (++s.depth > limit) return nullptr;
      break;
    case ']':
    case '}':
      if (s.depth > 0) --s.depth;  // an unmatched one is the reader's error
      break;
    default: break;
  }
  return p;
}

#if defined(__SSE2__)
// 64 bytes at a time, as bit masks (bit i for byte i): quotes, backslashes,
// openers and closers. Clearing bit 5 folds '{' onto '[' and '}' onto ']'.
// Every x86-64 processor has SSE2.
constexpr ptrdiff_t kBlock = 64;

struct Marks {
  uint64_t quote = 0, backslash = 0, open = 0, close = 0;
};

// The four compares of 16 bytes.
struct Compares {
  __m128i quote, backslash, open, close;
  explicit Compares(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i folded = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(~0x20)));
    quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    open = _mm_cmpeq_epi8(folded, _mm_set1_epi8('['));
    close = _mm_cmpeq_epi8(folded, _mm_set1_epi8(']'));
  }
  __m128i any() const { return _mm_or_si128(_mm_or_si128(quote, backslash), _mm_or_si128(open, close)); }
};

uint64_t bits(__m128i eq, int chunk) { return uint64_t(uint32_t(_mm_movemask_epi8(eq))) << (16 * chunk); }

// The marks of the 64 bytes at `p`; false (and nothing set) when there are
// none, which one mask tells (the compares are made again only then).
bool marks_of(const char* p, Marks& m) {
  __m128i any = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) any = _mm_or_si128(any, Compares(p + 16 * i).any());
  if (_mm_movemask_epi8(any) == 0) return false;
  for (int i = 0; i < 4; ++i) {
    const Compares c(p + 16 * i);
    m.quote |= bits(c.quote, i);
    m.backslash |= bits(c.backslash, i);
    m.open |= bits(c.open, i);
    m.close |= bits(c.close, i);
  }
  return true;
}

// Bit i of the result: the XOR of bits 0..i of x.
uint64_t prefix_xor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Takes a whole block in one step when it holds no backslash (so every
// quote opens or closes a string) and its brackets can neither pass the
// limit nor close below zero; false leaves the block to the byte steps.
bool take_block(Scan& s, const char* p, size_t limit) {
  Marks m;
  if (!marks_of(p, m)) return true;  // nothing but plain text
  if (m.backslash != 0) return false;
  // Bit i: inside a string after byte i. A bracket there is text.
  const uint64_t inside = prefix_xor(m.quote) ^ (s.in_string ? ~uint64_t{0} : 0);
  const auto opens = static_cast<size_t>(std::popcount(m.open & ~inside));
  const auto closes = static_cast<size_t>(std::popcount(m.close & ~inside));
  if (closes > s.depth || s.depth + opens > limit) return false;
  s.depth = s.depth + opens - closes;
  s.in_string = (inside >> 63) != 0;
  return true;
}
#endif

}  // namespace

std::optional<size_t> json_nesting_overflow(std::string_view text, size_t limit) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  Scan s;
#if defined(__SSE2__)
  while (end - p >= kBlock) {
    if (take_block(s, p, limit)) {
      p += kBlock;
      continue;
    }
    for (const char* block_end = p + kBlock; p < block_end;) {
      const char* next = step(s, p, end, limit);
      if (!next) return static_cast<size_t>(p - begin);
      p = next;
    }
  }
#endif
  while (p < end) {
    const char* next = step(s, p, end, limit);
    if (!next) return static_cast<size_t>(p - begin);
    p = next;
  }
  return std::nullopt;
}

}  // namespace base
