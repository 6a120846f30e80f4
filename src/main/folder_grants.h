// Folder grants: the folders the user chose in the folder dialog, kept in
// the grants store allowed-folders.json of the per-user data folder, and the
// gate that every file command passes first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/oneshot.h"
#include "platform/base/result.h"
#include "platform/framework/app.h"
#include "platform/os/file_system.h"

namespace shell {

inline constexpr std::string_view kGrantsStoreName = "allowed-folders.json";
inline constexpr std::string_view kFolderDialogTitle = "选择本案本地文件夹";
inline constexpr std::string_view kLocationNotFound = "找不到这个位置";
inline constexpr std::string_view kFolderNotGranted =
    "这个文件夹还没有授权，请在本案「本地文件夹」里点「选择文件夹」重新选择";

// The reply of a dialog closure: a chosen path, or nullopt for nothing.
using DialogReply = std::optional<std::string>;

// The closure that pick_folder runs on the main thread: shows the folder
// dialog and sends the chosen path, or nothing, on `reply`.
void show_folder_dialog(const fw::AppHandle& app, base::OneshotSender<DialogReply> reply);

// An item the page named, opened, whose own final path lies inside a
// granted folder: the caller reads, lists or writes through `item` only.
struct GrantedItem {
  os::OpenItem item;
  std::string path;  // the canonical path, as checked
};

// Opens `path` (relative paths from the current folder, links followed,
// nothing read) and answers it when the opened object's final path lies
// inside a granted folder; otherwise fails with kLocationNotFound or
// kFolderNotGranted. Reads the store each time.
base::Result<GrantedItem> open_granted_item(const fw::AppHandle& app, std::string_view path);

// The canonical path of open_granted_item, for callers that need no more.
base::Result<std::string> check_folder_grant(const fw::AppHandle& app, std::string_view path);

// The granted folders in store order; empty on any problem with the store
// or the data folder. Never fails.
std::vector<std::string> load_folder_grants(const fw::AppHandle& app);

// The full path of the grants store; nullopt when the data folder cannot be
// resolved.
std::optional<std::filesystem::path> folder_grants_path(const fw::AppHandle& app);

// The display texts of the granted paths, for writing the store (bytes that
// are not UTF-8 become U+FFFD).
std::vector<std::string> collect_grant_strings(const std::vector<std::string>& grants);

// The store's entries, or empty unless `text` is valid UTF-8 holding exactly
// one JSON array of strings, with optional white space around it.
std::vector<std::string> parse_grants_store(std::string_view text);

// The compact JSON array of `strings`, as the store holds it.
std::string grants_store_text(const std::vector<std::string>& strings);

// Component-wise comparison by this system's path rules
// (platform/base/path_rules.h): doubled and trailing separators make no
// component.
bool paths_equal(std::string_view a, std::string_view b);
bool path_starts_with(std::string_view path, std::string_view prefix);

// True when `canonical` lies inside one of `grants` (store order).
bool path_is_granted(std::string_view canonical, const std::vector<std::string>& grants);

}  // namespace shell
