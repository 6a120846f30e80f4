#include "src/main/folder_listing.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>

#include "platform/base/json_write.h"
#include "platform/base/path_rules.h"
#include "platform/base/utf.h"
#include "platform/framework/command.h"
#include "platform/os/file_system.h"
#include "platform/os/memory.h"
#include "src/main/commands.h"
#include "src/main/folder_grants.h"

namespace shell {
namespace {

// For every byte value its text "d," "dd," or "ddd," in the low four bytes
// (padded with zeros) and the text's length above them, so that encoding a
// byte is one table load, one 4-byte store and one add.
struct ByteTable {
  std::array<uint64_t, 256> entry{};
  constexpr ByteTable() {
    for (int v = 0; v < 256; ++v) {
      uint8_t text[4] = {0, 0, 0, 0};
      int n = 0;
      if (v >= 100) text[n++] = static_cast<uint8_t>('0' + v / 100);
      if (v >= 10) text[n++] = static_cast<uint8_t>('0' + v / 10 % 10);
      text[n++] = static_cast<uint8_t>('0' + v % 10);
      text[n++] = ',';
      entry[v] = uint64_t{text[0]} | uint64_t{text[1]} << 8 | uint64_t{text[2]} << 16 | uint64_t{text[3]} << 24 |
                 static_cast<uint64_t>(n) << 32;
    }
  }
};
constexpr ByteTable kByteTable;

constexpr size_t kHugeAnswer = size_t{8} << 20;

inline char* put_byte(char* p, uint8_t b) {
  const uint64_t e = kByteTable.entry[b];
  const auto text = static_cast<uint32_t>(e);
  std::memcpy(p, &text, 4);
  return p + (e >> 32);
}

// Length of the array text: brackets, one comma fewer than bytes, and one
// to three digits each. Eight bytes at a time: adding 118 (or 28) to a byte's
// low seven bits carries into its top bit exactly when it is at least 10
// (or 100); bytes of 128 and more have the top bit already. The per-byte
// counts gather in the lanes of `lanes` (at most 2 a round, flushed before
// a lane can overflow), so no popcount instruction is needed.
size_t byte_array_length(std::span<const uint8_t> bytes) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kTop = 0x8080808080808080ull;
  constexpr uint64_t kEven = 0x00FF00FF00FF00FFull;
  size_t wide = 0;
  size_t i = 0;
  while (i + 8 <= bytes.size()) {
    uint64_t lanes = 0;
    for (int round = 0; round < 127 && i + 8 <= bytes.size(); ++round, i += 8) {
      uint64_t w;
      std::memcpy(&w, bytes.data() + i, 8);
      const uint64_t low = w & kLow7;
      lanes += ((((low + 0x7676767676767676ull) | w) & kTop) >> 7) + ((((low + 0x1C1C1C1C1C1C1C1Cull) | w) & kTop) >> 7);
    }
    const uint64_t pairs = (lanes & kEven) + ((lanes >> 8) & kEven);  // four 16-bit sums
    wide += static_cast<size_t>((pairs * 0x0001000100010001ull) >> 48);
  }
  for (; i < bytes.size(); ++i) wide += static_cast<size_t>(bytes[i] >= 10) + static_cast<size_t>(bytes[i] >= 100);
  return 2 * bytes.size() + 1 + wide;
}

bool name_before(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), n);  // memcmp compares unsigned bytes
  return c != 0 ? c < 0 : a.size() < b.size();
}

// A child as the answer sorts it: the start of its name as the page sees it
// (UTF-8, invalid bytes as U+FFFD) and its place in the listing.
struct SortItem {
  os::NameStart start;
  uint32_t child = 0;
};

// A fresh buffer from this size on is backed with memory in one call before
// it is written, rather than one page fault per page.
constexpr size_t kPopulateFrom = size_t{64} << 10;
// Below this many children a comparison sort is as quick as the radix
// sort's counting passes.
constexpr size_t kRadixFrom = 64;
constexpr size_t kStartBytes = 16;

template <class T>
void resize_fresh(std::vector<T>& v, size_t n) {
  v.reserve(n);
  if (n * sizeof(T) >= kPopulateFrom) (void)os::populate_memory(v.data(), n * sizeof(T));
  v.resize(n);
}

// The children in the answer's order: by name, equal names in listing order.
class SortedChildren {
 public:
  explicit SortedChildren(const os::ChildListing& listing);

  size_t size() const { return items_.size(); }
  // The i-th child of the answer: its place in the listing, and its name as
  // the page sees it.
  uint32_t child(size_t i) const { return items_[i].child; }
  std::string_view name(size_t i) const { return name_of(items_[i].child); }
  // The bytes of all names as the page sees them.
  size_t name_bytes() const { return name_bytes_; }

