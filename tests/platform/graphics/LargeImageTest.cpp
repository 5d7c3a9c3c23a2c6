#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/Error.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "testing/StreamedImage.h"
#include "tests/platform/graphics/CodecFixtures.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

using namespace graphics_test;
using Bytes = std::vector<std::uint8_t>;
namespace img = omvi::testing::image;

Bytes encode(std::string_view type, const cg::ImageRef& image) {
  auto dest = cg::ImageDestination::create(type, 1);
  dest->addImage(image, {0.95, 0, 1});
  return dest->finalize().value_or(Bytes{});
}

long errorCodeOfFullDecode(const cg::ImageSource& source) {
  ns::Error error;
  EXPECT_EQ(source.createImageAtIndex(0, &error), nullptr);
  return error.code;
}

TEST(LargeImageTest, ImagesBeyondThePixelLimitStillGiveThumbnails) {
  auto original = quadrantImage(640, 480);
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"jpeg", encode("public.jpeg", original)},
      {"png", encode("public.png", original)},
      {"webp", encodeWebpLossless(*original)},
  };
  cg::DecodeLimits::setMaxPixelCount(640 * 480 - 1);
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    auto source = cg::ImageSource::createWithData(data);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, 640);
    EXPECT_EQ(errorCodeOfFullDecode(*source), static_cast<long>(cg::ImageErrorCode::TooLarge));
    auto thumb = source->createThumbnailAtIndex(0, {160, false});
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width(), 160);
    EXPECT_EQ(thumb->height(), 120);
    expectQuadrants(*thumb, kRed, kGreen, kBlue, cg::Pixel{255, 255, 255, 255}, 12);
  }
}

TEST(LargeImageTest, PanoramasWiderThanADrawingSurfaceGiveThumbnails) {
  // Left half red, right half blue; 36000 pixels is beyond cairo's 32767.
  auto fill = [](int, std::uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x) {
      bool left = x < width / 2;
      rgb[3 * x] = left ? 255 : 0;
      rgb[3 * x + 1] = 0;
      rgb[3 * x + 2] = left ? 0 : 255;
    }
  };
  const auto dir = omvi::testing::sandbox();
  ASSERT_TRUE(img::writeJpeg(dir / "wide.jpg", 36000, 720, fill, 90));
  ASSERT_TRUE(img::writePng(dir / "wide.png", 36000, 720, fill));
  for (const char* name : {"wide.jpg", "wide.png"}) {
    SCOPED_TRACE(name);
    auto source = cg::ImageSource::createWithFile(dir / name);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, 36000);
    EXPECT_EQ(source->propertiesAtIndex(0).pixelHeight, 720);
    EXPECT_EQ(errorCodeOfFullDecode(*source), static_cast<long>(cg::ImageErrorCode::TooLarge));
    auto thumb = source->createThumbnailAtIndex(0, {1000, false});
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width(), 1000);
    EXPECT_EQ(thumb->height(), 20);
    EXPECT_TRUE(near(thumb->pixelAt(10, 10), kRed, 8));
    EXPECT_TRUE(near(thumb->pixelAt(990, 10), kBlue, 8));
  }
}

TEST(LargeImageTest, ReducedPngDecodingAveragesAreasWithAlpha) {
  // A one-pixel checkerboard of black and white, half of it transparent: the mean of each box.
  std::vector<std::uint32_t> pixels(400 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      bool white = (x + y) % 2 == 0;
      bool clear = x >= 200;
      pixels[y * 400 + x] =
          clear ? (white ? 0x80808080u : 0x80000000u) : (white ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  auto image = cg::Image::createWithPixels(
      400, 400, reinterpret_cast<const std::uint8_t*>(pixels.data()), 400 * 4);
  auto source = cg::ImageSource::createWithData(encode("public.png", image));
  ASSERT_NE(source, nullptr);
  auto thumb = source->createThumbnailAtIndex(0, {100, false});
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width(), 100);
  EXPECT_TRUE(near(thumb->pixelAt(20, 50), cg::Pixel{128, 128, 128, 255}, 1));
  EXPECT_TRUE(near(thumb->pixelAt(80, 50), cg::Pixel{64, 64, 64, 128}, 1));
}

TEST(LargeImageTest, LargeJpegFilesDecodeFromTheFileAsFromMemory) {
  // Noise keeps the file large enough to be read as it decodes.
  std::uint32_t state = 1;
  auto noise = [&state](int, std::uint8_t* rgb, int width) {
    for (int i = 0; i < 3 * width; ++i) {
      state = state * 1664525u + 1013904223u;
      rgb[i] = static_cast<std::uint8_t>(state >> 24);
    }
  };
  const auto path = omvi::testing::sandbox() / "noise.jpg";
  ASSERT_TRUE(img::writeJpeg(path, 1600, 1200, noise, 100));
  ASSERT_GT(std::filesystem::file_size(path), 4u << 20);
  auto fromFile = cg::ImageSource::createWithFile(path);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), {});
  auto fromMemory = cg::ImageSource::createWithData(bytes);
  ASSERT_NE(fromFile, nullptr);
  ASSERT_NE(fromMemory, nullptr);
  EXPECT_EQ(fromFile->propertiesAtIndex(0).pixelWidth, 1600);
  for (int side : {0, 400}) {
    SCOPED_TRACE(side);
    auto a = fromFile->createThumbnailAtIndex(0, {side, false});
    auto b = fromMemory->createThumbnailAtIndex(0, {side, false});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->width(), b->width());
    for (int y = 0; y < a->height(); y += 37) {
      for (int x = 0; x < a->width(); x += 41) ASSERT_EQ(a->pixelAt(x, y), b->pixelAt(x, y));
    }
  }
  // A file cut short after it was opened fails cleanly.
  std::filesystem::resize_file(path, 3u << 20);
  ns::Error error;
  EXPECT_EQ(fromFile->createImageAtIndex(0, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::Malformed));
}

TEST(LargeImageTest, OnlyAReducibleDecodeGetsPastTheLimits) {
  // Beyond ten times the ceiling nothing is decoded, not even reduced.
  auto source = cg::ImageSource::createWithData(pngHeader(40000, 40000));
  ASSERT_NE(source, nullptr);
  ns::Error error;
  EXPECT_EQ(source->createThumbnailAtIndex(0, {100, false}, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::TooLarge));
}

}  // namespace
