// no OS calls here
#include "platform/framework/records.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "platform/base/json_write.h"
#include "platform/base/utf.h"

namespace fw {

RecordsBuilder::RecordsBuilder(size_t count, std::vector<uint8_t> room) : count_(count), out_(std::move(room)) {
  out_.clear();
  if (count > std::numeric_limits<uint32_t>::max()) error_ = "too many records";
  put_u32(count);
  put_u32(0);  // the column count, set by finish()
}

void RecordsBuilder::put_u32(uint64_t v) {
  if (v > std::numeric_limits<uint32_t>::max()) {
    if (error_.empty()) error_ = "records too large";
    v = 0;
  }
  for (int b = 0; b < 4; ++b) out_.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

void RecordsBuilder::put_text(std::string_view text) {
  if (base::is_valid_utf8(text)) {
    put_u32(text.size());
    out_.insert(out_.end(), text.begin(), text.end());
  } else {
    put_text(base::utf8_lossy(text));
  }
}

void RecordsBuilder::begin_column(std::string_view key, RecordsColumnKind kind) {
  for (const std::string& k : keys_)
    if (k == key && error_.empty()) error_ = "repeated key";
  keys_.emplace_back(key);
  kinds_.push_back(kind);
  ++columns_;
  out_.push_back(static_cast<uint8_t>(kind));
  put_text(key);
}

uint8_t* RecordsBuilder::begin_fixed(std::string_view key, RecordsColumnKind kind, size_t width) {
  begin_column(key, kind);
  const size_t at = out_.size();
  out_.resize(at + count_ * width);
  return out_.data() + at;
}

char* RecordsBuilder::begin_texts(std::string_view key, std::string_view prefix, size_t bytes) {
  begin_column(key, RecordsColumnKind::Texts);
  put_text(prefix);
  put_u32(0);  // the text's length, set by end_texts()
  text_start_ = out_.size();
  ends_.assign(count_, 0);
  if (bytes > std::numeric_limits<uint32_t>::max()) {
    fail("records too large");
    return nullptr;
  }
  // The text and its ends, and room for a number and a flag column after
  // them (and their keys and prefixes), so that a usual table is not moved
  // to fresh memory while it grows.
  out_.reserve(out_.size() + bytes + 4 * count_ + 9 * count_ + 1024);
  out_.resize(text_start_ + bytes);
  return reinterpret_cast<char*>(out_.data() + text_start_);
}

void RecordsBuilder::end_texts(size_t used) {
  out_.resize(text_start_ + used);
  // The parts are checked as one text: valid UTF-8 with every part ending
  // where a character starts means every part is valid by itself. Only
  // when not are they repaired one by one.
  const auto text = [&] {
    return std::string_view(reinterpret_cast<const char*>(out_.data()) + text_start_, out_.size() - text_start_);
  };
  const auto part_ends_in_character = [&] {
    const std::string_view t = text();
    for (const uint32_t end : ends_)
      if (end < t.size() && (static_cast<uint8_t>(t[end]) & 0xC0) == 0x80) return true;
    return false;
  };
  if (!base::is_valid_utf8(text()) || part_ends_in_character()) {
    const std::string raw(text());
    out_.resize(text_start_);
    uint32_t begin = 0;
    for (uint32_t& end : ends_) {
      const std::string repaired = base::utf8_lossy(std::string_view(raw).substr(begin, end - begin));
      begin = end;
      out_.insert(out_.end(), repaired.begin(), repaired.end());
      const size_t at = out_.size() - text_start_;
      if (at > std::numeric_limits<uint32_t>::max() && error_.empty()) error_ = "records too large";
      end = static_cast<uint32_t>(at);
    }
  }
  const size_t length = out_.size() - text_start_;
  for (int b = 0; b < 4; ++b) out_[text_start_ - 4 + b] = static_cast<uint8_t>(length >> (8 * b));
  const size_t at = out_.size();
  out_.resize(at + 4 * ends_.size());
  uint8_t* p = out_.data() + at;
  for (uint32_t end : ends_) {
    for (int b = 0; b < 4; ++b) *p++ = static_cast<uint8_t>(end >> (8 * b));
  }
}

void RecordsBuilder::texts_like(std::string_view key, std::string_view prefix, size_t column) {
  begin_column(key, RecordsColumnKind::TextsLike);
  put_text(prefix);
  if ((column >= kinds_.size() - 1 || kinds_[column] != RecordsColumnKind::Texts) && error_.empty())
    error_ = "texts_like without its texts column";
  put_u32(column);
}

base::Result<Records> RecordsBuilder::finish() && {
  if (error_.empty() && count_ > 0 && columns_ == 0) error_ = "records without columns";
  if (!error_.empty()) return base::Error(error_);
  for (int b = 0; b < 4; ++b) out_[4 + b] = static_cast<uint8_t>(columns_ >> (8 * b));
  Records records;
  records.count_ = count_;
  records.encoded_ = std::move(out_);
  return records;
}

std::string Records::json_text() const { return records_json_text(encoded_); }

std::string records_json_text(std::span<const uint8_t> encoded) {
  auto view = decode_records(encoded);
  if (!view) return "null";
  // Per column the text before its value: the key (after a comma but for
  // the first) and, for texts, the opening quote and the prefix's
  // characters. Room for a record without escapes: the heads, the braces
  // and comma, a quote, 20 digits or "false" per value, and the parts.
  std::vector<std::string> heads;
  size_t room = 2;
  for (size_t c = 0; c < view->columns.size(); ++c) {
    const RecordsColumn& column = view->columns[c];
    std::string head = c == 0 ? "" : ",";
    base::append_json_string(head, column.key);
    head += ':';
    if (column.kind == RecordsColumnKind::Texts || column.kind == RecordsColumnKind::TextsLike) {
      head += '"';
      base::append_json_string_chars(head, column.prefix);
    }
    const RecordsColumn& parts = column.kind == RecordsColumnKind::TextsLike ? view->columns[column.like] : column;
    room += view->count * (head.size() + 20) + parts.text.size();
    heads.push_back(std::move(head));
  }
  room += view->count * 3;
  std::string out;
  out.reserve(room);
  out += '[';
  for (size_t i = 0; i < view->count; ++i) {
    out += i ? ",{" : "{";
    for (size_t c = 0; c < view->columns.size(); ++c) {
      const RecordsColumn& column = view->columns[c];
      out += heads[c];
      switch (column.kind) {
        case RecordsColumnKind::Texts:
        case RecordsColumnKind::TextsLike:
          base::append_json_string_chars(out, view->part(c, i));
          out += '"';
          break;
        case RecordsColumnKind::Numbers: {
          char digits[24];
          out.append(digits, std::to_chars(digits, digits + sizeof digits, RecordsView::number(column, i)).ptr);
          break;
        }
        case RecordsColumnKind::Flags:
          out += RecordsView::flag(column, i) ? "true" : "false";
          break;
      }
    }
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace fw
