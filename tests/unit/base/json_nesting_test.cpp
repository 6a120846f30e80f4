// The nesting pre-scan: exact at the bound, blind to brackets in strings,
// and in agreement with the JSON reader's own depth on valid texts.
#include "platform/base/json_nesting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

namespace {

using base::json_nesting_overflow;
using base::kMaxJsonNesting;

std::string nested(size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

std::string nested_objects(size_t depth) {
  std::string s;
  for (size_t i = 0; i < depth; ++i) s += "{\"k\":";
  s += "1";
  s += std::string(depth, '}');
  return s;
}

TEST(JsonNesting, Table) {
  struct Row {
    const char* row;
    std::string text;
    std::optional<size_t> overflow;  // with the default bound
  };
  const std::string deep_string = "[\"" + nested(1000) + "\"]";
  const Row rows[] = {
      {"empty", "", std::nullopt},
      {"scalar", "42", std::nullopt},
      {"at the bound", nested(128), std::nullopt},
      {"one past", nested(129), 128},
      {"objects at the bound", nested_objects(128), std::nullopt},
      {"objects one past", nested_objects(129), 5 * 128},
      {"mixed", "{\"a\":" + nested(128) + "}", 5 + 127},
      {"brackets in a string", deep_string, std::nullopt},
      {"escaped quote keeps the string open", "[\"\\\"" + nested(200) + "\"]", std::nullopt},
      {"escaped backslash ends it", "[\"\\\\\"" + nested(200) + "]", 5 + 127},
      {"closers do not go below zero", "]]]]" + nested(129), 4 + 128},
      {"siblings do not add up", "[" + nested(127) + "," + nested(127) + "]", std::nullopt},
      {"a million levels", nested(1000000), 128},
      {"a million unclosed objects", std::string(1000000, '{'), 128},
  };
  for (const auto& r : rows) EXPECT_EQ(json_nesting_overflow(r.text), r.overflow) << r.row;
  EXPECT_EQ(json_nesting_overflow(nested(3), 2), 2u);
  EXPECT_EQ(json_nesting_overflow(nested(2), 2), std::nullopt);
}

// The reader's own count of open arrays and objects.
struct DepthSax : nlohmann::json_sax<nlohmann::json> {
  size_t depth = 0, deepest = 0;
  bool open() {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// Random valid texts with strings full of brackets, quotes and escapes.
TEST(JsonNesting, AgreesWithTheReaderOnValidTexts) {
  std::mt19937 rng(7);
  const char* const strings[] = {"\"[\"", "\"{\\\"[\"", "\"\\\\\"", "\"}]\"", "\"a\\u005b\"", "\"\""};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    std::vector<char> open;
    const size_t target = rng() % 12;
    // One value per step: a string, or a container that the next steps fill.
    for (int steps = 0; steps < 60; ++steps) {
      const bool first = text.empty() || text.back() == '[' || text.back() == '{';
      if (!first) text += ",";
      if (!open.empty() && open.back() == '}') text += std::string(strings[rng() % 6]) + ":";
      if (rng() % 3 == 0 && open.size() < target) {
        const bool object = rng() % 2;
        text += object ? '{' : '[';
        open.push_back(object ? '}' : ']');
        continue;
      }
      text += strings[rng() % 6];
      while (!open.empty() && rng() % 3 == 0) {
        text += open.back();
        open.pop_back();
      }
      if (open.empty()) break;
    }
    while (!open.empty()) {
      text += open.back();
      open.pop_back();
    }
    DepthSax sax;
    ASSERT_TRUE(nlohmann::json::sax_parse(text, &sax)) << text;
    for (size_t limit = 0; limit < 13; ++limit)
      ASSERT_EQ(base::json_nesting_within(text, limit), sax.deepest <= limit) << text << " limit " << limit;
  }
}

// The scan byte by byte, as written out plainly: the referee for the scan's
// whole-block steps.
std::optional<size_t> plain_overflow(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

// Long random texts, valid or not, where quotes, escapes and brackets fall on
// every side of the 64-byte blocks (strings running across them, an escape
// at a block's last byte, closers below zero, the bound reached inside a
// block or at its edge): the same answers as the plain scan.
TEST(JsonNesting, BlocksAgreeWithThePlainScan) {
  std::mt19937 rng(11);
  const char alphabet[] = {'[', ']', '{', '}', '"', '\\', 'a', ',', '1', '|', ';', '[', ']', 'a', 'a', 'a'};
  for (int round = 0; round < 20000; ++round) {
    std::string text(rng() % 700, 'a');
    const unsigned dense = 1 + rng() % 16;  // from every byte a mark to one in sixteen
    for (char& c : text)
      if (rng() % dense == 0) c = alphabet[rng() % sizeof alphabet];
    for (const size_t limit : {size_t{0}, size_t{1}, size_t{3}, size_t{8}, size_t{40}, kMaxJsonNesting})
      ASSERT_EQ(json_nesting_overflow(text, limit), plain_overflow(text, limit)) << text << " limit " << limit;
  }
}

}  // namespace
