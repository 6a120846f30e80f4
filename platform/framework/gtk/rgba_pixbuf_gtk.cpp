/*
 * Checks an image's sides and byte count, then copies its pixels into a GBytes that backs the new
 * pixbuf.
 */
#include "platform/framework/gtk/rgba_pixbuf.h"

namespace fw::gtk {

GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > kMaxPixbufSide || image.height > kMaxPixbufSide ||
      image.pixels.size() != size_t(image.width) * image.height * 4)
    return nullptr;
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                                int(image.height), int(image.width) * 4);
  // The pixbuf keeps its own reference, so the copy lives as long as it does.
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace fw::gtk
