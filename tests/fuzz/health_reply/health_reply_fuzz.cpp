// The health probe's reply test against the rule written out independently:
// the whole reply is valid UTF-8, it begins "HTTP/1.1 200" and holds
// "\"ok\":true" anywhere.
#include "src/main/health_probe.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing
// past U+10FFFF.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n;
    char32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, cp = b & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply = fuzz::as_text(data, size);
  const bool expected = valid_utf8(reply) && reply.starts_with("HTTP/1.1 200") &&
                        reply.find("\"ok\":true") != std::string_view::npos;
  FUZZ_CHECK(shell::is_healthy_reply(reply) == expected,
             std::string("is_healthy_reply answers ") + (expected ? "false" : "true") + " for " + fuzz::shown(reply));
  return 0;
}
