// The two readers behind command_arg_string and command_arg_bytes: a quick
// scanner for the shapes pages send, and the full JSON reader that settles
// everything else. Not part of the framework's public surface; the tests run
// both over the same texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace fw::args_internal {

// The member `key` of the top-level object in `args` (the last one, when
// several have the key), read in one pass.
// Nothing when the text needs the full reader: the member is missing or of
// another type, a byte is not a plain decimal 0-255, or the text before the
// member is not valid JSON. Reads `args` up to its terminating NUL only.
std::optional<std::string> scan_string(const std::string& args, std::string_view key);
std::optional<std::vector<uint8_t>> scan_bytes(const std::string& args, std::string_view key);

// The full JSON reader: the last member with the key, or the reason it is
// refused (the missing-key text naming `command`, or the reader's mismatch
// text).
base::Result<std::string> parse_string(const std::string& args, std::string_view command, std::string_view key);
base::Result<std::vector<uint8_t>> parse_bytes(const std::string& args, std::string_view command,
                                               std::string_view key);

}  // namespace fw::args_internal
