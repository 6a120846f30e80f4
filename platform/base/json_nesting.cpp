// no OS calls here
#include "platform/base/json_nesting.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace base {
namespace {

// Whether any of the bytes at `p` (kStride of them) is one the scan must
// look at: '"', '\\', '[', ']', '{' or '}'. Clearing bit 5 folds the braces
// onto the brackets (and '|' onto '\\', a harmless extra stop). Every x86-64
// processor has SSE2, 16 bytes per compare; elsewhere eight bytes per word.
#if defined(__SSE2__)
constexpr ptrdiff_t kStride = 16;

bool has_mark(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i folded = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(~0x20)));
  const __m128i marks =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('[')), _mm_cmpeq_epi8(folded, _mm_set1_epi8('\\'))),
                   _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8(']')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
  return _mm_movemask_epi8(marks) != 0;
}
#else
constexpr ptrdiff_t kStride = 8;
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHigh = 0x8080808080808080u;

// Nonzero when some byte of `w` is zero (may also flag a byte above a zero
// one, which only sends that word down the slow path).
constexpr uint64_t has_zero(uint64_t w) { return (w - kOnes) & ~w & kHigh; }

bool has_mark(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  const uint64_t folded = w & ~(0x20 * kOnes);
  return has_zero(folded ^ ('[' * kOnes)) | has_zero(folded ^ ('\\' * kOnes)) | has_zero(folded ^ (']' * kOnes)) |
         has_zero(w ^ ('"' * kOnes));
}
#endif

}  // namespace

std::optional<size_t> json_nesting_overflow(std::string_view text, size_t limit) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  size_t depth = 0;
  bool in_string = false;
  while (p < end) {
    if (end - p >= kStride && !has_mark(p)) {
      p += kStride;
      continue;
    }
    const char c = *p++;
    if (in_string) {
      if (c == '\\' && p < end) ++p;  // the escaped byte cannot end the string
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return static_cast<size_t>(p - 1 - begin);
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;  // an unmatched one is the reader's error
        break;
      default: break;
    }
  }
  return std::nullopt;
}

}  // namespace base
