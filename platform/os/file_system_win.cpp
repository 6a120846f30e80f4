#include "platform/os/file_system.h"

#ifndef _WIN32
#error "file_system_win.cpp is the Windows form"
#endif

#include <windows.h>

#include <memory>
#include <new>

#include "platform/base/utf.h"
#include "platform/base/windows_path.h"
#include "platform/os/error.h"
#include "platform/os/random.h"
#include "platform/os/unique_handle_win.h"

namespace os {
namespace {

struct FindCloser {
  void operator()(HANDLE h) const {
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_folder(const std::filesystem::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The text before the last separator (trailing ones ignored); empty when
// there is none. Done on the text, since std::filesystem::path of this
// library knows neither \\?\ nor UNC roots.
std::wstring parent_text(const std::wstring& path) {
  const size_t last = path.find_last_not_of(L"\\/");
  if (last == std::wstring::npos) return {};
  const size_t sep = path.find_last_of(L"\\/", last);
  if (sep == std::wstring::npos) return {};
  const size_t keep = path.find_last_not_of(L"\\/", sep);
  return keep == std::wstring::npos ? std::wstring() : path.substr(0, keep + 1);
}

base::Status create_folder_and_parents(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return {};
  const DWORD err = GetLastError();
  if (is_folder(path)) return {};  // there already (a root or drive too), or made meanwhile
  if (err != ERROR_PATH_NOT_FOUND) return os_error(static_cast<int>(err));
  // A parent is missing: make it first, then try again.
  const std::wstring parent = parent_text(path);
  if (parent.empty() || parent == path) return os_error(static_cast<int>(err));
  if (auto s = create_folder_and_parents(parent); !s) return s;
  if (CreateDirectoryW(path.c_str(), nullptr)) return {};
  const DWORD again = GetLastError();
  if (is_folder(path)) return {};
  return os_error(static_cast<int>(again));
}

bool has_nul(const std::wstring& s) { return s.find(L'\0') != std::wstring::npos; }

// The fixed text for a path or name that holds U+0000 (no OS code).
base::Error nul_error() { return base::Error("strings passed to WinAPI cannot contain NULs"); }

std::string to_utf8(std::wstring_view wide) { return from_wide(wide); }

// Reparse points that stand for another name (symbolic links, junctions):
// the name-surrogate bit of the tag. Tag 0 is no valid tag on Windows; Wine
// reports it for a Linux symbolic link to a folder, which is a link too.
bool name_surrogate(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (IsReparseTagNameSurrogate(reparse_tag) || reparse_tag == 0);
}

// The system's final path of an open file or folder: \\?\C:\... with every
// link resolved and the names in their on-disk case.
base::Result<std::filesystem::path> final_path_of(HANDLE handle) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_os_error();
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    buf.resize(n);  // n counts the terminating NUL when the buffer is short
  }
}

base::Status write_all_handle(HANDLE handle, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return last_os_error();
    bytes = bytes.subspan(written);
  }
  return {};
}

base::Status truncate_handle(HANDLE handle) {
  FILE_END_OF_FILE_INFO end{};
  if (!SetFileInformationByHandle(handle, FileEndOfFileInfo, &end, sizeof end)) return last_os_error();
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN)) return last_os_error();
  return {};
}

FileMetadata entry_metadata(const WIN32_FIND_DATAW& data) {
  FileMetadata m;
  m.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // For a reparse point the listing's dwReserved0 is its tag.
  if (name_surrogate(data.dwFileAttributes, data.dwReserved0)) m.kind = FileKind::Symlink;
  else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) m.kind = FileKind::Directory;
  else m.kind = FileKind::File;
  return m;
}

