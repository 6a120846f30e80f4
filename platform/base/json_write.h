// Compact JSON writing. No OS calls here.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Appends `text` (UTF-8) as a JSON string literal: quotes, `"` and `\`
// escaped, control characters below U+0020 as \b \f \n \r \t or \u00xx
// (lower-case hex), everything else as its bytes; `/` is not escaped.
void append_json_string(std::string& out, std::string_view text);

// Appends what goes between the quotes of that literal.
void append_json_string_chars(std::string& out, std::string_view text);

// The same, as a new string.
std::string json_string(std::string_view text);

}  // namespace base
