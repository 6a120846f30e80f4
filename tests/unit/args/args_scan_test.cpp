// The quick scanner against the full JSON reader: over a table of awkward
// texts and over seeded random texts, valid and mutated, whatever the
// scanner answers must be exactly what the reader answers, and the public
// functions must answer exactly what the reader answers (value or refusal
// text). On valid texts of the usual shapes the scanner must answer itself.
#include <gtest/gtest.h>

#include <random>

#include "platform/framework/command.h"
#include "platform/framework/command_args_internal.h"

namespace {

using namespace fw::args_internal;

class NullResponder : public fw::Responder {
 public:
  void settle(bool, std::string) override {}
};

const char* const kKeys[] = {"data", "name", "dir", "x"};

// Compares both readers and the public functions on one text and key;
// answers how many of the two scans (string, bytes) answered themselves.
template <typename T, typename Scan, typename Parse, typename Public>
int expect_same_one(const std::string& args, const char* key, Scan scan, Parse parse, Public pub) {
  const std::optional<T> fast = scan(args, key);
  const base::Result<T> full = parse(args, "cmd", key);
  if (fast) {
    EXPECT_TRUE(full.ok()) << "scanner accepted what the reader refuses: " << full.error().text();
    if (full.ok()) {
      EXPECT_EQ(*fast, *full);
    }
  }
  const fw::CommandCall call("cmd", args, fw::AppHandle(nullptr), std::make_unique<NullResponder>());
  const base::Result<T> answered = pub(call, key);
  EXPECT_EQ(answered.ok(), full.ok());
  if (answered.ok() && full.ok()) {
    EXPECT_EQ(*answered, *full);
  } else if (!answered.ok() && !full.ok()) {
    EXPECT_EQ(answered.error().text(), "invalid args `" + std::string(key) + "` for command `cmd`: " + full.error().text());
  }
  return fast ? 1 : 0;
}

struct Tally {
  int full_ok = 0;     // texts and keys the reader accepts
  int fast_ok = 0;     // of them, answered by the scanner
};

void expect_same(const std::string& args, Tally* tally = nullptr) {
  SCOPED_TRACE(testing::PrintToString(args.size() < 300 ? args : args.substr(0, 300) + "..."));
  for (const char* key : kKeys) {
    SCOPED_TRACE(key);
    const int s = expect_same_one<std::string>(args, key, scan_string, parse_string, fw::command_arg_string);
    const int b = expect_same_one<std::vector<uint8_t>>(args, key, scan_bytes, parse_bytes, fw::command_arg_bytes);
    if (tally) {
      tally->full_ok += parse_string(args, "cmd", key).ok() + parse_bytes(args, "cmd", key).ok();
      tally->fast_ok += s + b;
    }
  }
}

// A long byte array of plain decimals with `fault` spliced in at element
// `at`, long enough for the block reader.
std::string long_array(const std::string& fault, size_t at, size_t n = 200) {
  std::string text = "[";
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ',';
    text += i == at ? fault : std::to_string(i * 37 % 256);
  }
  return text + "]";
}