// The children of the folder named `folder` (wide text), in the order the
// system delivers them, without "." and "..".
base::Status list_by_name(const std::wstring& folder,
                          const std::function<void(std::string_view, const FileMetadata&)>& visit) {
  std::wstring pattern = folder;
  if (pattern.empty() || (pattern.back() != L'\\' && pattern.back() != L'/')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data{};
  UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE) {
    // An empty drive root has no "." entry, so nothing at all matches.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && is_folder(folder)) return {};
    return last_os_error();
  }
  std::string name;
  do {
    const std::wstring_view wide_name(data.cFileName);
    if (wide_name == L"." || wide_name == L"..") continue;
    name = to_utf8(wide_name);
    visit(name, entry_metadata(data));
  } while (FindNextFileW(find.get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return last_os_error();
  return {};
}

// Reads an open file from its start to its end.
base::Result<std::vector<uint8_t>> read_handle(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return last_os_error();
  std::vector<uint8_t> data;
  size_t used = 0;
  try {
    // One spare byte lets the final read see the end without a regrowth.
    data.resize(static_cast<size_t>(size.QuadPart) + 1);
    for (;;) {
      if (used == data.size()) data.resize(data.size() * 2);
      const DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - used, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file, data.data() + used, want, &got, nullptr)) return last_os_error();
      if (got == 0) break;
      used += got;
    }
  } catch (const std::bad_alloc&) {
    return base::Error("out of memory");
  } catch (const std::length_error&) {
    return base::Error("out of memory");
  }
  data.resize(used);
  return data;
}

// What an open handle is: only disk files and folders are File or
// Directory; a device, pipe or console is Other.
base::Result<std::pair<FileKind, uint64_t>> kind_of_handle(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_DISK) return std::pair<FileKind, uint64_t>(FileKind::Other, 0);
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) return last_os_error();
  return std::pair<FileKind, uint64_t>(standard.Directory ? FileKind::Directory : FileKind::File,
                                       static_cast<uint64_t>(standard.EndOfFile.QuadPart));
}

// Opens `path`, links followed, for nothing but its attributes: no sharing
// mode of others is in the way and nothing about the item changes.
// FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too.
HANDLE open_for_attributes(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

// A folder's handle held without FILE_SHARE_DELETE: while it is open the
// folder cannot be renamed or removed (nor can a folder above it, which
// holds an open item), so its final path keeps naming it.
HANDLE reopen_folder_held(HANDLE folder) {
  return ReOpenFile(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    FILE_FLAG_BACKUP_SEMANTICS);
}

}  // namespace

// OwnerOnly needs nothing more here: new folders inherit the ACL of their
// parent, which under the user's profile is the user's own. The error of the
// first folder that cannot be made is answered.
base::Status create_folder_all(const std::filesystem::path& path, FolderAccess /*access*/) {
  if (has_nul(path.native())) return nul_error();
  return create_folder_and_parents(path.native());
}

base::Result<FileMetadata> file_metadata(const std::filesystem::path& path, FollowLinks follow) {
  if (has_nul(path.native())) return nul_error();
  // Without FILE_FLAG_OPEN_REPARSE_POINT the handle is of the link's target;
  // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened at all.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (follow == FollowLinks::No) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return last_os_error();

  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard))
    return last_os_error();
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag))
    return last_os_error();

  FileMetadata m;
  m.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  // Wine leaves the reparse attribute out of the tag information; the
  // plain attributes carry it.
  DWORD attributes = tag.FileAttributes;
  if (follow == FollowLinks::No && tag.ReparseTag == 0) {
    const DWORD plain = GetFileAttributesW(path.c_str());
    if (plain != INVALID_FILE_ATTRIBUTES) attributes |= plain & FILE_ATTRIBUTE_REPARSE_POINT;
  }
  if (follow == FollowLinks::No && name_surrogate(attributes, tag.ReparseTag)) m.kind = FileKind::Symlink;
  else if (standard.Directory) m.kind = FileKind::Directory;
  else m.kind = FileKind::File;
  return m;
}

base::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  if (has_nul(path.native())) return nul_error();
  // No access rights are needed to ask for the final path; backup semantics
  // opens folders too.
  UniqueHandle item(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (item.get() == INVALID_HANDLE_VALUE) return last_os_error();
  return final_path_of(item.get());
}

base::Result<std::vector<DirEntry>> list_directory(const std::filesystem::path& folder) {
  if (has_nul(folder.native())) return nul_error();
  std::vector<DirEntry> out;
  auto listed = list_by_name(folder.native(), [&out](std::string_view name, const FileMetadata& metadata) {
    out.push_back(DirEntry{.name = std::string(name), .metadata = metadata});
  });
  if (!listed) return listed.error();
  return out;
}

