// Record answers: their JSON text (what every route without a binary form
// sends, and what the page must end up with on the binary one), the builder's
// rules, the decoder's checks of the encoded form, and which responder gets
// what.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/framework/command.h"
#include "platform/framework/headless/headless.h"
#include "platform/framework/records.h"

namespace {

using fw::RecordsBuilder;

struct Entry {
  std::string name;
  uint64_t size;
  bool dir;
};

const std::vector<Entry> kEntries = {
    {"plain.txt", 0, false},
    {"", 1, true},
    {"quote\"back\\slash\nline\x01", 9007199254740993ull, false},
    {"案卷 2026 é", std::numeric_limits<uint64_t>::max(), true},
    {"\xF0\x9F\x98\x80 four bytes", 42, false},
};

fw::Records entries_table(const std::vector<Entry>& entries, std::string_view prefix) {
  RecordsBuilder b(entries.size());
  b.texts("name", "", [&](size_t i) { return std::string_view(entries[i].name); });
  b.texts_like("path", prefix, 0);
  b.numbers("size", [&](size_t i) { return entries[i].size; });
  b.flags("is_dir", [&](size_t i) { return entries[i].dir; });
  auto records = std::move(b).finish();
  EXPECT_TRUE(records) << (records ? "" : records.error().text());
  return std::move(*records);
}

// The JSON text a plain writer makes of the same objects.
std::string reference_json(const std::vector<Entry>& entries, const std::string& prefix) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Entry& e : entries)
    out.push_back({{"name", e.name}, {"path", prefix + e.name}, {"size", e.size}, {"is_dir", e.dir}});
  return out.dump();
}

TEST(Records, JsonTextIsWhatAPlainWriterWrites) {
  for (const std::string prefix : {"", "/home/u/案卷/", "C:\\Users\\\"q\"\\"}) {
    const fw::Records table = entries_table(kEntries, prefix);
    EXPECT_EQ(table.count(), kEntries.size());
    EXPECT_EQ(table.json_text(), reference_json(kEntries, prefix)) << prefix;
  }
  EXPECT_EQ(entries_table({}, "/x/").json_text(), "[]");
  EXPECT_EQ(RecordsBuilder(0).finish()->json_text(), "[]");
}

TEST(Records, BytesThatAreNotUtf8AreWrittenAsReplacement) {
  RecordsBuilder b(2);
  const std::string parts[] = {"ok", "bad\xFF" "byte"};
  b.texts("n\xC0", "p\xE6/", [&](size_t i) { return std::string_view(parts[i]); });
  b.texts_like("path", "/\xFE/", 0);
  const auto table = std::move(b).finish();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->json_text(),
            "[{\"n\xEF\xBF\xBD\":\"p\xEF\xBF\xBD/ok\",\"path\":\"/\xEF\xBF\xBD/ok\"},"
            "{\"n\xEF\xBF\xBD\":\"p\xEF\xBF\xBD/bad\xEF\xBF\xBD" "byte\",\"path\":\"/\xEF\xBF\xBD/bad\xEF\xBF\xBD" "byte\"}]");
  EXPECT_TRUE(fw::decode_records(table->encoded()));
  // A character split between two parts is valid as one text, yet neither
  // part is.
  RecordsBuilder split(2);
  const std::string halves[] = {"a\xC3", "\xA9z"};
  split.texts("n", "", [&](size_t i) { return std::string_view(halves[i]); });
  EXPECT_EQ(std::move(split).finish()->json_text(), "[{\"n\":\"a\xEF\xBF\xBD\"},{\"n\":\"\xEF\xBF\xBDz\"}]");
}

