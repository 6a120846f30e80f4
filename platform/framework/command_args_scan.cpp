// no OS calls here
// The quick scanner for page-call arguments: one pass over the top-level
// object to the member asked for, skipping the members before it, and a
// tight loop for a byte array of plain decimals. It accepts only what the
// full JSON reader (command_args.cpp) accepts with the same value, and
// answers nothing for every other text, so that reader still owns each
// refusal. Like that reader it keeps the last member with the key: after
// the member it reads on to the end of the top-level object, and a later
// member with the key replaces the value; what follows the object is not
// read.
//
// Every read relies on the NUL that ends a std::string: each step looks at
// one byte and stops at any byte it does not expect, so the scan never
// passes the terminating NUL (nor a NUL inside the text).
#include <bit>
#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/framework/command_args_internal.h"

namespace fw::args_internal {
namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Bytes that stand for themselves inside a JSON string: printable ASCII
// except the quote and the backslash.
struct PlainTable {
  bool plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainTable kPlain;

bool is_plain(char c) { return kPlain.plain[static_cast<unsigned char>(c)]; }

bool in_range(char c, unsigned lo, unsigned hi) {
  const auto b = static_cast<unsigned char>(c);
  return b >= lo && b <= hi;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `s`
// (no overlong forms, no surrogates, nothing past U+10FFFF); 0 if none.
size_t utf8_length(const char* s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead >= 0xC2 && lead <= 0xDF) return in_range(s[1], 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return in_range(s[1], lo, hi) && in_range(s[2], 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return in_range(s[1], lo, hi) && in_range(s[2], 0x80, 0xBF) && in_range(s[3], 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// The code unit of the four hex digits at `s`; -1 if they are not four.
int code_unit(const char* s) {
  int unit = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = s[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A forward reader over one NUL-terminated JSON text. Each step answers
// false at the first byte that is not valid JSON in its place.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool open_object();
  bool read_string(std::string& out);
  bool read_bytes(std::vector<uint8_t>& out);
  // Whether the last member named `key` was read by `read` (each one's
  // value under p_); false also for text that is not JSON.
  template <typename Read>
  bool members(std::string_view key, Read read);

 private:
  bool plain_blocks(std::vector<uint8_t>& out);
  void skip_plain_blocks();
  void skip_space() {
    while (is_space(*p_)) ++p_;
  }
  bool string(std::string* out);
  bool escape(std::string* out);
  bool unicode_escape(std::string* out);
  bool number();
  bool literal(std::string_view word);
  bool key(std::string* out);
  bool scalar();
  bool value();

  const char* p_;
  const char* end_;
  const char* resume_ = nullptr;  // where skip_plain_blocks may look again
};

// A string at the quote under p_; its decoded text goes to `out` if given.
bool Scanner::string(std::string* out) {
  ++p_;
  for (;;) {
    const char* run = p_;
    while (is_plain(*p_)) ++p_;
    if (out) out->append(run, p_);
    if (*p_ == '"') {
      ++p_;
      return true;
    }
    if (*p_ == '\\') {
      if (!escape(out)) return false;
      continue;
    }
    const size_t n = utf8_length(p_);  // 0 for a control character and the end
    if (n == 0) return false;
    if (out) out->append(p_, n);
    p_ += n;
  }
}

bool Scanner::escape(std::string* out) {
  char plain = 0;
  switch (p_[1]) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': return unicode_escape(out);
    default: return false;
  }
  p_ += 2;
  if (out) out->push_back(plain);
  return true;
}

// "\uXXXX", a surrogate pair as two of them.
bool Scanner::unicode_escape(std::string* out) {
  int cp = code_unit(p_ + 2);
  if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
  p_ += 6;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (p_[0] != '\\' || p_[1] != 'u') return false;
    const int low = code_unit(p_ + 2);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    p_ += 6;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  if (out) append_utf8(*out, static_cast<unsigned>(cp));
  return true;
}

// A number in JSON's grammar. The full reader refuses one whose value is
// infinite as a double; a long or fractional number is checked the same way
// (from_chars also reports an underflow as out of range: left to the reader).
bool Scanner::number() {
  const char* start = p_;
  if (*p_ == '-') ++p_;
  if (*p_ == '0') {
    ++p_;
  } else if (*p_ >= '1' && *p_ <= '9') {
    while (is_digit(*p_)) ++p_;
  } else {
    return false;
  }
  bool integer = true;
  if (*p_ == '.') {
    ++p_;
    if (!is_digit(*p_)) return false;
    while (is_digit(*p_)) ++p_;
    integer = false;
  }
  if (*p_ == 'e' || *p_ == 'E') {
    ++p_;
    if (*p_ == '+' || *p_ == '-') ++p_;
    if (!is_digit(*p_)) return false;
    while (is_digit(*p_)) ++p_;
    integer = false;
  }
  if (integer && p_ - start <= 18) return true;
  double v = 0;
  const auto parsed = std::from_chars(start, p_, v);
  return parsed.ec == std::errc() && parsed.ptr == p_;
}

bool Scanner::literal(std::string_view word) {
  for (size_t i = 0; i < word.size(); ++i)
    if (p_[i] != word[i]) return false;
  p_ += word.size();
  return true;
}

// A member's key and its colon; the decoded key goes to `out` if given.
bool Scanner::key(std::string* out) {
  skip_space();
  if (*p_ != '"' || !string(out)) return false;
  skip_space();
  if (*p_ != ':') return false;
  ++p_;
  return true;
}

// Skips a string, number or literal.
bool Scanner::scalar() {
  switch (*p_) {
    case '"': return string(nullptr);
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default: return number();
  }
}

// Skips one value of any depth, without recursion: `open` holds the closing
// bracket of each container entered.
bool Scanner::value() {
  std::string open;
  for (;;) {
    skip_space();
    switch (*p_) {
      case '{':
        ++p_;
        skip_space();
        if (*p_ == '}') {
          ++p_;
          break;
        }
        if (!key(nullptr)) return false;
        open.push_back('}');
        continue;
      case '[':
        ++p_;
        skip_space();
        if (*p_ == ']') {
          ++p_;
          break;
        }
        open.push_back(']');
        if (is_digit(*p_)) skip_plain_blocks();
        continue;
      default:
        if (!scalar()) return false;
        break;
    }
    // After a value: close what ends here, or move to the next element.
    for (;;) {
      if (open.empty()) return true;
      skip_space();
      if (*p_ == ',') {
        ++p_;
        if (open.back() == '}' && !key(nullptr)) return false;
        if (open.back() == ']' && p_ >= resume_ && is_digit(*p_)) skip_plain_blocks();
        break;
      }
      if (*p_ != open.back()) return false;
      ++p_;
      open.pop_back();
    }
  }
}

// Leaves p_ at the first member's key of a top-level object that has one.
bool Scanner::open_object() {
  skip_space();
  if (*p_ != '{') return false;
  ++p_;
  skip_space();
  return *p_ != '}';
}

template <typename Read>
bool Scanner::members(std::string_view key, Read read) {
  std::string name;
  bool have = false;
  for (;;) {
    name.clear();
    if (!this->key(&name)) return false;
    skip_space();
    if (name != key) {
      if (!value()) return false;
    } else {
      const char* const start = p_;
      have = read();
      if (!have) {
        p_ = start;
        if (!value()) return false;
      }
    }
    skip_space();
    if (*p_ == '}') return have;
    if (*p_ != ',') return false;
    ++p_;
  }
}

bool Scanner::read_string(std::string& out) { return *p_ == '"' && string(&out); }

// Eight bytes at `p` as a little-endian number.
uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The value of `len` (1 to 3) digits at `p` (eight readable bytes).
unsigned digits_value(const char* p, size_t len) {
  const uint64_t d = ((load8(p) & 0x0F0F0F0Fu) << (8 * (3 - len))) & 0x00FFFFFFu;
  return static_cast<unsigned>((d & 0xFF) * 100 + ((d >> 8) & 0xFF) * 10 + (d >> 16));
}

// The masks of a 64-byte block at `p`: bit k of `commas` (and of `zeros`,
// if asked) for byte k; false if any byte is neither a digit nor a comma.
// Every x86-64 processor has SSE2, 16 bytes per compare; elsewhere eight
// bytes per word.
#if defined(__SSE2__)
inline bool classify_block(const char* p, uint64_t& commas, uint64_t* zeros) {
  const __m128i comma = _mm_set1_epi8(','), zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
  uint64_t comma_bits = 0, plain_bits = 0, zero_bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i is_comma = _mm_cmpeq_epi8(v, comma);
    const __m128i digit = _mm_sub_epi8(v, zero);  // 0..9 for a digit
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
    const auto bits = [](__m128i m) { return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(m))); };
    comma_bits |= bits(is_comma) << (16 * k);
    plain_bits |= bits(_mm_or_si128(is_comma, is_digit)) << (16 * k);
    if (zeros) zero_bits |= bits(_mm_cmpeq_epi8(v, zero)) << (16 * k);
  }
  commas = comma_bits;
  if (zeros) *zeros = zero_bits;
  return plain_bits == ~uint64_t{0};
}
#else
constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHigh = 0x8080808080808080u;

// The high bit of each byte of `w` that is zero.
uint64_t zero_bytes(uint64_t w) { return ~(((w & ~kHigh) + ~kHigh) | w) & kHigh; }

// The high bit of each byte of `w` that is an ASCII digit: high nibble 3,
// low nibble below 10.
uint64_t digit_bytes(uint64_t w) {
  const uint64_t other = ((w & 0xF0 * kOnes) ^ 0x30 * kOnes) | (((w & 0x0F * kOnes) + 0x06 * kOnes) & 0x10 * kOnes);
  return zero_bytes(other);
}

// One bit per byte from the high bits: bit k for byte k.
uint64_t pack_high_bits(uint64_t m) { return ((m >> 7) * 0x0102040810204080u) >> 56; }

inline bool classify_block(const char* p, uint64_t& commas, uint64_t* zeros) {
  uint64_t other = 0, zero_bits = 0;
  commas = 0;
  for (int k = 0; k < 8; ++k) {
    const uint64_t w = load8(p + 8 * k);
    const uint64_t comma = zero_bytes(w ^ (',' * kOnes));
    other |= (comma | digit_bytes(w)) ^ kHigh;
    commas |= pack_high_bits(comma) << (8 * k);
    if (zeros) zero_bits |= pack_high_bits(zero_bytes(w ^ ('0' * kOnes))) << (8 * k);
  }
  if (zeros) *zeros = zero_bits;
  return other == 0;
}
#endif

// Digits and commas only, 64 bytes at a time: the commas of a block become
// one bit mask and each element is taken from its known length, so the
// loop does not branch on each digit. Each element must be a plain byte,
// appended to `out`; false on any other. Stops before the block with any
// other byte (the closing bracket, spaces) and leaves p_ at the element
// not yet taken.
bool Scanner::plain_blocks(std::vector<uint8_t>& out) {
  const char* start = p_;  // the element being read
  const char* block = p_;
  uint64_t commas = 0;
  // Element reads look up to 8 bytes past the block's last byte.
  while (end_ - block >= 64 + 8 && classify_block(block, commas, nullptr)) {
    for (; commas; commas &= commas - 1) {
      const char* comma = block + std::countr_zero(commas);
      const size_t len = static_cast<size_t>(comma - start);
      if (len - 1 > 2) return false;  // ",," or four digits
      const unsigned v = digits_value(start, len);
      if (v > 255 || (len > 1 && start[0] == '0')) return false;
      out.push_back(static_cast<uint8_t>(v));
      start = comma + 1;
    }
    block += 64;
  }
  p_ = start;
  return true;
}

// Skips the blocks of digits and commas at p_ (an element's first digit),
// checking them with the masks alone: no empty element, no leading zero,
// and at least one comma per block (so a number stays short enough to be
// finite). Leaves p_ at the first element of the first block that does not
// pass; the element-by-element reader takes it from there, and comes back
// here after that block (resume_).
void Scanner::skip_plain_blocks() {
  const char* block = p_;
  uint64_t carry = 1;  // byte 0 of the block starts an element
  uint64_t commas = 0, zeros = 0;
  while (end_ - block >= 64 && classify_block(block, commas, &zeros)) {
    const uint64_t starts = (commas << 1) | carry;
    const uint64_t leading_zero = starts & zeros;
    // A zero that starts an element must be followed by a comma; the last
    // byte's successor is in the next block, so that case stops here.
    const uint64_t digit_after = (~commas >> 1) | (uint64_t{1} << 63);
    if (commas == 0 || (starts & commas) || (leading_zero & digit_after)) break;
    carry = commas >> 63;
    block += 64;
    p_ = block - std::countl_zero(commas);  // just past the block's last comma
  }
  resume_ = block + 64;
}

// A byte array of plain decimals, its closing bracket included. Anything else (a sign, a fraction, an
// exponent, a fourth digit, a leading zero) is left to the full reader.
bool Scanner::read_bytes(std::vector<uint8_t>& out) {
  if (*p_ != '[') return false;
  ++p_;
  skip_space();
  if (*p_ == ']') {
    ++p_;
    return true;
  }
  // Each element takes at least two bytes of text with its separator.
  out.reserve(static_cast<size_t>(end_ - p_) / 2 + 1);
  if (!plain_blocks(out)) return false;
  // The rest one element at a time: "0", or one to three digits without a
  // leading zero, at most 255.
  for (;;) {
    unsigned v = static_cast<unsigned char>(*p_ - '0');
    if (v > 9) return false;
    ++p_;
    if (v != 0) {
      if (unsigned d = static_cast<unsigned char>(*p_ - '0'); d < 10) {
        v = v * 10 + d;
        ++p_;
        if (d = static_cast<unsigned char>(*p_ - '0'); d < 10) {
          v = v * 10 + d;
          ++p_;
          if (v > 255) return false;
        }
      }
    }
    out.push_back(static_cast<uint8_t>(v));
    if (*p_ != ',') {
      skip_space();
      if (*p_ == ']') {
        ++p_;
        return true;
      }
      if (*p_ != ',') return false;  // also a digit after "0" or after three digits
    }
    ++p_;
    skip_space();
  }
}

}  // namespace

std::optional<std::string> scan_string(const std::string& args, std::string_view key) {
  Scanner scanner(args);
  std::string out;
  const auto read = [&] {
    out.clear();
    return scanner.read_string(out);
  };
  if (!scanner.open_object() || !scanner.members(key, read)) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> scan_bytes(const std::string& args, std::string_view key) {
  Scanner scanner(args);
  std::vector<uint8_t> out;
  const auto read = [&] {
    out.clear();
    return scanner.read_bytes(out);
  };
  if (!scanner.open_object() || !scanner.members(key, read)) return std::nullopt;
  return out;
}

}  // namespace fw::args_internal
