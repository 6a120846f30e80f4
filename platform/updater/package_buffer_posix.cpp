#include "platform/updater/package_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/os/memory.h"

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

}  // namespace updater