TEST(Records, BuilderRefusesWhatThePageCouldNotBuild) {
  const auto parts = [](size_t) { return std::string_view("x"); };
  struct Case {
    const char* name;
    std::function<void(RecordsBuilder&)> build;
    const char* error;
  };
  const Case cases[] = {
      {"repeated key", [&](RecordsBuilder& b) { b.texts("a", "", parts); b.flags("a", [](size_t) { return true; }); },
       "repeated key"},
      {"like itself", [](RecordsBuilder& b) { b.texts_like("a", "", 0); }, "texts_like without its texts column"},
      {"like a later column",
       [&](RecordsBuilder& b) { b.texts_like("a", "", 1); b.texts("b", "", parts); },
       "texts_like without its texts column"},
      {"like numbers",
       [](RecordsBuilder& b) { b.numbers("a", [](size_t) { return 1; }); b.texts_like("b", "", 0); },
       "texts_like without its texts column"},
      {"no columns", [](RecordsBuilder&) {}, "records without columns"},
      {"like a like", [&](RecordsBuilder& b) { b.texts("a", "", parts); b.texts_like("b", "", 0); b.texts_like("c", "", 1); },
       "texts_like without its texts column"},
      // The texts are measured, then copied: one that has grown in between
      // would be written past its room.
      {"a text that grows",
       [](RecordsBuilder& b) {
         int calls = 0;
         b.texts("a", "", [&](size_t) { return std::string_view(++calls > 4 ? "xyz" : "x"); });
       },
       "a text changed while the records were built"},
  };
  for (const Case& c : cases) {
    RecordsBuilder b(3);
    c.build(b);
    auto table = std::move(b).finish();
    ASSERT_FALSE(table) << c.name;
    EXPECT_EQ(table.error().text(), c.error) << c.name;
  }
}

TEST(Records, DecoderReadsBackWhatWasBuilt) {
  const fw::Records table = entries_table(kEntries, "/f/");
  auto view = fw::decode_records(table.encoded());
  ASSERT_TRUE(view) << view.error().text();
  ASSERT_EQ(view->count, kEntries.size());
  ASSERT_EQ(view->columns.size(), 4u);
  EXPECT_EQ(view->columns[1].kind, fw::RecordsColumnKind::TextsLike);
  EXPECT_EQ(view->columns[1].prefix, "/f/");
  for (size_t i = 0; i < kEntries.size(); ++i) {
    EXPECT_EQ(view->part(0, i), kEntries[i].name);
    EXPECT_EQ(view->part(1, i), kEntries[i].name);
    EXPECT_EQ(fw::RecordsView::number(view->columns[2], i), kEntries[i].size);
    EXPECT_EQ(fw::RecordsView::flag(view->columns[3], i), kEntries[i].dir);
  }
}

// The encoded form of a small table, written by hand so that each case can
// break one thing the decoder must see.
struct Writer {
  std::vector<uint8_t> out;
  Writer& u8(uint8_t v) {
    out.push_back(v);
    return *this;
  }
  Writer& u32(uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
    return *this;
  }
  Writer& u64(uint64_t v) {
    for (int b = 0; b < 8; ++b) out.push_back(uint8_t(v >> (8 * b)));
    return *this;
  }
  Writer& text(std::string_view t) {
    u32(uint32_t(t.size()));
    out.insert(out.end(), t.begin(), t.end());
    return *this;
  }
};

struct Parts {
  std::string key = "name", text = "ab\xC3\xA9" "c";
  std::vector<uint32_t> ends = {2, 4, 5};
  uint8_t like_kind = 1;
  uint32_t like = 0;
  std::string second_key = "path";
  uint8_t flag = 1;
  uint32_t count = 3;
  uint32_t columns = 3;
};

std::vector<uint8_t> encode(const Parts& p) {
  Writer w;
  w.u32(p.count).u32(p.columns);
  w.u8(0).text(p.key).text("").text(p.text);
  for (uint32_t e : p.ends) w.u32(e);
  w.u8(p.like_kind).text(p.second_key).text("/d/").u32(p.like);
  w.u8(3).text("is_dir").u8(0).u8(p.flag).u8(0);
  return w.out;
}

