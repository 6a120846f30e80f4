// no OS calls here
// The Content-Length rule of a download (declared in updater.h); a file of
// its own so that the fuzz build tests it without the HTTP client.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/updater/updater.h"

namespace updater {

std::optional<uint64_t> parse_content_length(std::string_view value) {
  for (char c : value)
    if (!((c >= 32 && c <= 126) || c == '\t')) return std::nullopt;
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  uint64_t total = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (total > (UINT64_MAX - d) / 10) return std::nullopt;
    total = total * 10 + d;
  }
  return total;
}

}  // namespace updater
