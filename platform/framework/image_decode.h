// Decoding PNG and JPEG files into the framework's RGBA form: the one image
// decoder of the framework (window icons, the image module). Its form is
// chosen by the build: image_decode_gtk.cpp (GdkPixbuf) on Linux.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/result.h"
#include "platform/framework/context.h"

namespace fw {

// Decodes a PNG or JPEG file held in memory (told apart by its first bytes)
// into RGBA pixels, rows top to bottom; images without alpha become opaque.
// Fails with a short reason for other formats and broken files. Any thread.
base::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes);

}  // namespace fw
