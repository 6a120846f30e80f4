// Owner of one COM interface pointer (internal to the framework's Windows
// forms): released on every way out.
#pragma once

#ifndef _WIN32
#error "com_ptr_win.h is the Windows form"
#endif

#include <unknwn.h>

namespace fw {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }
  void** out_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

}  // namespace fw
