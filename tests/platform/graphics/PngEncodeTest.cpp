#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/PngCodec.h"
#include "tests/platform/graphics/PhotoFixtures.h"

namespace {

using graphics_test::expectedRgba;
using graphics_test::photoLike;

struct Decoded {
  int colourType = -1;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight
};

// Decoded by libpng itself, apart from the codec under test.
Decoded decodeWithLibpng(const std::vector<std::uint8_t>& data) {
  Decoded out;
  if (data.size() > 25) out.colourType = data[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) out.rgba.clear();
  return out;
}

TEST(PngEncodeTest, WritesRgbWhenEveryPixelIsOpaqueAndRgbaOtherwise) {
  struct Case {
    const char* label;
    int width, height;
    std::function<std::uint8_t(int, int)> alpha;
    int colourType;
  };
  const Case cases[] = {
      {"opaque camera photo in an alpha buffer", 4032, 3024, [](int, int) { return 255; }, 2},
      {"one translucent pixel at the end", 4032, 3024,
       [](int x, int y) { return x == 4031 && y == 3023 ? 200 : 255; }, 6},
      {"translucent wide panorama", 12000, 300, [](int x, int) { return x % 256; }, 6},
      {"tiny opaque", 3, 2, [](int, int) { return 255; }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto image = photoLike(c.width, c.height, c.alpha);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->hasAlpha());
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cg::PngCodec::encode(*image, png));
    Decoded decoded = decodeWithLibpng(png);
    EXPECT_EQ(decoded.colourType, c.colourType);
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, c.height);
    EXPECT_TRUE(decoded.rgba == expectedRgba(*image));
    // The codec's own decoder reads it back too.
    auto again = ns::valueOr(cg::PngCodec::decode(png), cg::ImageRef());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->hasAlpha(), c.colourType == 6);
    EXPECT_EQ(again->pixelAt(c.width / 2, c.height / 2), image->pixelAt(c.width / 2, c.height / 2));
  }
}

TEST(PngEncodeTest, ABandedCameraPhotoStaysCloseToOneStreamAtTheDefaultLevel) {
  auto image = photoLike(4032, 3024, [](int, int) { return 255; });
  std::vector<std::uint8_t> banded;
  ASSERT_TRUE(cg::PngCodec::encode(*image, banded));
  // libpng's own writer, one stream at level 6 with its adaptive filters.
  png_image writer{};
  writer.version = PNG_IMAGE_VERSION;
  writer.width = 4032;
  writer.height = 3024;
  writer.format = PNG_FORMAT_RGB;
  const auto rgb = graphics_test::rgbOfRgba(expectedRgba(*image));
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&writer, nullptr, &size, 0, rgb.data(), 0, nullptr));
  std::vector<std::uint8_t> reference(size);
  ASSERT_TRUE(
      png_image_write_to_memory(&writer, reference.data(), &size, 0, rgb.data(), 0, nullptr));
  EXPECT_LT(static_cast<double>(banded.size()), static_cast<double>(size) * 1.10);
}

}  // namespace
