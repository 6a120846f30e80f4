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

// The text goes by in blocks of 64 bytes, each seen as bit masks (bit i for
// byte i) of the only bytes that can change the scan: quotes, backslashes,
// openers and closers.
constexpr size_t kBlock = 64;

struct Marks {
  uint64_t quote = 0, backslash = 0, open = 0, close = 0;
  uint64_t all() const { return quote | backslash | open | close; }
};

#if defined(__SSE2__)
// Every x86-64 processor has SSE2: 16 bytes per compare. Clearing bit 5
// folds '{' onto '[' and '}' onto ']'.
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

// The marks of the 64 bytes at `p`. A block without any (the inside of a
// long string or number run) costs one mask; the compares are made again
// only for a block that has some.
Marks marks_of(const char* p) {
  __m128i any = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) any = _mm_or_si128(any, Compares(p + 16 * i).any());
  Marks m;
  if (_mm_movemask_epi8(any) == 0) return m;
  for (int i = 0; i < 4; ++i) {
    const Compares c(p + 16 * i);
    m.quote |= bits(c.quote, i);
    m.backslash |= bits(c.backslash, i);
    m.open |= bits(c.open, i);
    m.close |= bits(c.close, i);
  }
  return m;
}
#else
Marks marks_of(const char* p) {
  Marks m;
  for (size_t i = 0; i < kBlock; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    switch (p[i]) {
      case '"': m.quote |= bit; break;
      case '\\': m.backslash |= bit; break;
      case '[':
      case '{': m.open |= bit; break;
      case ']':
      case '}': m.close |= bit; break;
      default: break;
    }
  }
  return m;
}
#endif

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

// The scan's state between blocks.
struct Scan {
  size_t depth = 0;
  bool in_string = false;
  bool escaped = false;  // the next byte is escaped (a backslash ended the last block)
};

constexpr size_t kNone = ~size_t{0};

// Takes one block: answers the place in it of the '[' or '{' that opens a
// level past `limit`, or kNone.
size_t take_block(Scan& s, Marks m, size_t limit) {
  if (s.escaped) {  // the first byte is escaped: plain text
    s.escaped = false;
    m.quote &= ~uint64_t{1};
    m.backslash &= ~uint64_t{1};
    m.open &= ~uint64_t{1};
    m.close &= ~uint64_t{1};
  }
  if (m.all() == 0) return kNone;
  // Without a backslash every quote opens or closes a string, so the
  // strings are known at once; the brackets then count in one step when they
  // can neither pass the limit nor close below zero.
  if (m.backslash == 0) {
    const uint64_t inside = prefix_xor(m.quote) ^ (s.in_string ? ~uint64_t{0} : 0);  // bit i: in a string after byte i
    const auto opens = static_cast<size_t>(std::popcount(m.open & ~inside));
    const auto closes = static_cast<size_t>(std::popcount(m.close & ~inside));
    if (closes <= s.depth && s.depth + opens <= limit) {
      s.depth = s.depth + opens - closes;
      s.in_string = (inside >> 63) != 0;
      return kNone;
    }
  }
  // Otherwise mark by mark, in order; the bytes between cannot change anything.
  for (uint64_t todo = m.all(); todo != 0; todo &= todo - 1) {
    const int i = std::countr_zero(todo);
    const uint64_t bit = uint64_t{1} << i;
    if (s.in_string) {
      if (m.backslash & bit) {
        if (i == kBlock - 1) s.escaped = true;
        else todo &= ~(bit << 1);  // the escaped byte cannot end the string
      } else if (m.quote & bit) {
        s.in_string = false;
      }
    } else if (m.quote & bit) {
      s.in_string = true;
    } else if (m.open & bit) {
      if (++s.depth > limit) return static_cast<size_t>(i);
    } else if ((m.close & bit) && s.depth > 0) {
      --s.depth;  // an unmatched one is the reader's error
    }
  }
  return kNone;
}

}  // namespace

std::optional<size_t> json_nesting_overflow(std::string_view text, size_t limit) {
  Scan s;
  size_t at = 0;
  for (; text.size() - at >= kBlock; at += kBlock)
    if (const size_t i = take_block(s, marks_of(text.data() + at), limit); i != kNone) return at + i;
  if (at < text.size()) {
    // The last bytes, in a block padded with bytes that are no marks.
    char last[kBlock];
    std::memset(last, 'a', sizeof last);
    std::memcpy(last, text.data() + at, text.size() - at);
    if (const size_t i = take_block(s, marks_of(last), limit); i != kNone) return at + i;
  }
  return std::nullopt;
}

}  // namespace base
