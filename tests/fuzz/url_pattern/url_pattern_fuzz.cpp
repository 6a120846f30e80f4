// URL Pattern: compiling a constructor string and matching URLs never
// crashes, throws or overflows the stack. Input: the constructor string on
// the first line; the rest, if any, is a URL to match (else a few fixed
// URLs are matched).
#include "platform/framework/url_pattern.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

constexpr const char* kUrls[] = {
    "http://127.0.0.1:18787/",
    "https://user:pw@example.com:8443/a/b/c.html?q=1#top",
    "app://localhost/index.html",
    "file:///tmp/x",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [constructor, url_text] = fuzz::split_line(fuzz::as_text(data, size));
  const auto pattern = fw::UrlPattern::compile(constructor);
  if (!pattern) {
    FUZZ_CHECK(!pattern.error().text().empty(), "a refusal without a reason for " + fuzz::shown(constructor));
    return 0;
  }
  // A pattern answers the pattern string of every component.
  size_t total = 0;
  for (int c = 0; c < fw::UrlPattern::ComponentCount; ++c)
    total += pattern->pattern_string(static_cast<fw::UrlPattern::Component>(c)).size();
  FUZZ_CHECK(total > 0, "a compiled pattern without pattern strings: " + fuzz::shown(constructor));
  if (!url_text.empty()) {
    if (const auto url = fw::Url::parse(url_text)) (void)pattern->matches(*url);
    return 0;
  }
  for (const char* text : kUrls) {
    const auto url = fw::Url::parse(text);
    FUZZ_CHECK(url.ok(), std::string("fixed URL does not parse: ") + text);
    (void)pattern->matches(*url);
  }
  return 0;
}