TEST(ArgsScan, AgreesWithTheReaderOnAwkwardTexts) {
  std::vector<std::string> texts = {
      R"({"data":[1,2,3],"name":"n"})", R"({"name":"n","data":[]})", R"( { "data" : [ 0 , 255 ] } )",
      R"({"d\u0061ta":[7],"n\u0061me":"\u00e9"})", R"({"data":[1],"data":[2],"name":"a","name":5})",
      "\xEF\xBB\xBF{\"data\":[1]}", R"({"data":[-0]})", R"({"data":[-0,1]})", R"({"data":[00]})", R"({"data":[01]})",
      R"({"data":[1,]})", R"({"data":[,1]})", R"({"data":[1 2]})", R"({"data":[1000]})", R"({"data":[1e2]})",
      R"({"data":[1.]})", R"({"data":[255]})", R"({"data":[256]})", R"({"x":1e400,"data":[1]})",
      R"({"x":1e-400,"data":[1]})", R"({"x":-1.5E+3,"data":[1]})", R"({"x":123456789012345678901234,"data":[1]})",
      R"({"x":01,"data":[1]})", R"({"x":-,"data":[1]})", R"({"x":.5,"data":[1]})", R"({"x":+1,"data":[1]})",
      R"({"x":tru,"data":[1]})", R"({"x":nul,"data":[1]})", R"({"x":[true,false,null,{}],"data":[1]})",
      R"({"data":[1]} trailing garbage)", R"({"data":[1])", R"({"data":[1)", R"({"data":)", R"({"name":"a)",
      R"({"name":"a\"b\\c\/d\b\f\n\r\t"})", R"({"name":"\ud83d\ude00"})", R"({"name":"\ud83d"})",
      R"({"name":"\ude00"})", R"({"name":"\ud83d\u0041"})", R"({"name":"\u12"})", R"({"name":"\x"})",
      "{\"name\":\"a\x01\"}", "{\"name\":\"a\x7f\"}", "{\"name\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}",
      "{\"name\":\"\xc0\x80\"}", "{\"name\":\"\xed\xa0\x80\"}", "{\"name\":\"\xf4\x90\x80\x80\"}",
      "{\"name\":\"\x80\"}", "{\"name\":\"\xe2\x82\"}", "{\"x\":\"\xff\",\"name\":\"a\"}",
      std::string("{\"name\":\"a\0b\"}", 13), std::string("{\"data\":[1,\0]}", 14),
      R"({"x":{"data":[1]},"name":[1],"dir":{"a":"b"}})", R"({"x":[[[[[[[[[[]]]]]]]]]],"dir":"d"})",
      R"({"x":[1}],"dir":"d"})", R"({"x":{"a"}, "dir":"d"})", R"({"x":{"a":1,},"dir":"d"})", "{}", "[]", "",
      "null", R"("data")", "{\"data\"\n:\t[\r1\n]}",
      // Duplicate keys: the last member counts, whatever the earlier ones held.
      R"({"name":"first","name":"last"})", R"({"name":5,"name":"last"})", R"({"name":"first","name":5})",
      R"({"name":"a","x":1,"name":"b","dir":"c","name":"é"})", R"({"data":[1],"data":[2,3]})",
      R"({"data":[1,"x",3],"data":[4]})", R"({"data":[4],"data":[1,"x",3]})", R"({"data":[4],"data":[1,[2],3]})",
      R"({"data":[300],"data":[]})", R"({"data":{"a":[1]},"data":[9]})", R"({"name":{"name":"inner"},"name":"o"})",
      R"({"name":"a","name":"b"} trailing)", R"({"name":"a","name":"b)", R"({"name":"a","name":)",
      R"({"data":[1],"data":[2,)", R"({"data":[1],"x":1e-400,"data":[2]})", R"({"data":[1],"x":1e400,"data":[2]})",
      R"({"data":[1],"data":[2]})", R"({"name":"a","name":"b",})", R"({"name":"a",,"name":"b"})",
  };
  // Faults inside and at the edges of the 64-byte blocks.
  for (const char* fault : {"", "01", "00", "256", "1000", "-1", "1.5", " 1", "1 ", "\"1\"", "-0", "9999999999999999999"})
    for (size_t at : {0, 1, 20, 21, 22, 40, 100, 198, 199}) {
      texts.push_back("{\"data\":" + long_array(fault, at) + ",\"name\":\"n\"}");
      texts.push_back("{\"x\":" + long_array(fault, at) + ",\"name\":\"n\",\"data\":[3]}");
    }
  // Skipped arrays: long numbers, a number of more digits than a block,
  // one too long to be finite as a double.
  std::string wide = "[";
  for (int i = 0; i < 100; ++i) wide += std::to_string(100000007ull * static_cast<unsigned>(i)) + ",";
  texts.push_back("{\"x\":" + wide + "1],\"name\":\"n\"}");
  texts.push_back("{\"x\":" + wide + std::string(70, '7') + "," + long_array("1", 0) + "],\"name\":\"n\"}");
  texts.push_back("{\"x\":" + wide + std::string(400, '9') + "],\"name\":\"n\"}");
  for (const std::string& t : texts) expect_same(t);
}

