// No OS calls and no C library locale: the case tables are generated from
// the Unicode data files at build time (tools/gen_lower_case.py).
#include "src/main/text_case.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/base/utf.h"
#include "unicode_lower_case_tables.h"

namespace shell {
namespace {

namespace uc = unicode_case;

bool in_ranges(const uc::Range* first, const uc::Range* last, char32_t cp) {
  const auto* it = std::upper_bound(first, last, cp, [](char32_t c, const uc::Range& r) { return c < r.first; });
  return it != first && cp <= std::prev(it)->last;
}

bool is_cased(char32_t cp) { return in_ranges(std::begin(uc::kCased), std::end(uc::kCased), cp); }
bool is_case_ignorable(char32_t cp) {
  return in_ranges(std::begin(uc::kCaseIgnorable), std::end(uc::kCaseIgnorable), cp);
}

void append_lower(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
    return;
  }
  const auto* long_it = std::lower_bound(std::begin(uc::kLongLower), std::end(uc::kLongLower), cp,
                                         [](const uc::LongMapping& m, char32_t c) { return m.code < c; });
  if (long_it != std::end(uc::kLongLower) && long_it->code == cp) {
    for (uint8_t k = 0; k < long_it->length; ++k) base::append_utf8(out, long_it->lower[k]);
    return;
  }
  const auto* it = std::lower_bound(std::begin(uc::kSimpleLower), std::end(uc::kSimpleLower), cp,
                                    [](const uc::Mapping& m, char32_t c) { return m.code < c; });
  base::append_utf8(out, it != std::end(uc::kSimpleLower) && it->code == cp ? it->lower : cp);
}

// One decoded unit of the input: a scalar value, or one byte that is not
// valid UTF-8 (which is neither cased nor case-ignorable).
struct Unit {
  char32_t cp;
  bool valid;
};

// The capital sigma at `i` ends a word: a cased letter before it and none
// after it, each looked for across case-ignorable characters only.
bool is_final_sigma(const std::vector<Unit>& units, size_t i) {
  bool cased_before = false;
  for (size_t k = i; k-- > 0;) {
    if (!units[k].valid) break;
    if (is_cased(units[k].cp)) {
      cased_before = true;
      break;
    }
    if (!is_case_ignorable(units[k].cp)) break;
  }
  if (!cased_before) return false;
  for (size_t k = i + 1; k < units.size(); ++k) {
    if (!units[k].valid) return true;
    if (is_cased(units[k].cp)) return false;
    if (!is_case_ignorable(units[k].cp)) return true;
  }
  return true;
}

}  // namespace

std::string lower_case_full(std::string_view text) {
  std::vector<Unit> units;
  units.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t n = base::decode_utf8_scalar(text, i, cp);
    if (n == 0) {
      units.push_back({static_cast<unsigned char>(text[i]), false});
      ++i;
    } else {
      units.push_back({cp, true});
      i += n;
    }
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (!u.valid) {
      out += static_cast<char>(u.cp);
    } else if (u.cp == uc::kSigma) {
      base::append_utf8(out, is_final_sigma(units, i) ? uc::kFinalSigma : uc::kSigmaLower);
    } else {
      append_lower(out, u.cp);
    }
  }
  return out;
}

}  // namespace shell
