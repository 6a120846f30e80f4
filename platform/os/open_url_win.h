// The steps of open_url's Windows form, for its tests: the system's URL
// protocol handler, started as `rundll32 url.dll,FileProtocolHandler URL`.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace os {

// Where rundll32 is looked for, in order: the running program's folder, the
// system folder, the Windows folder, then each folder of PATH. The current
// folder is not among them.
std::vector<std::filesystem::path> url_handler_search_folders();

// The first `folder\name` that exists and is not a folder.
std::optional<std::filesystem::path> find_program_in(std::wstring_view name,
                                                     const std::vector<std::filesystem::path>& folders);

// Starts rundll32 (found in `folders`) with "url.dll,FileProtocolHandler"
// and `url`: no shell, the environment and standard handles inherited, no
// creation flags; its handles are closed at once and it is not waited for.
// Fails with "program not found" or the OS error text of the start.
base::Status start_url_handler(std::string_view url, const std::vector<std::filesystem::path>& folders);

}  // namespace os
