// Handing a URL to the desktop's own URL handler (the default browser).
#pragma once

#include <string_view>

#include "platform/base/result.h"

namespace os {

// Starts the system's URL handler for `url`, unchanged, without a shell, and
// does not wait for it: `xdg-open URL` found in PATH (POSIX), or
// `rundll32 url.dll,FileProtocolHandler URL` found in the program's folder,
// the system folder, the Windows folder, then PATH (Windows). Fails with
// "program not found" when there is no handler, or the OS error text of the
// start. The handler inherits our environment and standard streams.
base::Status open_url(std::string_view url);

}  // namespace os
