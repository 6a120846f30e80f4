// How deep arrays and objects nest in a JSON text, found without recursion.
// Text from outside (page calls, their answers and events, update
// manifests) is checked with this before any reader or writer that
// recurses per level sees it. No OS calls here.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace base {

// The deepest nesting of arrays and objects accepted from outside. Real
// payloads stay far below it; every recursive step on it fits any thread.
inline constexpr size_t kMaxJsonNesting = 128;

// The refusal, as every layer words it after its own context.
inline constexpr std::string_view kJsonTooDeepText = "arrays and objects nested deeper than 128 levels";

// The offset of the first '[' or '{' that opens a level past `limit`, or
// nothing. Brackets inside strings do not count. Malformed text is not
// refused here (that is the reader's work), but nothing a reader would
// still accept nests deeper than this says.
std::optional<size_t> json_nesting_overflow(std::string_view text, size_t limit = kMaxJsonNesting);

// Whether `text` nests no deeper than `limit`.
inline bool json_nesting_within(std::string_view text, size_t limit = kMaxJsonNesting) {
  return !json_nesting_overflow(text, limit);
}

}  // namespace base
