#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/PngCodec.h"

namespace {

// Premultiplied ARGB words: smooth colour fields with seeded noise, alpha as given per pixel.
cg::ImageRef photoLike(int width, int height, const std::function<std::uint8_t(int, int)>& alpha) {
  std::mt19937 random(58);
  std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned a = alpha(x, y);
      auto channel = [&](int base) {
        const int v = std::clamp(base + static_cast<int>(random() % 25) - 12, 0, 255);
        return static_cast<std::uint32_t>(v * a / 255);
      };
      words[static_cast<std::size_t>(y) * width + x] =
          (a << 24) | (channel(255 * x / width) << 16) | (channel(255 * y / height) << 8) |
          channel(128 + ((x / 97 + y / 61) % 2) * 60);
    }
  }
  return cg::Image::createWithPixels(width, height,
                                     reinterpret_cast<const std::uint8_t*>(words.data()),
                                     static_cast<std::size_t>(width) * 4);
}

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

// What the encoder must write for each pixel: the straight colour of the premultiplied word.
std::vector<std::uint8_t> expectedRgba(const cg::Image& image) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      std::uint32_t px;
      std::memcpy(&px, image.data() + y * image.bytesPerRow() + 4 * x, 4);
      const unsigned a = px >> 24;
      auto straight = [&](unsigned c) {
        return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
      };
      out.push_back(straight((px >> 16) & 0xFF));
      out.push_back(straight((px >> 8) & 0xFF));
      out.push_back(straight(px & 0xFF));
      out.push_back(static_cast<std::uint8_t>(a));
    }
  }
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
  std::vector<std::uint8_t> rgb;
  const auto rgba = expectedRgba(*image);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_to_memory(&writer, nullptr, &size, 0, rgb.data(), 0, nullptr));
  std::vector<std::uint8_t> reference(size);
  ASSERT_TRUE(
      png_image_write_to_memory(&writer, reference.data(), &size, 0, rgb.data(), 0, nullptr));
  EXPECT_LT(static_cast<double>(banded.size()), static_cast<double>(size) * 1.10);
}

}  // namespace
