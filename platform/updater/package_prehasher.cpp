// BackgroundPrehasher: the same on every system (package_buffer.h).
#include "platform/updater/package_buffer.h"

#include <system_error>

namespace updater {
namespace {

constexpr size_t kHashStep = size_t{1} << 20;  // hash in steps of 1 MiB

}  // namespace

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