 private:
  std::string_view name_of(uint32_t child) const {
    return repaired_.empty() || repaired_[child].empty() ? listing_.name(child) : repaired_[child];
  }
  std::string_view rest_of(const SortItem& item) const {
    const std::string_view name = name_of(item.child);
    return name.substr(std::min(name.size(), kStartBytes));
  }
  void radix_sort(const uint64_t (&differ)[2]);
  void sort_equal_starts();

  const os::ChildListing& listing_;
  std::vector<SortItem> items_;
  // Empty, or for each child its name made UTF-8 (empty when it was so).
  std::vector<std::string_view> repaired_;
  std::deque<std::string> repaired_texts_;
  size_t name_bytes_ = 0;
};

// Names are sorted by their starts with a stable LSD radix sort, one byte a
// pass, that skips the byte places where all starts agree (names of one
// folder often share a long start), then each run of equal starts by the
// rest of the names (stable too). A name holds no NUL, so equal starts of a
// name shorter than sixteen bytes mean equal names.
SortedChildren::SortedChildren(const os::ChildListing& listing) : listing_(listing) {
  const size_t n = listing.size();
  resize_fresh(items_, n);
  uint64_t differ[2] = {0, 0};
  for (size_t i = 0; i < n; ++i) {
    SortItem& item = items_[i];
    item.child = static_cast<uint32_t>(i);
    if (listing.name_is_utf8(i)) {
      item.start = listing.name_start(i);
      name_bytes_ += listing.name(i).size();
    } else {
      if (repaired_.empty()) repaired_.resize(n);
      const std::string_view name = repaired_[i] = repaired_texts_.emplace_back(base::utf8_lossy(listing.name(i)));
      item.start = os::name_start(name);
      name_bytes_ += name.size();
    }
    differ[0] |= item.start.head ^ items_[0].start.head;
    differ[1] |= item.start.next ^ items_[0].start.next;
  }
  if (n < kRadixFrom) {
    std::stable_sort(items_.begin(), items_.end(), [&](const SortItem& a, const SortItem& b) {
      if (a.start.head != b.start.head) return a.start.head < b.start.head;
      if (a.start.next != b.start.next) return a.start.next < b.start.next;
      return name_before(rest_of(a), rest_of(b));
    });
    return;
  }
  radix_sort(differ);
  sort_equal_starts();
}

void SortedChildren::radix_sort(const uint64_t (&differ)[2]) {
  std::vector<SortItem> spare;
  resize_fresh(spare, items_.size());
  for (int place = kStartBytes - 1; place >= 0; --place) {
    const int word = place / 8;
    const int shift = 8 * (7 - place % 8);
    if (((differ[word] >> shift) & 0xFF) == 0) continue;
    const auto digit = [&](const SortItem& item) {
      return ((word == 0 ? item.start.head : item.start.next) >> shift) & 0xFF;
    };
    std::array<uint32_t, 257> start{};
    for (const SortItem& item : items_) ++start[digit(item) + 1];
    for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (const SortItem& item : items_) spare[start[digit(item)]++] = item;
    items_.swap(spare);
  }
}

void SortedChildren::sort_equal_starts() {
  const size_t n = items_.size();
  for (size_t from = 0; from < n;) {
    size_t to = from + 1;
    while (to < n && items_[to].start == items_[from].start) ++to;
    if (to - from > 1)
      std::stable_sort(items_.begin() + from, items_.begin() + to,
                       [&](const SortItem& a, const SortItem& b) { return name_before(rest_of(a), rest_of(b)); });
    from = to;
  }
}

// The children in the answer's order as FolderEntry records; `folder` is
// the canonical folder whose children they are. "path" is the folder joined
// with the name, so it travels as the folder's text and the names.
base::Result<fw::Records> listing_records(std::string_view folder, const os::ChildListing& listing,
                                          const SortedChildren& sorted) {
  // The encoded records: the names, their ends, a size and a flag each, and
  // the keys and the folder once.
  const size_t bytes = 1024 + folder.size() + sorted.size() * (4 + 8 + 1) + sorted.name_bytes();
  std::vector<uint8_t> room;
  room.reserve(bytes);
  if (bytes >= kPopulateFrom) (void)os::populate_memory(room.data(), room.capacity());
  fw::RecordsBuilder records(sorted.size(), std::move(room));
  records.texts("name", "", [&](size_t i) { return sorted.name(i); });
  records.texts_like("path", join_child_path(folder, ""), 0);
  records.numbers("size", [&](size_t i) { return listing.metadata(sorted.child(i)).size; });
  records.flags("is_dir", [&](size_t i) { return listing.metadata(sorted.child(i)).kind == os::FileKind::Directory; });
  return std::move(records).finish();
}

