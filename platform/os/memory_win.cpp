#include "platform/os/memory.h"

#ifndef _WIN32
#error "memory_win.cpp is the Windows form"
#endif

#include <windows.h>

#include <cstring>

namespace os {

// Large pages on Windows need a privilege ordinary users lack and must be
// asked for when the memory is allocated, so there is nothing to hint here.
void prefer_huge_pages(void*, size_t) {}

void* map_memory(size_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

// Windows cannot grow a block in place: a larger one takes the contents.
void* remap_memory(void* data, size_t old_size, size_t new_size) {
  void* grown = map_memory(new_size);
  if (!grown) return nullptr;
  std::memcpy(grown, data, old_size < new_size ? old_size : new_size);
  unmap_memory(data, old_size);
  return grown;
}

void unmap_memory(void* data, size_t) {
  if (data) VirtualFree(data, 0, MEM_RELEASE);
}

// Committed memory is backed on first touch; there is no call that backs a
// range ahead of the writes without also reading it.
bool populate_memory(void*, size_t) { return false; }

}  // namespace os
