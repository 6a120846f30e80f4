// Large blocks of memory straight from the system, and hints about how the
// system backs them.
#pragma once

#include <cstddef>

namespace os {

// Asks the system to back the whole 2 MiB pages inside [data, data + size)
// with huge pages when they are first touched, so that filling a large,
// fresh buffer costs a few page faults instead of one per 4 KiB. A hint
// only: ignored where unsupported (and on Windows).
void prefer_huge_pages(void* data, size_t size);

// A fresh, zero-filled, read-write block of `size` bytes of its own (not
// from the heap); nullptr when the system has no room. Release it with
// unmap_memory.
void* map_memory(size_t size);
// Grows a block from map_memory to `new_size` bytes, moving it when it must
// (the contents go along without a copy); nullptr when it cannot, and the
// block is then kept as it was.
void* remap_memory(void* data, size_t old_size, size_t new_size);
void unmap_memory(void* data, size_t size);

// Backs the whole pages inside [data, data + size) of private writable
// memory (a block from map_memory, or from the heap) with memory now, as the
// first writes would, without changing what it holds; safe while another
// thread writes there. One call costs far less than a page fault per page.
// False where the system cannot (nothing is then done).
bool populate_memory(void* data, size_t size);

}  // namespace os
