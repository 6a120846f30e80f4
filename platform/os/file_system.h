// Files and folders: canonical paths, metadata, listings, whole-file read and
// write, folder creation. Paths are byte strings on POSIX and UTF-16 on
// Windows; callers pass std::filesystem::path. OpenItem and OpenFolder take
// and answer paths as text (the bytes on POSIX, UTF-8 on Windows), so code
// above this layer never needs the native string form.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace os {

enum class FolderAccess { Default, OwnerOnly };

// Creates the folder and every missing parent; an existing folder is fine.
// OwnerOnly creates the missing folders readable by their owner alone (0700
// on POSIX; the inherited ACL on Windows). Fails with the OS error text.
base::Status create_folder_all(const std::filesystem::path& path, FolderAccess access = FolderAccess::Default);

enum class FileKind { File, Directory, Symlink, Other };

struct FileMetadata {
  FileKind kind = FileKind::Other;
  uint64_t size = 0;
};

enum class FollowLinks { No, Yes };

// Metadata of `path`; fails with the OS error text when it cannot be read.
base::Result<FileMetadata> file_metadata(const std::filesystem::path& path, FollowLinks follow);

// The final path of an existing item: absolute, every link resolved
// (realpath on POSIX; the \\?\ form of GetFinalPathNameByHandleW on
// Windows). A relative path is taken from the current folder. Fails with the
// OS error text.
base::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// One child of a folder with the metadata of the entry itself (links are not
// followed: a link is FileKind::Symlink with the link's own size).
struct DirEntry {
  std::string name;  // native bytes (POSIX) / UTF-8 (Windows)
  FileMetadata metadata;
};

// The children of `folder` in the order the system delivers them, without
// "." and "..". Fails with the OS error text of opening or reading; a child
// that vanishes while the listing is read is left out.
base::Result<std::vector<DirEntry>> list_directory(const std::filesystem::path& folder);

// The whole content of the regular file. Anything else fails without being
// read (a folder with the system's text for reading a folder, a FIFO,
// socket or device with the text of ENXIO on POSIX), so a FIFO never
// blocks. Fails with the OS error text, or with "out of memory" when its
// size cannot be reserved.
base::Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);

// Creates the file or truncates it, then writes all of `bytes`. Fails with
// the OS error text; a failure part-way leaves what was written.
base::Status write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Writes `bytes` to a new temporary file beside `path` and renames it over
// `path`, so readers see the old content or the new, never a part. Fails with
// the OS error text; the temporary file is removed on failure.
base::Status replace_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// An open file for writing.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(WritableFile&& other) noexcept;
  WritableFile& operator=(WritableFile&& other) noexcept;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  ~WritableFile();

  // The file's final path, found from the open handle (links resolved), as
  // text (UTF-8 on Windows).
  base::Result<std::string> final_path() const;
  // Empties the file.
  base::Status truncate();
  // Writes all of `bytes` at the current position.
  base::Status write_all(std::span<const uint8_t> bytes);

  explicit WritableFile(intptr_t native) : native_(native) {}

 private:
  intptr_t native_ = -1;
};

class OpenFolder;

// The first sixteen bytes of a name as two big-endian numbers (zero padded):
// comparing two of them compares the names' starts byte by byte, as memcmp
// does.
struct NameStart {
  uint64_t head = 0;
  uint64_t next = 0;
  friend bool operator==(const NameStart&, const NameStart&) = default;
};
NameStart name_start(std::string_view name);

// The children of one folder from one pass over its listing: each child's
// name as the system gives it (UTF-8 on Windows) and its metadata. For a
// quick sort by name each child also has its name's start and whether the
// name is valid UTF-8, found while the listing was read.
class ChildListing {
 public:
  size_t size() const { return children_.size(); }
  std::string_view name(size_t i) const {
    const Child& c = children_[i];
    return std::string_view(names_[c.block]).substr(c.at, c.size);
  }
  const FileMetadata& metadata(size_t i) const { return children_[i].metadata; }
  const NameStart& name_start(size_t i) const { return children_[i].start; }
  bool name_is_utf8(size_t i) const { return children_[i].utf8; }

