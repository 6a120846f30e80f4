// The framework's RGBA images as GdkPixbufs (window icons, menu item
// icons, tray icons).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

#include "platform/framework/context.h"

namespace fw::gtk {

// The largest width or height an image handed to GTK may have.
inline constexpr uint32_t kMaxPixbufSide = 4096;

// A new pixbuf holding a copy of `image`'s pixels (the caller owns the
// reference); nullptr when the image is empty, wider or higher than
// kMaxPixbufSide, or its pixels are not exactly width × height × 4 bytes.
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image);

}  // namespace fw::gtk
