// The image decoder: PNG into RGBA, and what it refuses.
#include <gtest/gtest.h>

#include <vector>

#include "platform/framework/image_decode.h"

namespace {

// 3 x 2 RGB (no alpha): red everywhere, green at (1,0), blue at (2,1).
const std::vector<uint8_t> kRgb3x2 = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xf1, 0x4d, 0x00,
    0x00, 0x00, 0x18, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0xc0, 0xf0, 0x9f, 0x01,
    0x42, 0x32, 0xfc, 0x67, 0x60, 0x60, 0x60, 0xf8, 0x0f, 0x00, 0x3e, 0xd5, 0x05, 0xfb, 0x8c, 0x0c, 0x7e,
    0xa7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(DecodeImage, RgbBecomesOpaqueRgbaRowsTopToBottom) {
  const auto image = fw::decode_image(kRgb3x2);
  ASSERT_TRUE(image) << image.error().text();
  EXPECT_EQ(image->width, 3u);
  EXPECT_EQ(image->height, 2u);
  const std::vector<uint8_t> expected = {
      255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255,  // row 0
      255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255,  // row 1
  };
  EXPECT_EQ(image->pixels, expected);
}

TEST(DecodeImage, BadInputGivesNothing) {
  std::vector<uint8_t> truncated(kRgb3x2.begin(), kRgb3x2.begin() + 40);
  std::vector<uint8_t> corrupted = kRgb3x2;
  corrupted[45] ^= 0xFF;  // inside the compressed pixel data
  const std::vector<uint8_t> not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}}, {"truncated", truncated}, {"corrupted", corrupted}, {"not a PNG", not_png}};
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(fw::decode_image(bytes)) << name;
}

}  // namespace
