// Image decoding through GdkPixbuf's PNG and JPEG loaders.
#ifdef _WIN32
#error "image_decode_gtk.cpp is the GdkPixbuf form"
#endif

#include "platform/framework/image_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <string>

namespace fw {
namespace {

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

// The loader type for the file's signature, or nullptr.
const char* loader_type(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0) return "png";
  if (bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0) return "jpeg";
  return nullptr;
}

// Feeds the whole file to a loader of `type`; the pixbuf or the reason.
base::Result<PixbufPtr> load(std::span<const uint8_t> bytes, const char* type) {
  LoaderPtr loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
  if (!loader) return base::Error(std::string("no ") + type + " decoder");
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
  // Closing is required even after a failed write; its error then adds nothing.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  std::string reason = error && error->message ? error->message : "the image could not be decoded";
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf) return base::Error(reason);
  return PixbufPtr(GDK_PIXBUF(g_object_ref(pixbuf)));
}

}  // namespace

base::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes) {
  const char* type = loader_type(bytes);
  if (!type) return base::Error("unsupported image format: expected PNG or JPEG");
  auto loaded = load(bytes, type);
  if (!loaded) return loaded.error();
  // Always four 8-bit channels; add_alpha copies (opaque) when there is none.
  PixbufPtr rgba(gdk_pixbuf_add_alpha(loaded->get(), FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4)
    return base::Error("the image could not be converted to RGBA");
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  if (width <= 0 || height <= 0) return base::Error("the image is empty");
  const uint8_t* rows = gdk_pixbuf_read_pixels(rgba.get());
  RgbaImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  image.pixels.resize(row_bytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(image.pixels.data() + row_bytes * y, rows + static_cast<size_t>(stride) * y, row_bytes);
  return image;
}

}  // namespace fw
