// URL parsing: whatever parses, parses again from its serialization to the
// same URL (the serialization is stable and keeps every component).
#include "platform/framework/url.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

// Serves both as failure text and as the equality test below: two URLs count as the same when the
// href and all eight components render alike.
std::string describe(const fw::Url& u) {
  return "href=" + fuzz::shown(u.href()) + " protocol=" + fuzz::shown(u.protocol()) +
         " username=" + fuzz::shown(u.username()) + " password=" + fuzz::shown(u.password()) +
         " hostname=" + fuzz::shown(u.hostname()) + " port=" + fuzz::shown(u.port()) +
         " pathname=" + fuzz::shown(u.pathname()) + " search=" + fuzz::shown(u.search()) +
         " hash=" + fuzz::shown(u.hash());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto first = fw::Url::parse(text);
  if (!first) {
    FUZZ_CHECK(!first.error().text().empty(), "a refusal without a reason for " + fuzz::shown(text));
    return 0;
  }
  const auto again = fw::Url::parse(first->href());
  // The message asks `again` for its error only when the parse failed, so it can be built in
  // either case.
  FUZZ_CHECK(again.ok(), "the serialization does not parse: " + (again ? std::string() : again.error().text()) +
                             "\ninput: " + fuzz::shown(text) + "\nfirst: " + describe(*first));
  FUZZ_CHECK(describe(*again) == describe(*first),
             "parse(serialize(u)) != u\ninput: " + fuzz::shown(text) + "\nfirst:  " + describe(*first) +
                 "\nsecond: " + describe(*again));
  const fw::Url& u = *first;
  // protocol() comes without its colon, so the colon is added for the comparison.
  FUZZ_CHECK(u.href().starts_with(u.protocol() + ":"), "href without its protocol: " + describe(u));
  for (char c : u.protocol()) FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), "protocol not lower-cased: " + describe(u));
  const bool special = u.protocol() == "http" || u.protocol() == "https" || u.protocol() == "ws" ||
                       u.protocol() == "wss" || u.protocol() == "ftp";
  if (special) FUZZ_CHECK(!u.hostname().empty(), "a special URL without a host: " + describe(u));
  if (!u.port().empty()) {
    // The order matters: length and digits are checked first, so std::stoul sees one to five
    // digits and cannot throw. "65536" passes both and is stopped by the range check.
    FUZZ_CHECK(u.port().size() <= 5 && u.port().find_first_not_of("0123456789") == std::string::npos &&
                   std::stoul(u.port()) <= 65535,
               "bad port: " + describe(u));
    // Only a scheme's own default must vanish: "https" with 443 fails here, "http" with 443
    // passes.
    FUZZ_CHECK(!(u.protocol() == "http" && u.port() == "80") && !(u.protocol() == "https" && u.port() == "443"),
               "the default port kept: " + describe(u));
  }
  // The serialization holds no byte that a URL writer leaves raw (a blank
  // stays in an opaque path).
  for (unsigned char c : first->href())
    FUZZ_CHECK(c >= 0x20 && c < 0x7F, "raw byte in the serialization: " + describe(*first));
  return 0;
}
