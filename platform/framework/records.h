// Record answers: an Array of objects that all have the same keys in the
// same order, kept by column. A route that can carry them builds the objects
// in the page from the columns, with no JSON text in between; any other
// route sends their JSON text, which the page parses to the same Array.
//
// A column is one key's values:
//   texts       each value is a prefix shared by the column, then the
//               record's own part;
//   texts_like  the same, with the parts of an earlier texts column;
//   numbers     unsigned integers (the page sees the nearest Number, as
//               JSON.parse of their digits gives);
//   flags       true or false.
//
// The encoded form, as the web process reads it (both sides are built from
// this tree, always together). Integers are little-endian, lengths u32:
//   u32 count, u32 column count, then per column:
//   u8 kind, key, and by kind
//     texts:      prefix, u32 text length, the parts' text one after another,
//                 u32 end of each part in the text (count of them);
//     texts_like: prefix, u32 index of the texts column;
//     numbers:    u64 per record;
//     flags:      u8 per record, 0 or 1;
//   where key and prefix are u32 length and UTF-8 bytes. Nothing follows.
// No OS calls here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace fw {

enum class RecordsColumnKind : uint8_t { Texts = 0, TextsLike = 1, Numbers = 2, Flags = 3 };

// A finished table, in its encoded form.
class Records {
 public:
  size_t count() const { return count_; }
  const std::vector<uint8_t>& encoded() const { return encoded_; }
  std::vector<uint8_t> take_encoded() && { return std::move(encoded_); }
  // The JSON text of the Array: keys in column order, compact.
  std::string json_text() const;

 private:
  friend class RecordsBuilder;
  size_t count_ = 0;
  std::vector<uint8_t> encoded_;
};

// Builds a table column by column; keys must differ from each other, and
// records need at least one column.
class RecordsBuilder {
 public:
  // `room`: a buffer to write into, emptied first; its capacity is used
  // (a caller may back it with memory before handing it over).
  explicit RecordsBuilder(size_t count, std::vector<uint8_t> room = {});

  // `part(i)` answers record i's part (a string_view valid during the call);
  // bytes that are not UTF-8 are written as U+FFFD.
  template <class Part>
  void texts(std::string_view key, std::string_view prefix, Part&& part) {
    size_t bytes = 0;
    for (size_t i = 0; i < count_; ++i) bytes += std::string_view(part(i)).size();
    char* text = begin_texts(key, prefix, bytes);
    size_t used = 0;
    for (size_t i = 0; text && i < count_; ++i) {
      const std::string_view p = part(i);
      if (p.size() > bytes - used) {
        fail("a text changed while the records were built");
        break;
      }
      std::memcpy(text + used, p.data(), p.size());
      used += p.size();
      ends_[i] = static_cast<uint32_t>(used);
    }
    end_texts(used);
  }
  // Values of `prefix` and the parts of column `column` (a texts column).
  void texts_like(std::string_view key, std::string_view prefix, size_t column);
  template <class Value>
  void numbers(std::string_view key, Value&& value) {
    uint8_t* out = begin_fixed(key, RecordsColumnKind::Numbers, 8);
    for (size_t i = 0; i < count_; ++i, out += 8) put_u64(out, static_cast<uint64_t>(value(i)));
  }
  template <class Value>
  void flags(std::string_view key, Value&& value) {
    uint8_t* out = begin_fixed(key, RecordsColumnKind::Flags, 1);
    for (size_t i = 0; i < count_; ++i) out[i] = value(i) ? 1 : 0;
  }

  // Fails when the table breaks a rule above or a length does not fit.
  base::Result<Records> finish() &&;

 private:
  static void put_u64(uint8_t* p, uint64_t v) {
    for (int b = 0; b < 8; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
  }
  void begin_column(std::string_view key, RecordsColumnKind kind);
  void put_u32(uint64_t v);
  void put_text(std::string_view text);
  uint8_t* begin_fixed(std::string_view key, RecordsColumnKind kind, size_t width);
  // Makes room for the parts' `bytes` and their ends; nullptr when they
  // cannot fit.
  char* begin_texts(std::string_view key, std::string_view prefix, size_t bytes);
  // The parts' text is the first `used` bytes of that room.
  void end_texts(size_t used);
  void fail(const char* error) {
    if (error_.empty()) error_ = error;
  }

  size_t count_ = 0;
  uint32_t columns_ = 0;
  std::vector<uint8_t> out_;
  std::vector<RecordsColumnKind> kinds_;
  std::vector<std::string> keys_;
  std::vector<uint32_t> ends_;
  size_t text_start_ = 0;
  std::string error_;
};

// A decoded table: views into the encoded bytes.
struct RecordsColumn {
  RecordsColumnKind kind = RecordsColumnKind::Flags;
  std::string_view key;
  std::string_view prefix;  // texts, texts_like
  std::string_view text;    // texts: the parts one after another
  const uint8_t* ends = nullptr;    // texts: u32 per record
  uint32_t like = 0;                // texts_like: the texts column
  const uint8_t* values = nullptr;  // numbers: u64, flags: u8 per record
};

struct RecordsView {
  size_t count = 0;
  std::vector<RecordsColumn> columns;

  // Record i's part in texts column `column` (or the column it is like).
  std::string_view part(size_t column, size_t i) const;
  // End of record i's part in the text of texts column `column`.
  static uint32_t end_of(const RecordsColumn& column, size_t i);
  static uint64_t number(const RecordsColumn& column, size_t i);
  static bool flag(const RecordsColumn& column, size_t i) { return column.values[i] != 0; }
};

// Checks everything the encoded form promises (lengths, UTF-8 text with each
// part ending on a character, a texts_like column naming an earlier texts
// column, flags 0 or 1, distinct keys, a column for records to have,
// nothing left over); fails with a short reason.
base::Result<RecordsView> decode_records(std::span<const uint8_t> encoded);

// The JSON text of encoded records (Records::json_text); "null" for bytes
// that do not decode, which no builder writes.
std::string records_json_text(std::span<const uint8_t> encoded);

}  // namespace fw
