#include "platform/os/file_system.h"

#ifdef _WIN32
#error "file_system_posix.cpp is the POSIX form"
#endif

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/base/utf.h"
#include "platform/os/error.h"
#include "platform/os/memory.h"
#include "platform/os/random.h"
#include "platform/os/unique_fd_posix.h"

namespace os {
namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::File;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::Symlink;
  return FileKind::Other;
}

FileMetadata metadata_of(const struct stat& st) {
  return FileMetadata{.kind = kind_of(st.st_mode), .size = static_cast<uint64_t>(st.st_size)};
}

// The path that an open descriptor names, through /proc/self/fd.
base::Result<std::string> descriptor_text(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) return last_os_error();
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  // An object without a name (removed since it was opened) shows its last
  // path with " (deleted)" added: that is no path of it any more.
  struct stat st{};
  if (::fstat(fd, &st) != 0) return last_os_error();
  if (st.st_nlink == 0) return os_error(ENOENT);
  return buf;
}

// Opens what an O_PATH descriptor names, as the same object, with `flags`.
// Through /proc/self/fd the object itself is opened, not a name that could
// have been swapped.
int reopen(int path_fd, int flags) {
  const std::string link = "/proc/self/fd/" + std::to_string(path_fd);
  return ::open(link.c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

// Opens `name` relative to `at` (AT_FDCWD for the current folder) without
// opening the object for input or output: O_PATH opens no FIFO and no
// device, so nothing blocks and nothing notices.
base::Result<std::pair<UniqueFd, struct stat>> open_path(int at, const char* name, int extra_flags) {
  UniqueFd fd(::openat(at, name, O_PATH | O_CLOEXEC | extra_flags));
  if (!fd.valid()) return last_os_error();
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return last_os_error();
  return std::pair<UniqueFd, struct stat>(std::move(fd), st);
}

// The refusal for writing an object that is no regular file.
base::Error not_regular_for_write(mode_t mode) { return os_error(S_ISDIR(mode) ? EISDIR : ENXIO); }

base::Status write_all_fd(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// The fixed text for a path or name that holds a NUL byte (no OS code).
base::Error nul_error() { return base::Error("file name contained an unexpected NUL byte"); }

}  // namespace

base::Status create_folder_all(const std::filesystem::path& path, FolderAccess access) {
  if (has_nul(path.native())) return nul_error();
  const mode_t mode = access == FolderAccess::OwnerOnly ? 0700 : 0777;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return os_error(EEXIST);
  }
  if (errno != ENOENT) return last_os_error();  // e.g. a parent that is a file
  // Parents first; "a/b/.." style paths are handled by mkdir itself.
  const auto parent = path.parent_path();
  if (!parent.empty() && parent != path) {
    if (auto st_parent = create_folder_all(parent, access); !st_parent) return st_parent;
  }
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return last_os_error();
  if (::stat(path.c_str(), &st) != 0) return last_os_error();
  if (!S_ISDIR(st.st_mode)) return os_error(EEXIST);
  return {};
}

base::Result<FileMetadata> file_metadata(const std::filesystem::path& path, FollowLinks follow) {
  if (has_nul(path.native())) return nul_error();
  struct stat st{};
  const int rc = follow == FollowLinks::Yes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return last_os_error();
  return metadata_of(st);
}

base::Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  if (has_nul(path.native())) return nul_error();
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return last_os_error();
  return std::filesystem::path(resolved.get());
}

namespace {

// The whole content of an open regular file.
base::Result<std::vector<uint8_t>> read_regular_file(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return last_os_error();
  if (!S_ISREG(st.st_mode)) return os_error(S_ISDIR(st.st_mode) ? EISDIR : ENXIO);
  std::vector<uint8_t> data;
  size_t used = 0;
  try {
    // One spare byte lets the final read see the end without a regrowth.
    const size_t expected = static_cast<size_t>(st.st_size) + 1;
    data.reserve(expected);
    if (expected >= (size_t{8} << 20)) prefer_huge_pages(data.data(), data.capacity());
    data.resize(expected);
    for (;;) {
      if (used == data.size()) data.resize(data.size() * 2);
      const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      if (n == 0) break;
      used += static_cast<size_t>(n);
    }
  } catch (const std::bad_alloc&) {
    return base::Error("out of memory");
  } catch (const std::length_error&) {
    return base::Error("out of memory");
  }
  data.resize(used);
  return data;
}

}  // namespace

