#include "platform/os/memory.h"

#ifndef _WIN32
#error "memory_win.cpp is the Windows form"
#endif

namespace os {

// Large pages on Windows need a privilege ordinary users lack and must be
// asked for when the memory is allocated, so there is nothing to hint here.
void prefer_huge_pages(void*, size_t) {}

}  // namespace os
