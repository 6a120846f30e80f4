// The package buffer of the Windows build: committed pages of its own,
// grown by moving into a larger block (Windows has no remapping in place).
#include "platform/updater/package_buffer.h"

#ifndef _WIN32
#error "package_buffer_win.cpp is the Windows form"
#endif

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace updater {
namespace {

constexpr size_t kGranule = size_t{64} << 10;  // the allocation granularity of Windows

size_t round_up(size_t n) { return (n + kGranule - 1) / kGranule * kGranule; }

void release(char* data) {
  if (data) VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace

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
  auto* grown = static_cast<char*>(VirtualAlloc(nullptr, capacity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!grown) return false;
  if (size_) std::memcpy(grown, data_, size_);
  release(data_);
  data_ = grown;
  capacity_ = capacity;
  return true;
}

}  // namespace updater
