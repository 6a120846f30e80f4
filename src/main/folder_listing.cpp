#include "src/main/folder_listing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/base/json_write.h"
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

FolderEntry entry_for(const std::string& folder, const os::DirEntry& child) {
  return FolderEntry{.name = base::utf8_lossy(child.name),
                     .path = base::utf8_lossy(join_child_path(folder, child.name)),
                     .size = child.metadata.size,
                     .is_dir = child.metadata.kind == os::FileKind::Directory};
}

fw::Answer list_folder_answer(const fw::CommandCall& call) {
  auto path = fw::command_arg_string(call, "path");
  if (!path) return fw::Answer::error(path.error().text());
  auto folder = check_folder_grant(fw::command_app_handle(call), *path);
  if (!folder) return fw::Answer::error(folder.error().text());
  auto meta = os::file_metadata(*folder, os::FollowLinks::Yes);
  if (!meta || meta->kind != os::FileKind::Directory) return fw::Answer::error(std::string(kNotAFolder));
  auto children = os::list_directory(*folder);
  if (!children) return fw::Answer::error(children.error().text());
  std::vector<FolderEntry> entries;
  entries.reserve(children->size());
  for (const auto& child : *children) entries.push_back(entry_for(*folder, child));
  sort_folder_entries(entries);
  return fw::Answer::json(folder_entries_json(entries));
}

fw::Answer read_file_answer(const fw::CommandCall& call) {
  auto path = fw::command_arg_string(call, "path");
  if (!path) return fw::Answer::error(path.error().text());
  auto file = check_folder_grant(fw::command_app_handle(call), *path);
  if (!file) return fw::Answer::error(file.error().text());
  auto meta = os::file_metadata(*file, os::FollowLinks::Yes);
  if (!meta || meta->kind == os::FileKind::Directory || meta->kind == os::FileKind::Symlink)
    return fw::Answer::error(std::string(kFileNotFound));
  auto bytes = os::read_whole_file(*file);
  if (!bytes) return fw::Answer::error(bytes.error().text());
  return fw::Answer::bytes(std::move(*bytes));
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
  std::stable_sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    const size_t n = std::min(a.name.size(), b.name.size());
    const int c = std::memcmp(a.name.data(), b.name.data(), n);  // memcmp compares unsigned bytes
    return c != 0 ? c < 0 : a.name.size() < b.name.size();
  });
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
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace shell
