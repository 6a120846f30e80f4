// PackageBuffer on Windows: committed pages of its own (VirtualAlloc); growth
// moves the bytes into a larger allocation.
#include "platform/updater/package_buffer.h"

#ifndef _WIN32
#error "package_buffer_win.cpp is the Windows form"
#endif

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace updater {
namespace {

constexpr size_t kGranule = size_t{64} << 10;  // the allocation granularity

size_t round_up(size_t n) { return (n + kGranule - 1) / kGranule * kGranule; }

void release(char* p) {
  if (p) VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace

// VirtualAlloc commits the pages at once: no thread touches them ahead of
// the writer here.
class PackageBuffer::Populator {};

PackageBuffer::PackageBuffer() = default;

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
  if (this != &other) {
    release(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PackageBuffer::~PackageBuffer() { release(data_); }

bool PackageBuffer::reserve(size_t capacity) {
  if (capacity <= capacity_) return true;
  if (capacity > SIZE_MAX - kGranule) return false;
  capacity = round_up(capacity);
  auto* p = static_cast<char*>(VirtualAlloc(nullptr, capacity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!p) return false;
  if (size_) std::memcpy(p, data_, size_);
  release(data_);
  data_ = p;
  capacity_ = capacity;
  return true;
}

bool PackageBuffer::append(std::string_view bytes) {
  if (bytes.size() > SIZE_MAX - size_) return false;
  if (!fits(bytes.size()) && !reserve(std::max(capacity_ * 2, size_ + bytes.size()))) return false;
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace updater