TEST(Records, DecoderRefusesEveryBrokenPart) {
  ASSERT_TRUE(fw::decode_records(encode(Parts{})));
  EXPECT_EQ(fw::records_json_text(encode(Parts{})),
            "[{\"name\":\"ab\",\"path\":\"/d/ab\",\"is_dir\":false},{\"name\":\"\xC3\xA9\",\"path\":\"/d/\xC3\xA9\","
            "\"is_dir\":true},{\"name\":\"c\",\"path\":\"/d/c\",\"is_dir\":false}]");
  struct Case {
    const char* name;
    std::function<void(Parts&)> broken;
  };
  const Case cases[] = {
      {"ends out of order", [](Parts& p) { p.ends = {4, 2, 5}; }},
      {"end past the text", [](Parts& p) { p.ends = {2, 4, 6}; }},
      {"text left over", [](Parts& p) { p.ends = {2, 4, 4}; }},
      {"end inside a character", [](Parts& p) { p.ends = {3, 4, 5}; }},
      {"text not UTF-8", [](Parts& p) { p.text = "ab\xC3(c"; }},
      {"key not UTF-8", [](Parts& p) { p.key = "n\xFF"; }},
      {"repeated key", [](Parts& p) { p.second_key = "name"; }},
      {"like itself", [](Parts& p) { p.like = 1; }},
      {"like a later column", [](Parts& p) { p.like = 2; }},
      {"unknown kind", [](Parts& p) { p.like_kind = 4; }},
      {"flag not 0 or 1", [](Parts& p) { p.flag = 2; }},
      {"more records than the columns hold", [](Parts& p) { p.count = 4; }},
      {"more columns than there are", [](Parts& p) { p.columns = 4; }},
      {"a column left over", [](Parts& p) { p.columns = 2; }},
  };
  for (const Case& c : cases) {
    Parts p;
    c.broken(p);
    EXPECT_FALSE(fw::decode_records(encode(p))) << c.name;
    EXPECT_EQ(fw::records_json_text(encode(p)), "null") << c.name;
  }
  // Every cut of a whole table, and one byte more.
  const std::vector<uint8_t> whole = entries_table(kEntries, "/f/").encoded();
  for (size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(fw::decode_records(std::span(whole).first(n))) << "cut at " << n;
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(fw::decode_records(longer));
  // A count near the top of u32 with no room for it fails on the lengths,
  // not by reading past the end.
  Parts huge;
  huge.count = std::numeric_limits<uint32_t>::max();
  EXPECT_FALSE(fw::decode_records(encode(huge)));
  // Records without columns: nothing bounds how many are claimed.
  EXPECT_FALSE(fw::decode_records(Writer().u32(std::numeric_limits<uint32_t>::max()).u32(0).out));
  EXPECT_EQ(fw::records_json_text(Writer().u32(0).u32(0).out), "[]");
}

// Which responder gets the records and which their JSON text.
struct Settled {
  bool ok = false;
  bool records = false;
  std::string text;
};

class TextOnly : public fw::Responder {
 public:
  explicit TextOnly(Settled* out) : out_(out) {}
  void settle(bool ok, std::string text) override { *out_ = {ok, false, std::move(text)}; }

 protected:
  Settled* out_;
};

class WithRecords final : public TextOnly {
 public:
  using TextOnly::TextOnly;
  void settle_records(fw::Records records) override { *out_ = {true, true, records.json_text()}; }
};

TEST(Records, TakeTheirOwnRouteWhereThereIsOneAndJsonTextElsewhere) {
  auto app = fw::headless::TestApp::start(fw::Builder(), fw::Context{}, nullptr);
  const std::string expected = reference_json(kEntries, "/f/");
  const auto answer = [] { return fw::Answer::records(entries_table(kEntries, "/f/")); };
  const auto plain = [&](fw::CommandCall c) { fw::respond_to_page(std::move(c), answer()); };
  const auto guarded = [&](fw::CommandCall c) {
    fw::run_command_guarded(std::move(c), [&](fw::CommandCall inner) { fw::respond_to_page(std::move(inner), answer()); });
  };
  for (const auto& [name, respond] :
       {std::pair<const char*, std::function<void(fw::CommandCall)>>{"answer", plain}, {"guarded", guarded}}) {
    for (const bool binary : {true, false}) {
      Settled got;
      std::unique_ptr<fw::Responder> r;
      if (binary) r = std::make_unique<WithRecords>(&got);
      else r = std::make_unique<TextOnly>(&got);
      respond(fw::CommandCall("list_folder", "{}", app->handle(), std::move(r)));
      EXPECT_TRUE(got.ok) << name;
      EXPECT_EQ(got.records, binary) << name;
      EXPECT_EQ(got.text, expected) << name;
    }
  }
}

}  // namespace