base::Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
  if (has_nul(path.native())) return nul_error();
  // Other programs may read, write and delete the file meanwhile.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return last_os_error();
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return os_error(ERROR_ACCESS_DENIED);
  return read_handle(file.get());
}

base::Status write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  if (has_nul(path.native())) return nul_error();
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return last_os_error();
  return write_all_handle(file.get(), bytes);
}

base::Status replace_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  if (has_nul(path.native())) return nul_error();
  uint8_t salt[8];
  fill_random(salt);
  std::wstring suffix = L".tmp-";
  for (const uint8_t b : salt) suffix += L"0123456789abcdef"[b >> 4], suffix += L"0123456789abcdef"[b & 15];
  const std::wstring temp = path.native() + suffix;
  base::Status status;
  {
    UniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return last_os_error();
    status = write_all_handle(file.get(), bytes);
    if (status && !FlushFileBuffers(file.get())) status = last_os_error();
  }  // closed before the rename
  if (status && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    status = last_os_error();
  if (!status) DeleteFileW(temp.c_str());
  return status;
}

OpenItem::OpenItem(OpenItem&& other) noexcept
    : native_(std::exchange(other.native_, -1)), kind_(other.kind_), size_(other.size_) {}
OpenItem& OpenItem::operator=(OpenItem&& other) noexcept {
  if (this != &other) {
    if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = std::exchange(other.native_, -1);
    kind_ = other.kind_;
    size_ = other.size_;
  }
  return *this;
}
OpenItem::~OpenItem() {
  if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
}

base::Result<OpenItem> OpenItem::open(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return nul_error();
  UniqueHandle item(open_for_attributes(to_wide(path)));
  if (!item.valid()) return last_os_error();
  auto kind = kind_of_handle(item.get());
  if (!kind) return kind.error();
  return OpenItem(reinterpret_cast<intptr_t>(item.release()), kind->first, kind->second);
}

base::Result<std::string> OpenItem::final_path() const {
  auto path = final_path_of(reinterpret_cast<HANDLE>(native_));
  if (!path) return path.error();
  return to_utf8(path->native());
}

base::Result<std::vector<uint8_t>> OpenItem::read_all() const {
  if (kind_ != FileKind::File) return os_error(ERROR_ACCESS_DENIED);
  // The same file opened again for reading; other programs may read, write
  // and delete it meanwhile.
  UniqueHandle file(ReOpenFile(reinterpret_cast<HANDLE>(native_), GENERIC_READ, kShareAll, 0));
  if (!file.valid()) return last_os_error();
  return read_handle(file.get());
}

base::Result<ChildListing> OpenItem::list_children() const {
  if (kind_ != FileKind::Directory) return os_error(ERROR_DIRECTORY);
  UniqueHandle held(reopen_folder_held(reinterpret_cast<HANDLE>(native_)));
  if (!held.valid()) return last_os_error();
  // The listing is read by the folder's final path, which names this folder
  // as long as `held` is open.
  auto folder = final_path_of(held.get());
  if (!folder) return folder.error();
  ChildListing listing;
  try {
    // The names go into buffers of a bounded size, so that a name's place
    // in its buffer always fits.
    constexpr size_t kNamesBlock = size_t{1} << 20;
    listing.names_.emplace_back();
    auto listed = list_by_name(folder->native(), [&](std::string_view name, const FileMetadata& metadata) {
      if (listing.names_.back().size() + name.size() > kNamesBlock) listing.names_.emplace_back();
      std::string& names = listing.names_.back();
      listing.children_.push_back(ChildListing::Child{.start = name_start(name),
                                                      .block = static_cast<uint32_t>(listing.names_.size() - 1),
                                                      .at = static_cast<uint32_t>(names.size()),
                                                      .size = static_cast<uint32_t>(name.size()),
                                                      .utf8 = base::is_valid_utf8(name),
                                                      .metadata = metadata});
      names += name;
    });
    if (!listed) return listed.error();
  } catch (const std::bad_alloc&) {
    return base::Error("out of memory");
  }
  return listing;
}

