#include "platform/updater/package_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/os/memory.h"

namespace updater {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t round_up(size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

// Reservations from this size on are populated ahead of the writer, in
// steps of kPopulateStep, at most kPopulateAhead past what was written.
constexpr size_t kPopulateFrom = size_t{8} << 20;
constexpr size_t kPopulateStep = size_t{4} << 20;
constexpr size_t kPopulateAhead = size_t{32} << 20;

}  // namespace

// Populates [from, end) of the mapping, never more than kPopulateAhead past
// the written size. The mapping does not move while it runs (the buffer stops
// it first).
class PackageBuffer::Populator {
 public:
  Populator(char* data, size_t from, size_t end, size_t written)
      : data_(data), done_(from / kPopulateStep * kPopulateStep), end_(end), written_(written) {
    thread_ = std::thread([this] { run(); });
  }
  ~Populator() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  // The writer's new size; wakes the thread only when it waits for it.
  void written(size_t size) {
    written_.store(size, std::memory_order_relaxed);
    if (waiting_.load(std::memory_order_relaxed) && size + kPopulateAhead >= done_ + kPopulateStep) {
      std::lock_guard<std::mutex> hold(lock_);
      wake_.notify_one();
    }
  }

 private:
  void run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_ && done_ < end_) {
      const size_t limit = std::min(end_, written_.load(std::memory_order_relaxed) + kPopulateAhead);
      if (done_ >= limit) {
        waiting_.store(true, std::memory_order_relaxed);
        wake_.wait(hold, [&] {
          return stop_ || written_.load(std::memory_order_relaxed) + kPopulateAhead >= done_ + kPopulateStep;
        });
        waiting_.store(false, std::memory_order_relaxed);
        continue;
      }
      const size_t step = std::min(kPopulateStep, limit - done_);
      hold.unlock();
      const bool populated = os::populate_memory(data_ + done_, step);
      hold.lock();
      if (!populated) return;  // the system cannot: the writes fault as usual
      done_ += step;
    }
  }

  char* const data_;
  size_t done_;
  const size_t end_;
  std::atomic<size_t> written_;
  std::atomic<bool> waiting_{false};
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

PackageBuffer::PackageBuffer() = default;

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept {
  other.stop_populating();
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  if (this != &other) {
    stop_populating();
    other.stop_populating();
    os::unmap_memory(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PackageBuffer::~PackageBuffer() {
  stop_populating();
  os::unmap_memory(data_, capacity_);
}

void PackageBuffer::stop_populating() { populator_.reset(); }

bool PackageBuffer::reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  capacity = round_up(capacity);
  stop_populating();  // the mapping may move
  void* p = data_ ? os::remap_memory(data_, capacity_, capacity) : os::map_memory(capacity);
  if (!p) return false;
  os::prefer_huge_pages(p, capacity);  // a hint; fine to fail
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
  if (capacity_ - size_ >= kPopulateFrom) {
    try {
      populator_ = std::make_unique<Populator>(data_, size_, capacity_, size_);
    } catch (const std::system_error&) {
      // no thread: the writes fault the pages in themselves
    }
  }
  return true;
}

bool PackageBuffer::append(std::string_view bytes) {
  if (!fits(bytes.size()) && !reserve(std::max(capacity_ * 2, size_ + bytes.size()))) return false;
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  if (populator_) populator_->written(size_);
  return true;
}

}  // namespace updater
