// The default window icon from the executable's icon group: loaded at the
// system's large-icon size, read back as pixels, alpha from the mask when
// the image has none, turned into RGBA.
#include "config/app_icon.h"

#ifndef _WIN32
#error "app_icon_win.cpp is the Windows form"
#endif

#include <windows.h>

#include <limits>
#include <memory>

#include "config/app_context.h"

namespace config {
namespace {

struct IconDestroyer {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
struct DcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

int icon_side(SystemMetric metric, int index) {
  const int value = metric(index);
  return value > 0 ? value : 32;
}

bool all_alpha_zero(const std::vector<uint8_t>& bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 0) return false;
  return true;
}

// Opaque where the mask is black, transparent elsewhere.
void alpha_from_mask(std::vector<uint8_t>& bgra, const std::vector<uint8_t>& mask) {
  const size_t pixels = std::min(bgra.size(), mask.size()) / 4;
  for (size_t i = 0; i < pixels; ++i) bgra[i * 4 + 3] = mask[i * 4] == 0 ? 255 : 0;
}

}  // namespace

std::optional<std::vector<uint8_t>> read_bitmap_pixels(void* bitmap, uint32_t width, uint32_t height) {
  if (width != 0 && (height > std::numeric_limits<size_t>::max() / 4 / width)) return std::nullopt;
  if (height > static_cast<uint32_t>(std::numeric_limits<LONG>::max())) return std::nullopt;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // rows from top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  UniqueDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return std::nullopt;
  const int lines = GetDIBits(dc.get(), static_cast<HBITMAP>(bitmap), 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  if (lines != static_cast<int>(height)) return std::nullopt;
  return pixels;
}

std::optional<fw::RgbaImage> load_default_window_icon_sized_by(SystemMetric metric) {
  const int width = icon_side(metric, SM_CXICON);
  const int height = icon_side(metric, SM_CYICON);
  HMODULE module = GetModuleHandleW(nullptr);
  if (!module) return std::nullopt;
  UniqueIcon icon(static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(kDefaultIconResource), IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
  if (!icon) return std::nullopt;
  ICONINFO parts{};
  if (!GetIconInfo(icon.get(), &parts)) return std::nullopt;
  UniqueBitmap color(parts.hbmColor);
  UniqueBitmap mask(parts.hbmMask);
  if (!color) return std::nullopt;  // a monochrome icon is not supported

  auto pixels = read_bitmap_pixels(color.get(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  if (!pixels) return std::nullopt;
  if (all_alpha_zero(*pixels)) {
    if (!mask) return std::nullopt;
    auto mask_pixels = read_bitmap_pixels(mask.get(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!mask_pixels) return std::nullopt;
    alpha_from_mask(*pixels, *mask_pixels);
  }
  for (size_t i = 0; i + 3 < pixels->size(); i += 4) std::swap((*pixels)[i], (*pixels)[i + 2]);  // BGRA -> RGBA
  return fw::RgbaImage{.pixels = std::move(*pixels), .width = static_cast<uint32_t>(width),
                       .height = static_cast<uint32_t>(height)};
}

std::optional<fw::RgbaImage> load_default_window_icon() { return load_default_window_icon_sized_by(GetSystemMetrics); }

}  // namespace config
