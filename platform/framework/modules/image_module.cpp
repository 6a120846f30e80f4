// The image module: images held for the page as resources.
#include <limits>

#include "platform/framework/modules/core_modules.h"
#include "platform/framework/image_decode.h"
#include "platform/framework/modules/module_support.h"
#include "platform/framework/modules/resource_table.h"
#include "platform/os/file_system.h"

namespace fw::modules {
namespace {

// A dimension under `key`: an integer that fits 32 bits.
base::Result<uint32_t> dimension(const Request& r, std::string_view key) {
  auto value = r.args.id(key);
  if (!value) return value.error();
  if (*value > std::numeric_limits<uint32_t>::max()) return r.args.invalid(key, "expected a 32-bit size");
  return static_cast<uint32_t>(*value);
}

Answer hold(const Request& r, RgbaImage image) {
  const uint64_t rid = resource_table(r.app).add(r.source.webview_label, std::make_shared<RgbaImage>(std::move(image)));
  return json_answer(rid);
}

Answer make_image(const Request& r) {
  auto rgba = r.args.bytes("rgba");
  if (!rgba) return Answer::error(rgba.error().text());
  auto width = dimension(r, "width");
  if (!width) return Answer::error(width.error().text());
  auto height = dimension(r, "height");
  if (!height) return Answer::error(height.error().text());
  const uint64_t pixels = uint64_t(*width) * *height;  // fits: both are 32-bit
  if (pixels > rgba->size() / 4 || rgba->size() != pixels * 4)
    return Answer::error(r.args.invalid("rgba", "expected width × height × 4 bytes").text());
  return hold(r, RgbaImage{std::move(*rgba), *width, *height});
}

Answer from_bytes(const Request& r) {
  auto bytes = r.args.bytes("bytes");
  if (!bytes) return Answer::error(bytes.error().text());
  auto image = decode_image(*bytes);
  if (!image) return Answer::error(image.error().text());
  return hold(r, std::move(*image));
}

Answer from_path(const Request& r) {
  auto path = r.args.string("path");
  if (!path) return Answer::error(path.error().text());
  // Only a regular file: reading a FIFO or a device would block the main
  // thread, possibly for ever.
  auto metadata = os::file_metadata(*path, os::FollowLinks::Yes);
  if (!metadata) return Answer::error(metadata.error().text());
  if (metadata->kind != os::FileKind::File) return Answer::error("not an image file: " + *path);
  auto bytes = os::read_whole_file(*path);
  if (!bytes) return Answer::error(bytes.error().text());
  auto image = decode_image(*bytes);
  if (!image) return Answer::error(image.error().text());
  return hold(r, std::move(*image));
}

// The image `rid` of the calling page, or the error answer.
base::Result<std::shared_ptr<RgbaImage>> held_image(const Request& r) {
  auto rid = r.args.id("rid");
  if (!rid) return rid.error();
  auto image = resource_table(r.app).get<RgbaImage>(r.source.webview_label, *rid);
  if (!image) return base::Error(invalid_resource_text(*rid));
  return image;
}

}  // namespace

void register_image_module() {
  add_command("image", "new", make_image);
  add_command("image", "from_bytes", from_bytes);
  add_command("image", "from_path", from_path);
  add_command("image", "rgba", [](const Request& r) {
    auto image = held_image(r);
    if (!image) return Answer::error(image.error().text());
    return json_answer((*image)->pixels);
  });
  add_command("image", "size", [](const Request& r) {
    auto image = held_image(r);
    if (!image) return Answer::error(image.error().text());
    return json_answer({{"width", (*image)->width}, {"height", (*image)->height}});
  });
}

}  // namespace fw::modules
