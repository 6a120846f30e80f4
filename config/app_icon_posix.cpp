// The default window icon of the Linux build: the embedded 256-pixel PNG,
// decoded by the framework (the Windows build loads the executable's icon
// group instead, app_icon_win.cpp).
#include "config/app_context.h"

#ifdef _WIN32
#error "app_icon_posix.cpp is the POSIX form"
#endif

#include "config/embedded_files.h"
#include "platform/framework/png_image.h"

namespace config {

std::optional<fw::RgbaImage> load_default_window_icon() {
  return fw::decode_png_rgba({embedded::DEFAULT_ICON_PNG, embedded::DEFAULT_ICON_PNG_SIZE});
}

}  // namespace config
