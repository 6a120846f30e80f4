// Files that only this user reaches: a fresh temporary folder, and a new
// program file written into one (the updater's installer). POSIX form only;
// the Windows installer start keeps its own Win32 steps.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/base/result.h"

namespace os {

// Creates a new folder, mode 0700, in TMPDIR (else /tmp) named `prefix`
// followed by six random characters.
base::Result<std::filesystem::path> create_temp_folder(std::string_view prefix);

// Creates `path`, which must not exist yet, writes `bytes` into it, makes it
// executable by its owner only (0700) and closes it; a failure of any step,
// the close included, is the answer.
base::Status write_new_executable(const std::filesystem::path& path, std::string_view bytes);

}  // namespace os