base::Result<OpenFolder> OpenItem::open_folder() const {
  if (kind_ != FileKind::Directory) return os_error(ERROR_DIRECTORY);
  HANDLE h = reopen_folder_held(reinterpret_cast<HANDLE>(native_));
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  return OpenFolder(reinterpret_cast<intptr_t>(h));
}

base::Result<WritableFile> OpenItem::open_for_write() const {
  // A folder cannot be written as a file; the system answers this code for
  // it, and the same for anything that is no disk file.
  if (kind_ != FileKind::File) return os_error(ERROR_ACCESS_DENIED);
  HANDLE h = ReOpenFile(reinterpret_cast<HANDLE>(native_), GENERIC_WRITE, kShareAll, 0);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  return WritableFile(reinterpret_cast<intptr_t>(h));
}

WritableFile::WritableFile(WritableFile&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}
WritableFile::~WritableFile() {
  if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
}

base::Result<std::string> WritableFile::final_path() const {
  auto path = final_path_of(reinterpret_cast<HANDLE>(native_));
  if (!path) return path.error();
  return to_utf8(path->native());
}

base::Status WritableFile::truncate() { return truncate_handle(reinterpret_cast<HANDLE>(native_)); }

base::Status WritableFile::write_all(std::span<const uint8_t> bytes) {
  return write_all_handle(reinterpret_cast<HANDLE>(native_), bytes);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}
OpenFolder::~OpenFolder() {
  if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
}

base::Result<OpenFolder> OpenFolder::open(const std::filesystem::path& path) {
  if (has_nul(path.native())) return nul_error();
  // Held without FILE_SHARE_DELETE: the folder cannot be renamed or removed
  // while it is open, so its final path stays the one that was checked.
  HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_os_error();
  return OpenFolder(reinterpret_cast<intptr_t>(h));
}

base::Result<std::string> OpenFolder::final_path() const {
  auto path = final_path_of(reinterpret_cast<HANDLE>(native_));
  if (!path) return path.error();
  return to_utf8(path->native());
}

base::Result<std::optional<WritableFile>> OpenFolder::create_or_truncate_no_follow(const std::string& name) const {
  if (name.find('\0') != std::string::npos) return nul_error();
  auto folder = final_path();
  if (!folder) return folder.error();
  const std::wstring target = to_wide(base::winpath::join_child(*folder, name));
  // The link itself is opened, not its target. A new file is made only
  // where nothing of that name exists (a dangling link makes nothing); an
  // existing one is kept until it is known not to be a link.
  constexpr DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
  UniqueHandle file(CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW, flags, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return os_error(static_cast<int>(err));
    file.reset(CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return last_os_error();
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) return last_os_error();
  if (name_surrogate(tag.FileAttributes, tag.ReparseTag)) return std::optional<WritableFile>();
  // Wine follows a Linux symbolic link even here and shows no reparse
  // point: a file whose final path is not directly in the folder was
  // reached through a link.
  auto opened = final_path_of(file.get());
  if (!opened) return opened.error();
  const auto parent = base::winpath::parent(to_utf8(opened->native()));
  if (!parent || !base::winpath::paths_equal(*parent, *folder)) return std::optional<WritableFile>();
  // A folder cannot be written as a file; the system answers this code for
  // it, and the same for anything that is no disk file.
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(file.get()) != FILE_TYPE_DISK)
    return os_error(ERROR_ACCESS_DENIED);
  if (auto emptied = truncate_handle(file.get()); !emptied) return emptied.error();
  return std::optional<WritableFile>(WritableFile(reinterpret_cast<intptr_t>(file.release())));
}

base::Result<OpenItem> OpenFolder::open_child(const std::string& name) const {
  if (name.find('\0') != std::string::npos) return nul_error();
  // The folder is held without FILE_SHARE_DELETE, so its final path still
  // names it.
  auto folder = final_path();
  if (!folder) return folder.error();
  UniqueHandle item(open_for_attributes(to_wide(base::winpath::join_child(*folder, name))));
  if (!item.valid()) return last_os_error();
  auto kind = kind_of_handle(item.get());
  if (!kind) return kind.error();
  return OpenItem(reinterpret_cast<intptr_t>(item.release()), kind->first, kind->second);
}

}  // namespace os
