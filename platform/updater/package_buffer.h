// Memory for a downloaded package and its prehash, made while it arrives.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/updater/minisign.h"

namespace updater {

// A growable byte buffer in its own anonymous mapping (huge pages asked
// for, growth by remapping rather than copying). Move-only.
//
// Fresh memory costs its first touch (the system finds and clears pages);
// for a large reservation a thread of the buffer's own pays that while the
// bytes are still on their way, a window ahead of what has been written, so
// appends find their pages ready. A reservation larger than what arrives
// costs at most that window in memory.
class PackageBuffer {
 public:
  PackageBuffer();
  PackageBuffer(PackageBuffer&& other) noexcept;
  PackageBuffer& operator=(PackageBuffer&& other) noexcept;
  ~PackageBuffer();

  // Makes room for `capacity` bytes in all; false when memory is short.
  bool reserve(size_t capacity);
  // Appends, growing as needed; false when memory is short.
  bool append(std::string_view bytes);
  // Whether `more` bytes fit without moving the memory.
  bool fits(size_t more) const { return capacity_ - size_ >= more; }
  std::string_view view() const { return {data_, size_}; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  class Populator;
  void stop_populating();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::unique_ptr<Populator> populator_;
};

// Hashes a PackageBuffer's bytes on a thread of its own while more arrive.
// The owner calls publish() after each append and grow() instead of an
// append that does not fit (the buffer may then move). Hashes inline when
// no thread can be started.
class BackgroundPrehasher {
 public:
  explicit BackgroundPrehasher(PackageBuffer& buffer);
  ~BackgroundPrehasher();  // stops the thread
  BackgroundPrehasher(const BackgroundPrehasher&) = delete;
  BackgroundPrehasher& operator=(const BackgroundPrehasher&) = delete;

  // Appends `bytes` to the buffer and hands them to the hashing thread.
  bool append(std::string_view bytes);
  // Hashes what is left, stops the thread and answers the prehash.
  MinisignPrehash finish();

 private:
  void run();
  void stop();

  PackageBuffer& buffer_;
  MinisignPrehasher hasher_;
  std::mutex lock_;
  std::condition_variable work_, idle_;
  size_t published_ = 0, hashed_ = 0;
  bool busy_ = false, done_ = false, inline_ = false;
  std::thread worker_;
};

}  // namespace updater
