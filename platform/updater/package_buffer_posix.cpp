#include "platform/updater/package_buffer.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/os/memory.h"

namespace updater {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHashStep = size_t{1} << 20;  // hash in steps of 1 MiB

size_t round_up(size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  if (this != &other) {
    os::unmap_memory(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PackageBuffer::~PackageBuffer() { os::unmap_memory(data_, capacity_); }

bool PackageBuffer::reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  capacity = round_up(capacity);
  void* p = data_ ? os::remap_memory(data_, capacity_, capacity) : os::map_memory(capacity);
  if (!p) return false;
  os::prefer_huge_pages(p, capacity);  // a hint; fine to fail
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
  return true;
}

bool PackageBuffer::append(std::string_view bytes) {
  if (!fits(bytes.size()) && !reserve(std::max(capacity_ * 2, size_ + bytes.size()))) return false;
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

BackgroundPrehasher::BackgroundPrehasher(PackageBuffer& buffer) : buffer_(buffer) {
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    inline_ = true;
  }
}

BackgroundPrehasher::~BackgroundPrehasher() { stop(); }

void BackgroundPrehasher::run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    work_.wait(hold, [&] { return done_ || published_ - hashed_ >= kHashStep; });
    if (published_ == hashed_) {
      if (done_) return;
      continue;
    }
    const std::string_view piece(buffer_.data() + hashed_, published_ - hashed_);
    busy_ = true;
    hold.unlock();
    hasher_.update(piece);
    hold.lock();
    hashed_ += piece.size();
    busy_ = false;
    idle_.notify_all();
  }
}

bool BackgroundPrehasher::append(std::string_view bytes) {
  if (inline_) {
    if (!buffer_.append(bytes)) return false;
    hasher_.update(bytes);
    return true;
  }
  std::unique_lock<std::mutex> hold(lock_);
  if (!buffer_.fits(bytes.size())) {
    // The buffer may move: wait until the thread is not reading it.
    idle_.wait(hold, [&] { return !busy_; });
    if (!buffer_.append(bytes)) return false;
  } else {
    hold.unlock();  // appending past published_ does not touch what the thread reads
    buffer_.append(bytes);
    hold.lock();
  }
  published_ = buffer_.size();
  if (published_ - hashed_ >= kHashStep) work_.notify_one();
  return true;
}

void BackgroundPrehasher::stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    done_ = true;
  }
  work_.notify_one();
  worker_.join();
}

MinisignPrehash BackgroundPrehasher::finish() {
  stop();
  return hasher_.finish();
}

}  // namespace updater
