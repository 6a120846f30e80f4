// Listing a granted folder and reading a file in one: the folder entries,
// their JSON form and order, and the byte-array answer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

inline constexpr std::string_view kNotAFolder = "这不是一个文件夹";
inline constexpr std::string_view kFileNotFound = "找不到这个文件";

struct FolderEntry {
  std::string name;  // UTF-8, invalid bytes as U+FFFD
  std::string path;  // canonical folder + separator + name, likewise
  uint64_t size = 0;
  bool is_dir = false;
};

// Appends {"name":…,"path":…,"size":…,"is_dir":…} compactly to `out`.
void folder_entry_to_json(std::string& out, const FolderEntry& entry);

// Sorts by name, comparing UTF-8 bytes as unsigned values (shorter first on
// a common beginning); stable.
void sort_folder_entries(std::vector<FolderEntry>& entries);

// The compact JSON array of the entries.
std::string folder_entries_json(const std::vector<FolderEntry>& entries);

// The compact JSON array of the bytes as decimals: [97,98,99].
std::string byte_array_json(std::span<const uint8_t> bytes);
// The same, appended to `out` (whose capacity is reused).
void append_byte_array_json(std::string& out, std::span<const uint8_t> bytes);

// `folder` joined with `name` by one separator of this system (none added
// after a trailing one).
std::string join_child_path(std::string_view folder, std::string_view name);

}  // namespace shell
