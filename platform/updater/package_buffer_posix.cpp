#include "platform/updater/package_buffer.h"

#ifdef _WIN32
#error "package_buffer_posix.cpp is the POSIX form"
#endif

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace updater {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t round_up(size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PackageBuffer::~PackageBuffer() {
  if (data_) ::munmap(data_, capacity_);
}

bool PackageBuffer::reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  capacity = round_up(capacity);
  void* p = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                  : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  ::madvise(p, capacity, MADV_HUGEPAGE);  // a hint; fine to fail
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
  return true;
}

}  // namespace updater
