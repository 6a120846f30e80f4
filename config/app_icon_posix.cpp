// The default window icon of the Linux build: the embedded 256-pixel PNG,
// decoded by the framework (the Windows build loads the executable's icon
// group instead, app_icon_win.cpp).
#include "config/app_context.h"

#ifdef _WIN32
#error "app_icon_posix.cpp is the POSIX form"
#endif

#include "config/embedded_files.h"
#include "platform/framework/image_decode.h"

namespace config {

std::optional<fw::RgbaImage> load_default_window_icon() {
  auto icon = fw::decode_image({embedded::DEFAULT_ICON_PNG, embedded::DEFAULT_ICON_PNG_SIZE});
  if (!icon) return std::nullopt;
  return std::move(*icon);
}

}  // namespace config
