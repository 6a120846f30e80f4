// Unicode lower-casing of UTF-8 text for the shell's own comparisons.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// `text` (UTF-8) with the full Unicode lower-case mapping applied to every
// character: the mappings to several characters (U+0130 gives "i" and a
// combining dot above) and the final form of the capital sigma at the end
// of a word included; no language-dependent rules. The tables are made at
// build time from the Unicode data files, so the result is the same on
// every system and in every locale. Bytes that are not valid UTF-8 stay as
// they are.
std::string lower_case_full(std::string_view text);

}  // namespace shell