fw::Answer list_folder_answer(const fw::CommandCall& call) {
  auto path = fw::command_arg_string(call, "path");
  if (!path) return fw::Answer::error(path.error().text());
  auto folder = open_granted_item(fw::command_app_handle(call), *path);
  if (!folder) return fw::Answer::error(folder.error().text());
  if (folder->item.kind() != os::FileKind::Directory) return fw::Answer::error(std::string(kNotAFolder));
  // One pass over the opened folder itself; each entry's metadata is read
  // relative to it.
  auto listing = folder->item.list_children();
  if (!listing) return fw::Answer::error(listing.error().text());
  const SortedChildren sorted(*listing);
  auto records = listing_records(folder->path, *listing, sorted);
  if (!records) return fw::Answer::error(records.error().text());
  return fw::Answer::records(std::move(*records));
}

// The answer of read_file for the bytes read: the one place that decides
// how file content travels to the page.
fw::Answer file_content_answer(std::vector<uint8_t> bytes) { return fw::Answer::bytes(std::move(bytes)); }

fw::Answer read_file_answer(const fw::CommandCall& call) {
  auto path = fw::command_arg_string(call, "path");
  if (!path) return fw::Answer::error(path.error().text());
  auto file = open_granted_item(fw::command_app_handle(call), *path);
  if (!file) return fw::Answer::error(file.error().text());
  // A folder, FIFO, socket or device is no file to read: nothing of it is
  // opened for reading, so nothing can block.
  if (file->item.kind() != os::FileKind::File) return fw::Answer::error(std::string(kFileNotFound));
  auto bytes = file->item.read_all();
  if (!bytes) return fw::Answer::error(bytes.error().text());
  return file_content_answer(std::move(*bytes));
}

}  // namespace

void list_folder(fw::CommandCall call) {
  fw::Answer answer = list_folder_answer(call);
  fw::respond_to_page(std::move(call), std::move(answer));
}

void read_file(fw::CommandCall call) {
  fw::Answer answer = read_file_answer(call);
  fw::respond_to_page(std::move(call), std::move(answer));
}

void folder_entry_to_json(std::string& out, const FolderEntry& entry) {
  out += "{\"name\":";
  base::append_json_string(out, entry.name);
  out += ",\"path\":";
  base::append_json_string(out, entry.path);
  out += ",\"size\":";
  out += std::to_string(entry.size);
  out += entry.is_dir ? ",\"is_dir\":true}" : ",\"is_dir\":false}";
}

void sort_folder_entries(std::vector<FolderEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FolderEntry& a, const FolderEntry& b) { return name_before(a.name, b.name); });
}

std::string folder_entries_json(const std::vector<FolderEntry>& entries) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    folder_entry_to_json(out, entries[i]);
  }
  out += ']';
  return out;
}

void append_byte_array_json(std::string& out, std::span<const uint8_t> bytes) {
  if (bytes.empty()) {
    out += "[]";
    return;
  }
  const size_t old = out.size();
  const size_t length = byte_array_length(bytes);
  // A fresh answer of many MiB is mostly page faults to fill: ask for huge
  // pages before the memory is first touched.
  out.reserve(old + length + 3);
  if (length >= kHugeAnswer) os::prefer_huge_pages(out.data() + old, out.capacity() - old);
  out.resize(old + length + 3);  // the last 4-byte store may reach 3 bytes past the end
  char* p = out.data() + old;
  *p++ = '[';
  const uint8_t* in = bytes.data();
  const uint8_t* const end = in + bytes.size();
  for (; end - in >= 8; in += 8) {
    uint64_t word;
    std::memcpy(&word, in, 8);
    // Written out: a loop over the eight shifts is not unrolled at -O2.
    p = put_byte(p, static_cast<uint8_t>(word));
    p = put_byte(p, static_cast<uint8_t>(word >> 8));
    p = put_byte(p, static_cast<uint8_t>(word >> 16));
    p = put_byte(p, static_cast<uint8_t>(word >> 24));
    p = put_byte(p, static_cast<uint8_t>(word >> 32));
    p = put_byte(p, static_cast<uint8_t>(word >> 40));
    p = put_byte(p, static_cast<uint8_t>(word >> 48));
    p = put_byte(p, static_cast<uint8_t>(word >> 56));
  }
  for (; in < end; ++in) p = put_byte(p, *in);
  p[-1] = ']';  // replaces the last comma
  out.resize(old + length);
}

std::string byte_array_json(std::span<const uint8_t> bytes) {
  std::string out;
  append_byte_array_json(out, bytes);
  return out;
}

std::string join_child_path(std::string_view folder, std::string_view name) {
  return base::path_rules::join_child(folder, name);
}

}  // namespace shell
