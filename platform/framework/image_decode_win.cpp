// Image decoding through the Windows Imaging Component: its PNG and JPEG
// decoders, read from memory, converted to non-premultiplied BGRA and
// handed out as RGBA.
#ifndef _WIN32
#error "image_decode_win.cpp is the Windows (WIC) form"
#endif

#include "platform/framework/image_decode.h"

#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "platform/framework/win/com_ptr_win.h"

namespace fw {
namespace {

// COM for this thread while the object lives. Any thread may decode: one
// without COM joins the multithreaded apartment; one that already has an
// apartment of either kind keeps it (RPC_E_CHANGED_MODE needs no balance).
class ComForThread {
 public:
  ComForThread() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    balance_ = SUCCEEDED(hr);
    usable_ = balance_ || hr == RPC_E_CHANGED_MODE;
  }
  ~ComForThread() {
    if (balance_) CoUninitialize();
  }
  ComForThread(const ComForThread&) = delete;
  ComForThread& operator=(const ComForThread&) = delete;
  bool usable() const { return usable_; }

 private:
  bool balance_ = false;
  bool usable_ = false;
};

// The container format for the file's signature, or nullptr.
const GUID* container_format(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static constexpr uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
  if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0)
    return &GUID_ContainerFormatPng;
  if (bytes.size() >= sizeof kJpeg && std::memcmp(bytes.data(), kJpeg, sizeof kJpeg) == 0)
    return &GUID_ContainerFormatJpeg;
  return nullptr;
}

base::Error wic_error(const char* step, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return base::Error(std::string(step) + " (" + code + ")");
}

}  // namespace

base::Result<RgbaImage> decode_image(std::span<const uint8_t> bytes) {
  const GUID* format = container_format(bytes);
  if (!format) return base::Error("unsupported image format: expected PNG or JPEG");
  if (bytes.size() > std::numeric_limits<DWORD>::max()) return base::Error("the image file is too large");
  ComForThread com;
  if (!com.usable()) return base::Error("COM is not available on this thread");

  ComPtr<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.out_void());
  if (FAILED(hr)) return wic_error("no image decoder", hr);
  ComPtr<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.out()))) return wic_error("the image could not be read", hr);
  // WIC only reads through the stream; the cast drops a const it keeps.
  hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (FAILED(hr)) return wic_error("the image could not be read", hr);

  // Only the decoder of the format the signature names, never another codec.
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(hr = factory->CreateDecoder(*format, nullptr, decoder.out())))
    return wic_error("no decoder for this image format", hr);
  if (FAILED(hr = decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)))
    return wic_error("the image could not be decoded", hr);
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, frame.out()))) return wic_error("the image could not be decoded", hr);
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(converter.out())))
    return wic_error("the image could not be converted to RGBA", hr);
  hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                             WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return wic_error("the image could not be converted to RGBA", hr);

  UINT width = 0, height = 0;
  if (FAILED(hr = converter->GetSize(&width, &height))) return wic_error("the image could not be decoded", hr);
  if (width == 0 || height == 0) return base::Error("the image is empty");
  const uint64_t row_bytes = uint64_t{width} * 4;
  if (row_bytes > std::numeric_limits<UINT>::max() ||
      row_bytes * height > std::numeric_limits<UINT>::max())
    return base::Error("the image is too large");
  RgbaImage image;
  image.width = width;
  image.height = height;
  try {
    image.pixels.resize(static_cast<size_t>(row_bytes * height));
  } catch (const std::bad_alloc&) {
    return base::Error("the image is too large");
  }
  // Decoding happens here: a broken file fails now, not before.
  hr = converter->CopyPixels(nullptr, static_cast<UINT>(row_bytes), static_cast<UINT>(image.pixels.size()),
                             image.pixels.data());
  if (FAILED(hr)) return wic_error("the image could not be decoded", hr);
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) std::swap(image.pixels[i], image.pixels[i + 2]);
  return image;
}

}  // namespace fw