base::Result<std::vector<DirEntry>> list_directory(const std::filesystem::path& folder) {
  auto item = OpenItem::open(folder.native());
  if (!item) return item.error();
  if (item->kind() != FileKind::Directory) return os_error(ENOTDIR);
  std::vector<DirEntry> out;
  auto listed = item->list_children();
  if (!listed) return listed.error();
  out.reserve(listed->size());
  for (size_t i = 0; i < listed->size(); ++i)
    out.push_back(DirEntry{.name = std::string(listed->name(i)), .metadata = listed->metadata(i)});
  return out;
}

base::Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
  if (has_nul(path.native())) return nul_error();
  // O_NONBLOCK: a FIFO's open does not wait for a writer; it is then
  // refused as no regular file, before anything is read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return last_os_error();
  return read_regular_file(fd.get());
}

base::Status write_whole_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  if (has_nul(path.native())) return nul_error();
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return last_os_error();
  return write_all_fd(fd.get(), bytes);
}

base::Status replace_file_atomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  if (has_nul(path.native())) return nul_error();
  uint8_t salt[8];
  fill_random(salt);
  std::string suffix = ".tmp-";
  for (const uint8_t b : salt) suffix += "0123456789abcdef"[b >> 4], suffix += "0123456789abcdef"[b & 15];
  std::filesystem::path temp = path;
  temp += suffix;
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.valid()) return last_os_error();
  base::Status status = write_all_fd(fd.get(), bytes);
  if (status && ::fsync(fd.get()) != 0) status = last_os_error();
  if (status && ::rename(temp.c_str(), path.c_str()) != 0) status = last_os_error();
  if (!status) ::unlink(temp.c_str());
  return status;
}

OpenItem::OpenItem(OpenItem&& other) noexcept
    : native_(std::exchange(other.native_, -1)), kind_(other.kind_), size_(other.size_) {}
OpenItem& OpenItem::operator=(OpenItem&& other) noexcept {
  if (this != &other) {
    UniqueFd(static_cast<int>(native_)).reset();
    native_ = std::exchange(other.native_, -1);
    kind_ = other.kind_;
    size_ = other.size_;
  }
  return *this;
}
OpenItem::~OpenItem() { UniqueFd(static_cast<int>(native_)).reset(); }

base::Result<OpenItem> OpenItem::open(std::string_view path) {
  const std::string text(path);
  if (has_nul(text)) return nul_error();
  auto opened = open_path(AT_FDCWD, text.c_str(), 0);
  if (!opened) return opened.error();
  auto& [fd, st] = *opened;
  return OpenItem(fd.release(), kind_of(st.st_mode), static_cast<uint64_t>(st.st_size));
}

base::Result<std::string> OpenItem::final_path() const { return descriptor_text(static_cast<int>(native_)); }

