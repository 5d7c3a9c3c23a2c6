// Memory a decode may take besides its pixels, and large files read as they decode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "testing/StreamedImage.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/FileTree.h"
#include "tests/support/TestSandbox.h"

namespace {

using namespace graphics_test;
using Bytes = std::vector<std::uint8_t>;
namespace img = omvi::testing::image;
namespace fs = std::filesystem;

constexpr auto kTooLarge = static_cast<long>(cg::ImageErrorCode::TooLarge);

cg::Pixel pixelOf(img::RGB8 c) { return {c.r, c.g, c.b, 255}; }

TEST(DecodeBudgetTest, ProgressiveJpegsWhoseCoefficientsExceedTheBudgetAreRefusedAsTooLarge) {
  // A few megabytes of file that would have the decoder keep gigabytes of coefficients.
  struct Case {
    const char* name;
    int side;
    bool subsampled;
  };
  for (const Case& c : {Case{"4:4:4", 24000, false}, Case{"4:2:0", 24000, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = omvi::testing::sandbox() / "bomb.jpg";
    ASSERT_TRUE(img::writeFlatProgressiveJpeg(path, c.side, c.side, {40, -20, 20}, c.subsampled));
    EXPECT_LT(fs::file_size(path), 8u << 20);
    for (bool fromFile : {true, false}) {
      SCOPED_TRACE(fromFile ? "file" : "memory");
      auto source = fromFile ? cg::ImageSource::createWithFile(path)
                             : cg::ImageSource::createWithData(omvi::testing::readFileBytes(path));
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, c.side);
      ns::Error error;
      EXPECT_EQ(source->createThumbnailAtIndex(0, {1000, true}, &error), nullptr);
      EXPECT_EQ(error.domain, cg::kImageErrorDomain);
      EXPECT_EQ(error.code, kTooLarge);
      EXPECT_NE(error.localizedDescription().find("too large"), std::string::npos)
          << error.localizedDescription();
    }
  }
}

TEST(DecodeBudgetTest, AProgressive108MegapixelPhotoStillThumbnails) {
  const img::FlatYCbCr colour{40, -60, 80};
  const fs::path path = omvi::testing::sandbox() / "photo108.jpg";
  ASSERT_TRUE(img::writeFlatProgressiveJpeg(path, 12000, 9000, colour, true));
  auto source = cg::ImageSource::createWithFile(path);
  ASSERT_NE(source, nullptr);
  ns::Error error;
  auto thumb = source->createThumbnailAtIndex(0, {1000, true}, &error);
  ASSERT_NE(thumb, nullptr) << error.localizedDescription();
  EXPECT_EQ(thumb->width(), 1000);
  EXPECT_EQ(thumb->height(), 750);
  const cg::Pixel expected = pixelOf(img::flatProgressiveColour(colour));
  for (auto [x, y] : {std::pair{0, 0}, {999, 0}, {500, 375}, {0, 749}, {999, 749}}) {
    EXPECT_TRUE(near(thumb->pixelAt(x, y), expected, 3)) << x << "," << y;
  }
}

TEST(DecodeBudgetTest, TheBudgetDecidesForProgressiveFilesAndLeavesBaselineOnesAlone) {
  // 640 x 480 at 4:4:4 keeps 80 x 60 blocks of 128 bytes for each of three components.
  constexpr std::uint64_t kCoefficients = 80ull * 60 * 3 * 128;
  const img::FlatYCbCr colour{-40, 20, -20};
  const fs::path path = omvi::testing::sandbox() / "small.jpg";
  ASSERT_TRUE(img::writeFlatProgressiveJpeg(path, 640, 480, colour, false));
  const Bytes progressive = omvi::testing::readFileBytes(path);
  auto baselineImage = quadrantImage(640, 480);
  auto dest = cg::ImageDestination::create("public.jpeg", 1);
  dest->addImage(baselineImage, {0.9, 0, 1});
  const Bytes baseline = dest->finalize().value_or(Bytes{});
  ASSERT_FALSE(baseline.empty());

  cg::DecodeLimits::setMaxWorkingBytes(kCoefficients - 1);
  ns::Error error;
  EXPECT_EQ(cg::ImageSource::createWithData(progressive)->createImageAtIndex(0, &error), nullptr);
  EXPECT_EQ(error.code, kTooLarge);
  EXPECT_NE(cg::ImageSource::createWithData(baseline)->createImageAtIndex(0), nullptr);

  cg::DecodeLimits::setMaxWorkingBytes(kCoefficients + (1u << 20));
  auto image = cg::ImageSource::createWithData(progressive)->createImageAtIndex(0, &error);
  ASSERT_NE(image, nullptr) << error.localizedDescription();
  EXPECT_TRUE(near(image->pixelAt(320, 240), pixelOf(img::flatProgressiveColour(colour)), 3));
}

TEST(DecodeBudgetTest, LargePngFilesDecodeFromTheFileAsFromMemory) {
  // Noise keeps the file large enough to be read as it decodes.
  std::uint32_t state = 7;
  auto noise = [&state](int, std::uint8_t* rgb, int width) {
    for (int i = 0; i < 3 * width; ++i) {
      state = state * 1664525u + 1013904223u;
      rgb[i] = static_cast<std::uint8_t>(state >> 24);
    }
  };
  const fs::path path = omvi::testing::sandbox() / "noise.png";
  ASSERT_TRUE(img::writePng(path, 1800, 1200, noise));
  ASSERT_GT(fs::file_size(path), 4u << 20);
  auto fromFile = cg::ImageSource::createWithFile(path);
  auto fromMemory = cg::ImageSource::createWithData(omvi::testing::readFileBytes(path));
  ASSERT_NE(fromFile, nullptr);
  ASSERT_NE(fromMemory, nullptr);
  EXPECT_EQ(fromFile->format(), cg::ImageFormat::PNG);
  EXPECT_EQ(fromFile->propertiesAtIndex(0).pixelWidth, 1800);
  EXPECT_EQ(fromFile->propertiesAtIndex(0).pixelHeight, 1200);
  for (int side : {0, 300}) {
    SCOPED_TRACE(side);
    auto a = fromFile->createThumbnailAtIndex(0, {side, false});
    auto b = fromMemory->createThumbnailAtIndex(0, {side, false});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->width(), b->width());
    ASSERT_EQ(a->height(), b->height());
    for (int y = 0; y < a->height(); y += 29) {
      for (int x = 0; x < a->width(); x += 31) ASSERT_EQ(a->pixelAt(x, y), b->pixelAt(x, y));
    }
  }
  // A file cut short after it was opened fails cleanly.
  fs::resize_file(path, 3u << 20);
  ns::Error error;
  EXPECT_EQ(fromFile->createImageAtIndex(0, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::Malformed));
}

}  // namespace
