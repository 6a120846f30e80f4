#include <algorithm>
#include <cstring>

#include "platform/os/file_system.h"

namespace os {

NameStart name_start(std::string_view name) {
  uint8_t b[16] = {};
  std::memcpy(b, name.data(), std::min(name.size(), sizeof b));
  NameStart start;
  for (int i = 0; i < 8; ++i) start.head = start.head << 8 | b[i];
  for (int i = 8; i < 16; ++i) start.next = start.next << 8 | b[i];
  return start;
}

}  // namespace os
