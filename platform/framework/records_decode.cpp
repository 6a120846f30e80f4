// no OS calls here
// The decoder of record answers, apart from the builder: the web-process
// extension builds it too.
#include <cstring>
#include <set>

#include "platform/base/utf.h"
#include "platform/framework/records.h"

namespace fw {
namespace {

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool u8(uint8_t& v) {
    if (left() < 1) return false;
    v = bytes_[at_++];
    return true;
  }
  bool u32(uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    for (int b = 0; b < 4; ++b) v |= uint32_t{bytes_[at_ + b]} << (8 * b);
    at_ += 4;
    return true;
  }
  // `n` items of `width` bytes each.
  const uint8_t* take(uint64_t n, size_t width) {
    if (n > left() / width) return nullptr;
    const uint8_t* p = bytes_.data() + at_;
    at_ += static_cast<size_t>(n) * width;
    return p;
  }
  bool text(std::string_view& v) {
    uint32_t n = 0;
    if (!u32(n)) return false;
    const uint8_t* p = take(n, 1);
    if (!p) return false;
    v = std::string_view(reinterpret_cast<const char*>(p), n);
    return true;
  }
  size_t left() const { return bytes_.size() - at_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

bool continues_character(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

base::Error bad(const char* what) { return base::Error(std::string("invalid records: ") + what); }

}  // namespace

uint32_t RecordsView::end_of(const RecordsColumn& column, size_t i) {
  const uint8_t* p = column.ends + 4 * i;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint64_t RecordsView::number(const RecordsColumn& column, size_t i) {
  const uint8_t* p = column.values + 8 * i;
  uint64_t v = 0;
  for (int b = 0; b < 8; ++b) v |= uint64_t{p[b]} << (8 * b);
  return v;
}

std::string_view RecordsView::part(size_t column, size_t i) const {
  const RecordsColumn& c =
      columns[column].kind == RecordsColumnKind::TextsLike ? columns[columns[column].like] : columns[column];
  const uint32_t begin = i == 0 ? 0 : end_of(c, i - 1);
  return c.text.substr(begin, end_of(c, i) - begin);
}

base::Result<RecordsView> decode_records(std::span<const uint8_t> encoded) {
  Reader in(encoded);
  RecordsView view;
  uint32_t count = 0, columns = 0;
  if (!in.u32(count) || !in.u32(columns)) return bad("short header");
  // Every column takes at least 5 bytes.
  if (columns > in.left() / 5) return bad("too many columns");
  view.count = count;
  view.columns.reserve(columns);
  std::set<std::string_view> keys;
  for (uint32_t c = 0; c < columns; ++c) {
    RecordsColumn column;
    uint8_t kind = 0;
    if (!in.u8(kind) || kind > uint8_t(RecordsColumnKind::Flags)) return bad("unknown column kind");
    column.kind = static_cast<RecordsColumnKind>(kind);
    if (!in.text(column.key) || !base::is_valid_utf8(column.key)) return bad("bad key");
    if (!keys.insert(column.key).second) return bad("repeated key");
    switch (column.kind) {
      case RecordsColumnKind::Texts: {
        if (!in.text(column.prefix) || !base::is_valid_utf8(column.prefix)) return bad("bad prefix");
        if (!in.text(column.text) || !base::is_valid_utf8(column.text)) return bad("bad text");
        column.ends = in.take(count, 4);
        if (!column.ends) return bad("short part ends");
        uint32_t last = 0;
        for (size_t i = 0; i < count; ++i) {
          const uint32_t end = RecordsView::end_of(column, i);
          if (end < last || end > column.text.size()) return bad("part ends out of order");
          if (end < column.text.size() && continues_character(column.text[end])) return bad("part ends in a character");
          last = end;
        }
        if (last != column.text.size()) return bad("text left over");
        break;
      }
      case RecordsColumnKind::TextsLike: {
        if (!in.text(column.prefix) || !base::is_valid_utf8(column.prefix)) return bad("bad prefix");
        if (!in.u32(column.like) || column.like >= c || view.columns[column.like].kind != RecordsColumnKind::Texts)
          return bad("texts_like without its texts column");
        break;
      }
      case RecordsColumnKind::Numbers:
        column.values = in.take(count, 8);
        if (!column.values) return bad("short numbers");
        break;
      case RecordsColumnKind::Flags:
        column.values = in.take(count, 1);
        if (!column.values) return bad("short flags");
        for (size_t i = 0; i < count; ++i)
          if (column.values[i] > 1) return bad("flag not 0 or 1");
        break;
    }
    view.columns.push_back(column);
  }
  if (in.left() != 0) return bad("bytes left over");
  // Each column holds something per record, so its bytes bound the count;
  // records without columns would not be bound by anything.
  if (count > 0 && columns == 0) return bad("records without columns");
  return view;
}

}  // namespace fw