 private:
  friend class OpenItem;
  struct Child {
    NameStart start;
    uint32_t block = 0;  // which of names_
    uint32_t at = 0;
    uint32_t size = 0;
    bool utf8 = false;
    FileMetadata metadata;
  };
  std::vector<std::string> names_;  // the names, in one or more buffers
  std::vector<Child> children_;
};

// An existing file or folder opened by its path, links followed, without
// reading or writing it and without any side effect of opening: no FIFO or
// device is opened for input or output, no terminal becomes the controlling
// one. Its own final path is what a grant check looks at; the content is then
// read from this same object, so a name swapped after the check changes
// nothing.
class OpenItem {
 public:
  OpenItem(OpenItem&& other) noexcept;
  OpenItem& operator=(OpenItem&& other) noexcept;
  OpenItem(const OpenItem&) = delete;
  OpenItem& operator=(const OpenItem&) = delete;
  ~OpenItem();

  // Opens `path` (relative paths from the current folder). Fails with the OS
  // error text.
  static base::Result<OpenItem> open(std::string_view path);

  // What was opened: File (a regular file), Directory or Other (FIFO,
  // socket, device); never Symlink.
  FileKind kind() const { return kind_; }
  // The size when it was opened.
  uint64_t size() const { return size_; }

  // The object's own final path: absolute, every link resolved (on Windows
  // the verbatim form that begins \\?\ ). Fails when the object no longer
  // has a name.
  base::Result<std::string> final_path() const;

  // The whole content of a File, read from this object. Fails with the OS
  // error text, or "out of memory" when its size cannot be reserved.
  base::Result<std::vector<uint8_t>> read_all() const;

  // The children of a Directory in the order the system delivers them,
  // without "." and "..", each with the entry's own metadata (links not
  // followed). A child that vanishes meanwhile is left out. Fails with the
  // OS error text of opening or reading the listing.
  base::Result<ChildListing> list_children() const;

  // This Directory, for writing into it.
  base::Result<OpenFolder> open_folder() const;

  // This File opened for writing, not truncated. Anything that is not a
  // regular file is refused as create_or_truncate_no_follow refuses it.
  base::Result<WritableFile> open_for_write() const;

 private:
  OpenItem(intptr_t native, FileKind kind, uint64_t size) : native_(native), kind_(kind), size_(size) {}
  intptr_t native_ = -1;
  FileKind kind_ = FileKind::Other;
  uint64_t size_ = 0;
  friend class OpenFolder;
};

// An open folder, through which children are opened relative to it, so that
// what was checked is what is written.
class OpenFolder {
 public:
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // Opens an existing folder. Fails with the OS error text.
  static base::Result<OpenFolder> open(const std::filesystem::path& path);

  // The folder's final path, found from the open handle, as text (UTF-8 on
  // Windows).
  base::Result<std::string> final_path() const;

  // Creates the child `name` or truncates it, without following a link at
  // `name`: nullopt when `name` is a symbolic link (nothing was changed).
  // An existing child that is not a regular file is never opened for
  // writing: a folder fails with the system's text for writing a folder,
  // anything else (FIFO, socket, device) with the text of ENXIO on POSIX.
  // Fails with the OS error text.
  base::Result<std::optional<WritableFile>> create_or_truncate_no_follow(const std::string& name) const;

  // Opens the existing child `name`, following links, as OpenItem::open
  // does: nothing is read or written, so the caller can check the final
  // path before it opens the file for writing.
  base::Result<OpenItem> open_child(const std::string& name) const;

 private:
  explicit OpenFolder(intptr_t native) : native_(native) {}
  intptr_t native_ = -1;
  friend class OpenItem;
};

}  // namespace os
