// no OS calls here
#include "platform/updater/manifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "platform/base/json_nesting.h"
#include "platform/base/json_write.h"

namespace updater {
namespace {

constexpr char kNoValidRelease[] = "Could not fetch a valid release JSON from the remote";

bool read_digits(std::string_view s, size_t& pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += count;
  out = v;
  return true;
}

bool expect(std::string_view s, size_t& pos, std::string_view chars) {
  if (pos >= s.size() || chars.find(s[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// ".123" -> nanoseconds; at least one digit, digits past nine are dropped.
bool read_fraction(std::string_view s, size_t& pos, uint32_t& nanos) {
  if (pos >= s.size() || s[pos] != '.') return true;
  ++pos;
  const size_t start = pos;
  uint32_t value = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    if (pos - start < 9) value = value * 10 + static_cast<uint32_t>(s[pos] - '0');
    ++pos;
  }
  if (pos == start) return false;
  for (size_t n = pos - start; n < 9; ++n) value *= 10;
  nanos = value;
  return true;
}

bool read_offset(std::string_view s, size_t& pos, int32_t& offset) {
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
    offset = 0;
    return true;
  }
  if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return false;
  const int sign = s[pos++] == '-' ? -1 : 1;
  int h, m;
  if (!read_digits(s, pos, 2, h) || !expect(s, pos, ":") || !read_digits(s, pos, 2, m) || h > 23 || m > 59)
    return false;
  offset = sign * (h * 3600 + m * 60);
  return true;
}

}  // namespace

std::optional<OffsetDateTime> parse_rfc3339(std::string_view s) {
  OffsetDateTime t;
  size_t pos = 0;
  if (!read_digits(s, pos, 4, t.year) || !expect(s, pos, "-") || !read_digits(s, pos, 2, t.month) ||
      !expect(s, pos, "-") || !read_digits(s, pos, 2, t.day) || !expect(s, pos, "Tt ") ||
      !read_digits(s, pos, 2, t.hour) || !expect(s, pos, ":") || !read_digits(s, pos, 2, t.minute) ||
      !expect(s, pos, ":") || !read_digits(s, pos, 2, t.second) || !read_fraction(s, pos, t.nanosecond) ||
      !read_offset(s, pos, t.offset_seconds) || pos != s.size())
    return std::nullopt;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 60)
    return std::nullopt;
  return t;
}

namespace {

using json = nlohmann::json;

// " at line L column C" for the byte offset `position` as the JSON reader
// counts it: every byte read so far (the end of input counts as one more),
// the column restarting after each line feed.
std::string position_text(std::string_view text, size_t position) {
  const std::string_view read = text.substr(0, std::min(position, text.size()));
  size_t line = 1, line_start = 0;
  for (size_t i = read.find('\n'); i != std::string_view::npos; i = read.find('\n', i + 1)) {
    ++line;
    line_start = i + 1;
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(position - line_start);
}

// The reader's description without its "[json.exception.<kind>.<id>] "
// prefix and its own "parse error at line L, column C: ".
std::string reader_description(const nlohmann::detail::exception& e) {
  std::string_view what = e.what();
  if (const size_t id_end = what.find("] "); what.starts_with("[json.exception.") && id_end != what.npos)
    what.remove_prefix(id_end + 2);
  if (what.starts_with("parse error")) {
    if (const size_t colon = what.find(": "); colon != what.npos) what.remove_prefix(colon + 2);
  }
  return std::string(what);
}

// Builds the document and keeps the first error with its byte offset
// instead of throwing: a number beyond double range reaches the reader as
// out_of_range, not as a parse error.
class ManifestReader {
 public:
  explicit ManifestReader(json& doc) : dom_(doc, /*allow_exceptions=*/false) {}
  const std::optional<std::pair<size_t, std::string>>& error() const { return error_; }

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::number_float_t v, const json::string_t& s) { return dom_.number_float(v, s); }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(json::string_t& k) { return dom_.key(k); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    if (!error_) error_.emplace(position, reader_description(e));
    return false;
  }

 private:
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::optional<std::pair<size_t, std::string>> error_;
};

// The document, or the malformed text's description with its position.
// Nothing nested deeper than the bound reaches the reader, and a NUL byte
// (where the reader would see the end of its input) is refused.
base::Result<json> read_manifest_json(std::string_view text) {
  if (const auto deep = base::json_nesting_overflow(text))
    return base::Error(std::string(base::kJsonTooDeepText) + position_text(text, *deep + 1));
  json doc;
  ManifestReader reader(doc);
  const bool parsed = json::sax_parse(text.begin(), text.end(), &reader);
  if (reader.error()) return base::Error(reader.error()->second + position_text(text, reader.error()->first));
  if (!parsed) return base::Error(kNoValidRelease);
  // A NUL inside a string is an error above; one the reader took for its end
  // of input has text after the value.
  if (const size_t nul = text.find('\0'); nul != text.npos)
    return base::Error("syntax error while parsing value - unexpected NUL byte; expected end of input" +
                       position_text(text, nul + 1));
  return doc;
}

std::optional<std::string> optional_string(const nlohmann::json& obj, const char* key, bool& bad) {
  const auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace

base::Result<UpdateManifest> parse_manifest(std::string_view text) {
  auto read = read_manifest_json(text);
  if (!read) return read.error();
  const json& doc = *read;
  if (!doc.is_object()) return base::Error(kNoValidRelease);
  bool bad = false;
  const auto version = optional_string(doc, "version", bad);
  UpdateManifest m;
  m.notes = optional_string(doc, "notes", bad);
  const auto date = optional_string(doc, "pub_date", bad);
  if (bad || !version) return base::Error(kNoValidRelease);
  auto parsed = base::Version::parse(*version);
  if (!parsed) return base::Error("the release version `" + *version + "` is not a semantic version: " + parsed.error().text());
  m.version = std::move(*parsed);
  m.version_text = *version;
  if (date) {
    m.pub_date = parse_rfc3339(*date);
    if (!m.pub_date) return base::Error("the release date `" + *date + "` is not an RFC 3339 date-time");
  }
  const auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) return base::Error(kNoValidRelease);
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string() || !entry.contains("signature") ||
        !entry["signature"].is_string())
      return base::Error(kNoValidRelease);
    m.platforms[key] = PlatformEntry{key, entry["url"].get<std::string>(), entry["signature"].get<std::string>()};
  }
  return m;
}

base::Result<PlatformEntry> select_platform(const UpdateManifest& manifest, const std::vector<std::string>& targets) {
  for (const auto& target : targets) {
    const auto it = manifest.platforms.find(target);
    if (it != manifest.platforms.end()) {
      PlatformEntry entry = it->second;
      entry.target = target;
      return entry;
    }
  }
  if (targets.size() == 1)
    return base::Error("the platform `" + targets[0] + "` was not found in the response `platforms` object");
  std::string list = "[";
  for (size_t i = 0; i < targets.size(); ++i) list += (i ? ", " : "") + base::json_string(targets[i]);
  list += "]";
  return base::Error("None of the fallback platforms `" + list + "` were found in the response `platforms` object");
}

}  // namespace updater