base::Result<std::vector<uint8_t>> OpenItem::read_all() const {
  if (kind_ == FileKind::Directory) return os_error(EISDIR);
  if (kind_ != FileKind::File) return os_error(ENXIO);
  UniqueFd fd(reopen(static_cast<int>(native_), O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return last_os_error();
  return read_regular_file(fd.get());
}

namespace {

// One child of a listing: where its name starts in its block's records, and
// its metadata or the error of reading it, with its name's start and whether
// the name is UTF-8 (found beside the metadata, off the reader's thread).
struct ListedChild {
  uint32_t name_at = 0;
  uint32_t name_size = 0;
  int error = 0;
  bool utf8 = false;
  FileMetadata metadata;
  NameStart start;
};

// The children of a listing in blocks, one block for each read of the
// folder's records. The names stay where the read put them (each ended by its
// NUL), so that a full block never moves while a helper reads it. The
// metadata of a full block's children is read a few children at a time by
// whichever thread claims them first, so that at the end of a listing every
// thread shares what is left. A small read keeps the blocks coming evenly:
// what the last read brings is what is left to share at the end.
constexpr size_t kReadSize = size_t{8} << 10;
// The smallest record: its header, a name of one byte and its NUL, aligned.
constexpr size_t kMostPerRead = kReadSize / 24;
constexpr uint32_t kClaimSize = 16;
struct ChildBlock {
  std::string records;
  std::vector<ListedChild> children;
  std::atomic<uint32_t> claimed{0};         // children [0, claimed) are taken; may pass the count
  std::atomic<ChildBlock*> next{nullptr};  // the full block handed over after this one
};

std::unique_ptr<ChildBlock> new_block() {
  auto block = std::make_unique<ChildBlock>();
  block->records.resize(kReadSize);
  block->children.reserve(kMostPerRead);
  return block;
}

// One record of a read: its length, the position of the record after it,
// and its name.
struct Record {
  uint16_t length = 0;
  uint64_t next = 0;
  uint32_t name_at = 0;
  std::string_view name;
  // "." and ".." are no children.
  bool is_child() const { return !(name[0] == '.' && (name.size() == 1 || (name.size() == 2 && name[1] == '.'))); }
};

Record record_at(const std::string& records, size_t offset) {
  constexpr size_t kNameAt = offsetof(struct dirent64, d_name);
  const char* record = records.data() + offset;
  Record r;
  std::memcpy(&r.length, record + offsetof(struct dirent64, d_reclen), sizeof r.length);
  std::memcpy(&r.next, record + offsetof(struct dirent64, d_off), sizeof r.next);
  r.name_at = static_cast<uint32_t>(offset + kNameAt);
  r.name = std::string_view(record + kNameAt, ::strnlen(record + kNameAt, r.length - kNameAt));
  return r;
}

void add_child(ChildBlock& block, const Record& r) {
  block.children.push_back(ListedChild{.name_at = r.name_at, .name_size = static_cast<uint32_t>(r.name.size())});
}

// Reads the folder's next records into `block`: their bytes, 0 at the end,
// or -1 with errno.
ssize_t read_into(int dfd, ChildBlock& block) {
  ssize_t n;
  do {
    n = ::getdents64(dfd, block.records.data(), block.records.size());
  } while (n < 0 && errno == EINTR);
  return n;
}

// Reads the folder's next records into `block` and lists their children.
// Answers false at the end of the folder.
base::Result<bool> read_records(int dfd, ChildBlock& block) {
  const ssize_t n = read_into(dfd, block);
  if (n < 0) return last_os_error();
  for (size_t at = 0; at < static_cast<size_t>(n);) {
    const Record r = record_at(block.records, at);
    if (r.is_child()) add_child(block, r);
    at += r.length;
  }
  return n > 0;
}

// Reads the metadata of the block's children that no thread has claimed.
void stat_unclaimed(int dfd, ChildBlock& block) {
  const auto count = static_cast<uint32_t>(block.children.size());
  for (;;) {
    const uint32_t from = block.claimed.fetch_add(kClaimSize, std::memory_order_relaxed);
    if (from >= count) return;
    const uint32_t to = std::min(count, from + kClaimSize);
    for (uint32_t i = from; i < to; ++i) {
      ListedChild& c = block.children[i];
      const std::string_view name(block.records.data() + c.name_at, c.name_size);
      struct stat st{};
      if (::fstatat(dfd, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        c.error = errno;
      } else {
        c.metadata = metadata_of(st);
      }
      c.start = name_start(name);
      c.utf8 = base::is_valid_utf8(name);
    }
  }
}

// On ext4 a folder with a hash index is read in the order of its names'
// hashes, and its positions (what lseek sets and each record's d_off tells:
// the position of the record after it) are those hashes, the major hash's
// top 31 bits above the minor hash. A large folder of that kind is read in
// ranges of positions at once, each range by one thread with a descriptor
// of its own, which also reads its children's metadata: one thread reading
// the whole folder takes longer than all the metadata shared by the others.
// The children come out in the order of one pass.
constexpr uint64_t kNoPosition = std::numeric_limits<uint64_t>::max();
// Folders from this size on (the folder file's own size) are read in ranges.
constexpr off_t kRangesFrom = off_t{32} << 10;

bool read_by_hash_ranges(int dfd) {
  struct stat st{};
  if (::fstat(dfd, &st) != 0 || st.st_size < kRangesFrom) return false;
  struct statfs fs{};
  if (::fstatfs(dfd, &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC) return false;
  int flags = 0;
  return ::ioctl(dfd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL) != 0;
}

// One range of positions [from, to) and what its thread read of it: the
// records from the first one at `from` or past it, up to the first one whose
// position shows that it is past the range. That the first record read is
// in the range the thread cannot tell (a record's own position comes with
// the record before it); the ranges before it can.
struct PositionRange {
  uint64_t from = 0;
  uint64_t to = kNoPosition;
  std::vector<std::unique_ptr<ChildBlock>> blocks;
  bool any = false;             // a record was read
  std::string first;            // the first record's name
  bool first_is_child = false;  // ... and it is a child in the blocks (not "." or "..")
  std::string stop;             // the first record known to be past the range, if any
  uint64_t stop_at = kNoPosition;
  int error = 0;  // of opening, seeking, reading, or positions that went down
};

void read_range(int dfd, PositionRange& range) noexcept {
  try {
    const UniqueFd fd(::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || ::lseek(fd.get(), static_cast<off_t>(range.from), SEEK_SET) < 0) {
      range.error = errno;
      return;
    }
    uint64_t at = range.from;  // the next record's position
    bool first = true;
    for (bool past = false; !past;) {
      auto block = new_block();
      const ssize_t n = read_into(fd.get(), *block);
      if (n < 0) {
        range.error = errno;
        return;
      }
      if (n == 0) break;
      for (size_t offset = 0; offset < static_cast<size_t>(n);) {
        const Record r = record_at(block->records, offset);
        if (!first && at >= range.to) {
          range.stop = r.name;
          range.stop_at = at;
          past = true;
          break;
        }
        const bool child = r.is_child();
        if (child) add_child(*block, r);
        if (first) {
          range.any = true;
          range.first = r.name;
          range.first_is_child = child;
        }
        first = false;
        if (r.next < at) {
          range.error = EIO;  // not positions of a hash index
          return;
        }
        at = r.next;
        offset += r.length;
      }
      stat_unclaimed(fd.get(), *block);
      if (!block->children.empty()) range.blocks.push_back(std::move(block));
    }
  } catch (const std::bad_alloc&) {
    range.error = ENOMEM;
  }
}

// The ranges of one listing, claimed one at a time by whichever thread
// comes first.
struct RangeWork {
  int dfd = -1;
  std::vector<PositionRange> ranges;
  std::atomic<size_t> next{0};

  void work() noexcept {
    for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < ranges.size();) read_range(dfd, ranges[k]);
  }
};

// One listing's work for the helpers: its full blocks as a chain that only
// grows at the end, and whether the reader is done with the folder.
struct ListingJob {
  int dfd = -1;
  RangeWork* ranges = nullptr;  // when the folder is read in ranges, not in one pass
  std::atomic<ChildBlock*> head{nullptr};
  std::atomic<bool> done{false};
  // A helper that has caught up waits here for a while; end() wakes it, so
  // that the last blocks are shared at once.
  std::mutex mutex;
  std::condition_variable more;

  void end() {
    {
      std::lock_guard lock(mutex);
      done.store(true, std::memory_order_release);
    }
    more.notify_all();
  }
};

// Threads that read the metadata of a large folder's children while the
// folder is still being read (or read ranges of it, see PositionRange): each
// child costs one system call, and on a large folder those calls are most
// of the time. One for each processor but the reader's, up to kMaxThreads.
// They are started at the first large listing and kept for the process,
// waiting for the next one: starting and ending eight threads took about
// 0.6 ms of every listing, and several milliseconds in a process with many
// libraries, such as the window. One listing has them at a time; another
// listing meanwhile reads the folder itself.
//
// In one pass, the reader never wakes a helper for a block: it only links
// the block to the chain. A helper that has caught up with the reader naps
// briefly before it looks again, which costs only the helper.
class ListingHelpers {
 public:
  // The process's helpers, or nullptr when no thread could be started.
  static ListingHelpers* shared() {
    // Never destroyed: the helpers wait on it until the process ends.
    static ListingHelpers* const helpers = start();
    return helpers;
  }

  size_t threads() const { return threads_; }

  // Gives the helpers `job`, or answers false when another listing has them.
  bool take(ListingJob* job) {
    {
      std::lock_guard lock(mutex_);
      if (job_ || busy_ != 0) return false;
      job_ = job;
      ++generation_;
    }
    work_.notify_all();
    return true;
  }

  // Waits until no helper works on the job any more (after job->done, that
  // is at most one claim of children or one nap away), then frees them for
  // the next.
  void give_back() {
    std::unique_lock lock(mutex_);
    job_ = nullptr;
    idle_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  static constexpr size_t kMaxThreads = 16;
  // A helper needs little stack.
  static constexpr size_t kHelperStack = size_t{256} << 10;
  // The reader fills a block in about 60 µs on a large folder.
  static constexpr std::chrono::microseconds kNap{50};

  static ListingHelpers* start() {
    const size_t wanted = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, kMaxThreads + 1) - 1;
    auto* helpers = new (std::nothrow) ListingHelpers;
    if (!helpers) return nullptr;
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) {
      delete helpers;
      return nullptr;
    }
    ::pthread_attr_setstacksize(&attr, kHelperStack);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t started = 0;
    for (size_t i = 0; i < wanted; ++i) {
      pthread_t thread;
      const auto run = [](void* self) -> void* {
        static_cast<ListingHelpers*>(self)->run();
        return nullptr;
      };
      if (::pthread_create(&thread, &attr, run, helpers) == 0) ++started;
    }
    ::pthread_attr_destroy(&attr);
    if (started == 0) {
      delete helpers;
      return nullptr;
    }
    helpers->threads_ = started;
    return helpers;
  }

  [[noreturn]] void run() noexcept {
    uint64_t seen = 0;
    for (;;) {
      ListingJob* job = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return job_ != nullptr && generation_ != seen; });
        seen = generation_;
        job = job_;
        ++busy_;
      }
      work_on(*job);
      bool last = false;
      {
        std::lock_guard lock(mutex_);
        last = --busy_ == 0;
      }
      if (last) idle_.notify_all();
    }
  }

  // Follows the job's chain until the reader is done and the helper has
  // caught up with it; what is left then, the reader reads. A helper reads
  // through a descriptor of its own for the folder: threads that share one
  // open file contend on its reference count in every call.
  static void work_on(ListingJob& job) noexcept {
    if (job.ranges) {
      job.ranges->work();
      return;
    }
    const UniqueFd own(::openat(job.dfd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int dfd = own.valid() ? own.get() : job.dfd;
    ChildBlock* block = nullptr;
    for (;;) {
      ChildBlock* next = (block ? block->next : job.head).load(std::memory_order_acquire);
      if (next) {
        block = next;
        stat_unclaimed(dfd, *block);
        continue;
      }
      if (job.done.load(std::memory_order_acquire)) return;
      std::unique_lock lock(job.mutex);
      job.more.wait_for(lock, kNap, [&] { return job.done.load(std::memory_order_relaxed); });
    }
  }

  size_t threads_ = 0;
  std::mutex mutex_;
  std::condition_variable work_;  // helpers wait here for a job
  std::condition_variable idle_;  // give_back() waits here for the helpers to leave
  ListingJob* job_ = nullptr;
  uint64_t generation_ = 0;
  size_t busy_ = 0;  // helpers working on a job
};

// The reader's side of one listing: hands full blocks to the helpers, and
// at the end reads what they have not claimed and waits for them. A folder
// of less than one block never calls on the helpers.
class MetadataReaders {
 public:
  explicit MetadataReaders(int dfd) { job_.dfd = dfd; }
  MetadataReaders(const MetadataReaders&) = delete;
  MetadataReaders& operator=(const MetadataReaders&) = delete;
  // On an early way out, what no helper has claimed yet is left unread.
  ~MetadataReaders() {
    if (!helpers_) return;
    for (ChildBlock* block : handed_) block->claimed.store(static_cast<uint32_t>(kMostPerRead), std::memory_order_relaxed);
    job_.end();
    helpers_->give_back();
  }

  void hand_over(ChildBlock* block) {
    handed_.push_back(block);
    (handed_.size() == 1 ? job_.head : handed_[handed_.size() - 2]->next).store(block, std::memory_order_release);
    const size_t before = children_;
    children_ += block->children.size();
    if (before < kHelpFrom && children_ >= kHelpFrom) {
      ListingHelpers* helpers = ListingHelpers::shared();
      if (helpers && helpers->take(&job_)) helpers_ = helpers;
    }
  }

  // Reads what the helpers have not claimed, then waits for them.
  void finish() {
    job_.end();
    for (ChildBlock* block : handed_) stat_unclaimed(job_.dfd, *block);
    if (helpers_) std::exchange(helpers_, nullptr)->give_back();
  }

 private:
  // Below this many children the reader reads their metadata alone.
  static constexpr size_t kHelpFrom = 128;

  ListingJob job_;
  ListingHelpers* helpers_ = nullptr;  // while they work on job_
  std::vector<ChildBlock*> handed_;    // the chain, in order
  size_t children_ = 0;                // in the chain
};

}  // namespace

namespace {

using Blocks = std::vector<std::unique_ptr<ChildBlock>>;

// One pass over the folder gathers the names; the metadata of each is read
// relative to the folder, block by block, while the pass goes on.
base::Status read_in_one_pass(int dfd, Blocks& blocks) {
  MetadataReaders readers(dfd);
  auto block = new_block();
  for (;;) {
    auto more = read_records(dfd, *block);
    if (!more) return more.error();
    if (!*more) break;
    if (block->children.empty()) continue;
    blocks.push_back(std::move(block));
    readers.hand_over(blocks.back().get());
    block = new_block();
  }
  readers.finish();
  return {};
}

// Reads the folder in ranges of positions, two for each thread (so that a
// thread that starts late or runs slowly holds up less), the helpers and
// this thread together. Answers false when the helpers are busy or a range
// failed; the caller then reads the folder in one pass.
bool read_in_ranges(int dfd, Blocks& blocks) {
  ListingHelpers* helpers = ListingHelpers::shared();
  if (!helpers) return false;
  RangeWork work;
  work.dfd = dfd;
  const size_t count = 2 * (helpers->threads() + 1);
  work.ranges.resize(count);
  for (size_t k = 0; k < count; ++k) {
    work.ranges[k].from = (((uint64_t{1} << 31) * k) / count) << 32;
    if (k + 1 < count) work.ranges[k].to = (((uint64_t{1} << 31) * (k + 1)) / count) << 32;
  }
  ListingJob job;
  job.dfd = dfd;
  job.ranges = &work;
  if (!helpers->take(&job)) return false;
  work.work();
  helpers->give_back();
  // The ranges are joined in order, knowing the first record at or past the
  // next range's start: where the range before stopped, or its own first
  // record when that was past its end. A range whose first record is not
  // that one saw a folder that changed while it was read: the caller reads
  // it again in one pass.
  bool next_known = false;  // whether there is a record at or past the next range's start
  std::string_view next;    // that record's name
  uint64_t next_at = 0;     // ... and position
  for (size_t k = 0; k < count; ++k) {
    PositionRange& range = work.ranges[k];
    if (range.error != 0) return false;
    if (k > 0) {
      if (range.any != next_known || (range.any && range.first != next)) return false;
      if (!range.any) continue;
      if (next_at >= range.to) {
        // The range is empty: its only record belongs to a later one.
        if (range.first_is_child) range.blocks.front()->children.erase(range.blocks.front()->children.begin());
        for (const auto& block : range.blocks)
          if (!block->children.empty()) return false;
        continue;
      }
    }
    next_known = range.stop_at != kNoPosition;
    next = range.stop;
    next_at = range.stop_at;
    for (auto& block : range.blocks) blocks.push_back(std::move(block));
  }
  return true;
}

}  // namespace

base::Result<ChildListing> OpenItem::list_children() const {
  if (kind_ != FileKind::Directory) return os_error(ENOTDIR);
  // "." of the opened folder is the folder itself, opened for reading.
  UniqueFd fd(::openat(static_cast<int>(native_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return last_os_error();
  const int dfd = fd.get();
  ChildListing listing;
  try {
    Blocks blocks;
    if (!read_by_hash_ranges(dfd) || !read_in_ranges(dfd, blocks)) {
      blocks.clear();
      if (auto read = read_in_one_pass(dfd, blocks); !read) return read.error();
    }
    size_t count = 0;
    for (const auto& block : blocks) count += block->children.size();
    listing.children_.reserve(count);
    // Backed in one call: a page fault per page would cost more than the
    // copying below.
    if (count * sizeof(ChildListing::Child) >= (size_t{64} << 10))
      (void)populate_memory(listing.children_.data(), count * sizeof(ChildListing::Child));
    listing.names_.reserve(blocks.size());
    for (auto& block : blocks) {
      const auto index = static_cast<uint32_t>(listing.names_.size());
      for (const ListedChild& c : block->children) {
        if (c.error == ENOENT) continue;  // removed since readdir saw it
        if (c.error != 0) return os_error(c.error);
        listing.children_.push_back(ChildListing::Child{.start = c.start,
                                                        .block = index,
                                                        .at = c.name_at,
                                                        .size = c.name_size,
                                                        .utf8 = c.utf8,
                                                        .metadata = c.metadata});
      }
      listing.names_.push_back(std::move(block->records));
    }
  } catch (const std::bad_alloc&) {
    return base::Error("out of memory");
  }
  return listing;
}

base::Result<OpenFolder> OpenItem::open_folder() const {
  if (kind_ != FileKind::Directory) return os_error(ENOTDIR);
  const int fd = ::fcntl(static_cast<int>(native_), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return last_os_error();
  return OpenFolder(fd);
}

base::Result<WritableFile> OpenItem::open_for_write() const {
  if (kind_ != FileKind::File) return kind_ == FileKind::Directory ? os_error(EISDIR) : os_error(ENXIO);
  const int fd = reopen(static_cast<int>(native_), O_WRONLY);
  if (fd < 0) return last_os_error();
  return WritableFile(fd);
}

WritableFile::WritableFile(WritableFile&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
WritableFile& WritableFile::operator=(WritableFile&& other) noexcept {
  if (this != &other) {
    UniqueFd(static_cast<int>(native_)).reset();
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}
WritableFile::~WritableFile() { UniqueFd(static_cast<int>(native_)).reset(); }

base::Result<std::string> WritableFile::final_path() const {
  return descriptor_text(static_cast<int>(native_));
}

base::Status WritableFile::truncate() {
  if (::ftruncate(static_cast<int>(native_), 0) != 0) return last_os_error();
  return {};
}

base::Status WritableFile::write_all(std::span<const uint8_t> bytes) {
  return write_all_fd(static_cast<int>(native_), bytes);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : native_(std::exchange(other.native_, -1)) {}
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    UniqueFd(static_cast<int>(native_)).reset();
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}
OpenFolder::~OpenFolder() { UniqueFd(static_cast<int>(native_)).reset(); }

base::Result<OpenFolder> OpenFolder::open(const std::filesystem::path& path) {
  if (has_nul(path.native())) return nul_error();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return last_os_error();
  return OpenFolder(fd);
}

base::Result<std::string> OpenFolder::final_path() const {
  return descriptor_text(static_cast<int>(native_));
}

base::Result<std::optional<WritableFile>> OpenFolder::create_or_truncate_no_follow(const std::string& name) const {
  if (has_nul(name)) return nul_error();
  const int at = static_cast<int>(native_);
  // A few rounds, in case the child is removed or made between the steps.
  for (int round = 0;; ++round) {
    // A new file; O_EXCL fails on any existing name, a dangling link too.
    const int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return std::optional<WritableFile>(WritableFile(fd));
    if (errno != EEXIST) return last_os_error();
    // An existing child is looked at before anything opens it for writing.
    UniqueFd path_fd(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!path_fd.valid()) {
      if (errno == ENOENT && round < 3) continue;
      return last_os_error();
    }
    struct stat st{};
    if (::fstat(path_fd.get(), &st) != 0) return last_os_error();
    if (S_ISLNK(st.st_mode)) return std::optional<WritableFile>();
    if (!S_ISREG(st.st_mode)) return not_regular_for_write(st.st_mode);
    const int writable = reopen(path_fd.get(), O_WRONLY | O_TRUNC);
    if (writable < 0) return last_os_error();
    return std::optional<WritableFile>(WritableFile(writable));
  }
}

base::Result<OpenItem> OpenFolder::open_child(const std::string& name) const {
  if (has_nul(name)) return nul_error();
  auto opened = open_path(static_cast<int>(native_), name.c_str(), 0);
  if (!opened) return opened.error();
  auto& [fd, st] = *opened;
  return OpenItem(fd.release(), kind_of(st.st_mode), static_cast<uint64_t>(st.st_size));
}

}  // namespace os
