#include "platform/updater/manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/updater/updater.h"

namespace {

using updater::parse_content_length;
using updater::parse_manifest;
using updater::parse_rfc3339;

TEST(ContentLength, AcceptsOnlyPlainUnsignedDecimals) {
  struct Row {
    std::string value;
    std::optional<uint64_t> expected;
  };
  const Row rows[] = {
      {"200", 200},
      {"+200", 200},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {" 200", std::nullopt},
      {"200 ", std::nullopt},
      {"\t200", std::nullopt},
      {"2e2", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
      {std::string("2\x00", 2), std::nullopt},
      {"2\x7f", std::nullopt},
      {"\xd9\xa2", std::nullopt},  // an Arabic-Indic digit
  };
  for (const auto& row : rows) EXPECT_EQ(parse_content_length(row.value), row.expected) << "value: [" << row.value << "]";
}

TEST(Rfc3339, ParsesDateTimesWithTheirOffset) {
  auto t = parse_rfc3339("2024-02-29T23:59:59.123456789-05:30");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->year, 2024);
  EXPECT_EQ(t->month, 2);
  EXPECT_EQ(t->day, 29);
  EXPECT_EQ(t->hour, 23);
  EXPECT_EQ(t->second, 59);
  EXPECT_EQ(t->nanosecond, 123456789u);
  EXPECT_EQ(t->offset_seconds, -(5 * 3600 + 30 * 60));
  EXPECT_EQ(parse_rfc3339("2024-11-05T14:07:09.25+08:00")->nanosecond, 250000000u);
  EXPECT_EQ(parse_rfc3339("2024-11-05t14:07:09.1234567891z")->nanosecond, 123456789u);
  EXPECT_EQ(parse_rfc3339("2025-01-09T00:05:07-00:30")->offset_seconds, -1800);

  for (const char* bad : {"2023-02-29T00:00:00Z", "2025-13-01T00:00:00Z", "2025-03-01T24:00:00Z", "2025-03-01T08:30:00",
                          "2025-03-01T08:30:00.Z", "2025-03-01T08:30Z", "25-03-01T08:30:00Z", "2025-03-01T08:30:00+0800",
                          "2025-03-01T08:30:00Z ", ""})
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
}

TEST(Manifest, ReadsTheReleaseAndReportsBadOnes) {
  auto m = parse_manifest(R"({"version":"0.63.0","notes":null,"platforms":{"linux-x86_64":{"url":"https://x/p","signature":"c2ln"}}})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->version.to_string(), "0.63.0");
  EXPECT_EQ(m->notes, std::nullopt);
  EXPECT_EQ(m->pub_date.has_value(), false);
  EXPECT_EQ(m->platforms.at("linux-x86_64").url, "https://x/p");

  const std::string no_release = "Could not fetch a valid release JSON from the remote";
  struct Row {
    const char* json;
    std::string error;
  };
  const Row rows[] = {
      {"{\"version\": 1}", no_release},
      {"[]", no_release},
      {R"({"version":"0.63.0"})", no_release},
      {R"({"version":"0.63.0","platforms":{"linux-x86_64":{"url":"u"}}})", no_release},
      {R"({"version":"0.63.0","notes":5,"platforms":{}})", no_release},
      {"{\"version\":\n \"0.63.0\",\n  x}", "syntax error while parsing object key - invalid literal; last read: '\"0.63.0\",<U+000A>  x'; expected string literal at line 3 column 3"},
      {"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 1"},
      {R"({"version":"v1.0","platforms":{}})", "the release version `v1.0` is not a semantic version: "},
      {R"({"version":"1.0.0","pub_date":"yesterday","platforms":{}})", "the release date `yesterday` is not an RFC 3339 date-time"},
  };
  for (const auto& row : rows) {
    auto r = parse_manifest(row.json);
    ASSERT_FALSE(r) << row.json;
    EXPECT_TRUE(r.error().text().starts_with(row.error)) << row.json << " -> " << r.error().text();
  }
}

// Replies that threw past the reader or overflowed the stack: each is
// answered with a description and its position, and nothing throws.
TEST(Manifest, HostileReplies) {
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  const std::string blanks = "{" + std::string(30000, ' ') + "x";
  const std::string long_notes = R"({"version":"9.0.0","notes":")" + std::string(40000, 'a') + "\t\"}";
  const std::string nul_tail = std::string(R"({"version":"0.63.0","platforms":{}})") + '\0' + "garbage";
  struct Row {
    const char* row;
    std::string body;
    std::string starts, ends;
  };
  const Row rows[] = {
      {"number beyond double range", "1e999", "number overflow parsing '1e999'", " at line 1 column 5"},
      {"a member beyond double range", R"({"version":"1.0.0","platforms":{},"x":1e400})",
       "number overflow parsing '1e400'", " at line 1 column 43"},
      {"beyond range on the second line", "{\n\"x\": -1e400}", "number overflow parsing '-1e400'",
       " at line 2 column 11"},
      {"30 KB of blanks before a bad key", blanks, "syntax error while parsing object key - invalid literal",
       " at line 1 column 30002"},
      {"40,000 letters and a raw tab", long_notes, "syntax error while parsing value - invalid string: control character U+0009 (HT)",
       " at line 1 column 40029"},
      {"a NUL after the value", nul_tail, "syntax error while parsing value - unexpected NUL byte; expected end of input",
       " at line 1 column 36"},
      {"a NUL inside a string", std::string("{\"version\":\"1\0\"}", 16), "syntax error while parsing value - invalid string",
       " at line 1 column 14"},
      {"a million levels", deep, "arrays and objects nested deeper than 128 levels", " at line 1 column 129"},
  };
  for (const auto& r : rows) {
    auto m = parse_manifest(r.body);
    ASSERT_FALSE(m) << r.row;
    EXPECT_TRUE(m.error().text().starts_with(r.starts)) << r.row << ": " << m.error().text().substr(0, 200);
    EXPECT_TRUE(m.error().text().ends_with(r.ends)) << r.row << ": " << m.error().text().substr(0, 200);
  }
}

// Our position is the reader's own: the same line and column its exception
// text names, for errors on the first line, after line feeds and at the end.
TEST(Manifest, PositionsAgreeWithTheReader) {
  for (const std::string body : {"{\"a\":}", "\n\n  [1,,2]", "{\"a\":\n\"b", "{\"a\":\"b\n\"}", "[1]x", "[\"\\q\"]",
                                 "\n", "{\r\n\"a\"\r\n1}", "{\"a\":tru}", "[1.]", "\"\xff\""}) {
    std::string expected;
    try {
      [[maybe_unused]] const auto parsed = nlohmann::json::parse(body);
      FAIL() << body;
    } catch (const nlohmann::json::parse_error& e) {
      // "[json.exception.parse_error.101] parse error at line L, column C: what"
      const std::string what = e.what();
      const size_t at = what.find(" at line "), comma = what.find(", column "), colon = what.find(": ", comma);
      expected = what.substr(colon + 2) + what.substr(at, comma - at) + " column " +
                 what.substr(comma + 9, colon - comma - 9);
    }
    auto m = parse_manifest(body);
    ASSERT_FALSE(m) << body;
    EXPECT_EQ(m.error().text(), expected) << body;
  }
}

TEST(Manifest, SelectsThePlatformOrFallbacks) {
  auto m = parse_manifest(R"({"version":"1.0.0","platforms":{"linux-aarch64":{"url":"a","signature":"s"},"linux-x86_64-zip":{"url":"z","signature":"s"}}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(updater::select_platform(*m, {"linux-x86_64-elf", "linux-x86_64-zip"})->url, "z");
  EXPECT_EQ(updater::select_platform(*m, {"linux-x86_64-elf", "linux-x86_64-zip"})->target, "linux-x86_64-zip");
  EXPECT_EQ(updater::select_platform(*m, {"linux-x86_64"}).error().text(),
            "the platform `linux-x86_64` was not found in the response `platforms` object");
  EXPECT_EQ(updater::select_platform(*m, {"linux-x86_64", "linux-x86_64-elf"}).error().text(),
            "None of the fallback platforms `[\"linux-x86_64\", \"linux-x86_64-elf\"]` were found in the response "
            "`platforms` object");
}

TEST(Settings, ReadsTheUpdaterSettings) {
  auto s = updater::parse_updater_settings(
      R"({"endpoints":["https://a/latest.json"],"pubkey":"cGs=","windows":{"installMode":"passive"}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->endpoints, std::vector<std::string>{"https://a/latest.json"});
  EXPECT_EQ(s->pubkey, "cGs=");
  EXPECT_EQ(s->install_mode, "passive");
  EXPECT_FALSE(updater::parse_updater_settings("[1]"));
  EXPECT_FALSE(updater::parse_updater_settings(R"({"endpoints":"https://a"})"));
  auto none = updater::build_updater(updater::UpdaterConfig{*updater::parse_updater_settings("{}"), {}, {}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "no update endpoint is configured");
}

}  // namespace
