#include "platform/base/utf.h"

#include <gtest/gtest.h>

namespace {

struct LossyCase {
  const char* name;
  std::string in;
  std::string out;
  bool valid;
};

TEST(Utf8, ValidityAndLossyReplacement) {
  const LossyCase cases[] = {
      {"ascii", "abc", "abc", true},
      {"chinese", "\xE6\x9C\xAC\xE6\x9C\xBA", "\xE6\x9C\xAC\xE6\x9C\xBA", true},
      {"four_byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},
      {"lone_continuation", "a\x80" "b", "a\xEF\xBF\xBD" "b", false},
      {"latin1_byte", "caf\xE9", "caf\xEF\xBF\xBD", false},
      {"overlong_slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {"surrogate_encoded", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {"above_max", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
      {"truncated_tail", "ab\xE6\x9C", "ab\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::is_valid_utf8(c.in), c.valid) << c.name;
    EXPECT_EQ(base::utf8_lossy(c.in), c.out) << c.name;
  }
}

// ASCII is checked eight bytes at a time: a bad byte or a character at any
// place in or across those words is still seen.
TEST(Utf8, EveryPlaceInALongAsciiRun) {
  for (size_t at = 0; at <= 24; ++at) {
    std::string text(24, 'a');
    EXPECT_TRUE(base::is_valid_utf8(std::string(text).insert(at, "\xE6\x9C\xAC"))) << at;
    EXPECT_TRUE(base::is_valid_utf8(std::string(text).insert(at, "\xF0\x9F\x98\x80"))) << at;
    EXPECT_FALSE(base::is_valid_utf8(std::string(text).insert(at, "\x80"))) << at;
    EXPECT_FALSE(base::is_valid_utf8(std::string(text).insert(at, "\xE6\x9C"))) << at;
    EXPECT_FALSE(base::is_valid_utf8(std::string(text).insert(at, "\xC0\xAF"))) << at;
  }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacement) {
  EXPECT_EQ(base::utf16_to_utf8_lossy(u"a\xD83D\xDE00z"), "a\xF0\x9F\x98\x80z");
  EXPECT_EQ(base::utf16_to_utf8_lossy(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(base::utf16_to_utf8_lossy(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
  EXPECT_EQ(base::utf8_to_utf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
}

}  // namespace
