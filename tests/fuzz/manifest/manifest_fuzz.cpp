// The update reply: the manifest, and the parsers it and the download lean
// on (semantic versions, RFC 3339 dates, the Content-Length rule), each over
// the whole input. None throws or crashes; what parses is well-formed.
#include <charconv>
#include <compare>

#include <nlohmann/json.hpp>

#include "platform/base/semver.h"
#include "platform/updater/manifest.h"
#include "platform/updater/updater.h"
#include "tests/fuzz/common/fuzz_check.h"

namespace {

using fuzz::shown;

void check_manifest(std::string_view text) {
  const auto m = updater::parse_manifest(text);
  if (!m) {
    FUZZ_CHECK(!m.error().text().empty(), "a refusal without a reason");
    return;
  }
  // Only one well-formed JSON text gets this far: no NUL byte (which a JSON
  // reader would take for the end), nothing a standard reader refuses.
  FUZZ_CHECK(text.find('\0') == std::string_view::npos, "a manifest with a NUL byte is read: " + shown(text));
  FUZZ_CHECK(nlohmann::json::accept(text), "a manifest that is not JSON is read: " + shown(text));
  FUZZ_CHECK(base::Version::parse(m->version_text).ok(), "kept a version that does not parse");
  for (const auto& [key, entry] : m->platforms) {
    auto picked = updater::select_platform(*m, {key});
    FUZZ_CHECK(picked.ok() && picked->url == entry.url && picked->target == key, "a listed platform is not found");
  }
  (void)updater::select_platform(*m, {"linux-x86_64", "windows-x86_64"});
}

void check_version(std::string_view text) {
  const auto v = base::Version::parse(text);
  if (!v) return;
  // Strict: the text is exactly the version's own form.
  FUZZ_CHECK(v->to_string() == text, "to_string() gives " + shown(v->to_string()) + " for " + shown(text));
  FUZZ_CHECK(base::compare_versions(*v, *v) == std::strong_ordering::equal, "unequal to itself: " + shown(text));
  // Below the next patch, whatever its pre-release and build parts.
  base::Version next = *v;
  ++next.patch;
  if (next.patch != 0) {
    FUZZ_CHECK((*v <=> next) == std::strong_ordering::less && (next <=> *v) == std::strong_ordering::greater,
               "order not antisymmetric: " + shown(text));
  }
}

// Two versions split at the first blank: the order is antisymmetric and
// transitive with the version itself.
void check_version_pair(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return;
  const auto a = base::Version::parse(text.substr(0, blank));
  const auto b = base::Version::parse(text.substr(blank + 1));
  if (!a || !b) return;
  const auto ab = base::compare_versions(*a, *b), ba = base::compare_versions(*b, *a);
  FUZZ_CHECK((ab == std::strong_ordering::less) == (ba == std::strong_ordering::greater) &&
                 (ab == std::strong_ordering::equal) == (ba == std::strong_ordering::equal),
             "order not antisymmetric: " + shown(text));
  if (ab == std::strong_ordering::equal) FUZZ_CHECK(a->to_string() == b->to_string(), "equal but different: " + shown(text));
}

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

void check_date(std::string_view text) {
  const auto t = updater::parse_rfc3339(text);
  if (!t) return;
  FUZZ_CHECK(t->year >= 0 && t->year <= 9999 && t->month >= 1 && t->month <= 12 && t->day >= 1 &&
                 t->day <= days_in_month(t->year, t->month) && t->hour <= 23 && t->minute <= 59 && t->second <= 60 &&
                 t->nanosecond < 1000000000u && t->offset_seconds > -86400 && t->offset_seconds < 86400,
             "a date out of range: " + shown(text));
}

// The rule as the header states it, written independently.
std::optional<uint64_t> content_length_reference(std::string_view v) {
  for (char c : v)
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty() || v[0] == '+' || v[0] == '-') return std::nullopt;
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

void check_content_length(std::string_view text) {
  const auto got = updater::parse_content_length(text);
  const auto want = content_length_reference(text);
  FUZZ_CHECK(got == want, "Content-Length " + shown(text) + ": " + (got ? std::to_string(*got) : "none") +
                              ", expected " + (want ? std::to_string(*want) : "none"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  check_version(text);
  check_version_pair(text);
  check_date(text);
  check_content_length(text);
  check_manifest(text);
  return 0;
}
