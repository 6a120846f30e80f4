// Owner of one Win32 handle, and UTF-8 / UTF-16 conversions for the Win32
// calls (for the Windows forms of platform/ and of the shell).
#pragma once

#ifndef _WIN32
#error "unique_handle_win.h is the Windows form"
#endif

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/base/utf.h"

namespace os {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return h_; }
  // Both "no handle" values of the Win32 API count as empty.
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE h = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(h_);
    h_ = h;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// UTF-8 (valid) to the wide text of the Win32 calls.
inline std::wstring to_wide(std::string_view text) {
  const std::u16string units = base::utf8_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

// Wide text to UTF-8; unpaired surrogates become U+FFFD.
inline std::string from_wide(std::wstring_view text) {
  return base::utf16_to_utf8_lossy(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace os