// Random JSON of the shapes pages send, with keys and values of every kind.
class TextMaker {
 public:
  explicit TextMaker(uint64_t seed) : rng_(seed) {}

  std::string object() {
    std::string text = "{";
    const int members = pick(0, 5);
    for (int i = 0; i < members; ++i) {
      if (i) text += ',' + space();
      text += key() + space() + ':' + space() + value(0);
    }
    return text + "}";
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string space() { return pick(0, 5) == 0 ? std::string(" \n\t\r").substr(pick(0, 3), 1) : ""; }
  std::string key() {
    static const char* const keys[] = {"\"data\"", "\"name\"", "\"dir\"", "\"x\"", "\"d\\u0061ta\"", "\"nam\\u0065\"", "\"\""};
    return keys[pick(0, 6)];
  }
  std::string string() {
    static const char* const parts[] = {"abc", "\\\"", "\\\\", "\\/", "\\n", "\\u00e9", "\\ud83d\\ude00", "\xc3\xa9",
                                        "\xf0\x9f\x98\x80", "\xe2\x82\xac", " ", "\\u0000", "~\x7f"};
    std::string text = "\"";
    for (int i = pick(0, 4); i > 0; --i) text += parts[pick(0, 12)];
    return text + "\"";
  }
  std::string number() {
    static const char* const numbers[] = {"0", "7", "255", "-3", "1.5", "-0.25e-3", "2E10", "123456789012345678",
                                          "1234567890123456789012"};
    return numbers[pick(0, 8)];
  }
  std::string byte_array() {
    std::string text = "[";
    const int n = pick(0, 3) == 0 ? pick(0, 3) : pick(20, 300);
    const bool spaced = pick(0, 4) == 0;
    for (int i = 0; i < n; ++i) {
      if (i) text += spaced ? ", " : ",";
      text += std::to_string(pick(0, 255));
    }
    return text + "]";
  }
  std::string value(int depth) {
    switch (pick(0, depth < 3 ? 8 : 5)) {
      case 0: return string();
      case 1: return number();
      case 2: return std::string(pick(0, 2) == 0 ? "true" : pick(0, 1) ? "false" : "null");
      case 3:
      case 4:
      case 5: return byte_array();
      case 6:
      case 7: {
        std::string text = "[";
        for (int i = pick(0, 3); i > 0; --i) text += value(depth + 1) + (i > 1 ? "," : "");
        return text + "]";
      }
      default: {
        std::string text = "{";
        for (int i = pick(0, 3); i > 0; --i) text += key() + ":" + value(depth + 1) + (i > 1 ? "," : "");
        return text + "}";
      }
    }
  }

  std::mt19937_64 rng_;
};

TEST(ArgsScan, AgreesWithTheReaderOnRandomTexts) {
  TextMaker maker(20261231);
  Tally valid;
  for (int i = 0; i < 3000; ++i) expect_same(maker.object(), &valid);
  // Valid texts without the rare forms the scanner leaves to the reader.
  EXPECT_EQ(valid.fast_ok, valid.full_ok);
  EXPECT_GT(valid.full_ok, 2000);

  std::mt19937_64 rng(7);
  const std::string interesting = std::string("\"\\,:[]{}0159-.eE \n", 18) + std::string("\0\xff\xc3\x80", 4);
  for (int i = 0; i < 6000; ++i) {
    std::string text = maker.object();
    for (int m = std::uniform_int_distribution<int>(1, 3)(rng); m > 0 && !text.empty(); --m) {
      const size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
      const char c = interesting[std::uniform_int_distribution<size_t>(0, interesting.size() - 1)(rng)];
      switch (rng() % 4) {
        case 0: text[at] = c; break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
        case 2: text.erase(at, 1); break;
        default: text.resize(at); break;
      }
    }
    expect_same(text);
  }
}

}  // namespace
