/*
 * Checks the image-compression helpers against pictures built in memory, each split into four
 * coloured quadrants so a probe in each quadrant shows where the pixels ended up. `encode` turns
 * such a picture into file bytes with a chosen orientation tag, and `expectQuadrants` reads the
 * colour near the centre of each quadrant. The tests cover four areas. The width limit that
 * decides compression, decoding capped at a width with the orientation tag applied, turning a
 * sideways image upright, and scaling plus right-angle rotation into a target size, including the
 * inputs that must be refused.
 */
#include "runtime/kit/ImageCompress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

using namespace graphics_test;
using Bytes = std::vector<std::uint8_t>;

// Encodes a single frame at quality 0.95 with the given orientation tag. When finalize yields
// nothing it returns empty bytes, so a later decode gives null instead of stray data.
Bytes encode(std::string_view type, const cg::ImageRef& image, int orientation = 1) {
  auto destination = cg::ImageDestination::create(type, 1);
  EXPECT_NE(destination, nullptr);
  cg::ImageDestinationFrameProperties properties;
  properties.quality = 0.95;
  properties.orientation = orientation;
  destination->addImage(image, properties);
  return destination->finalize().value_or(Bytes{});
}

// Probes sit at a quarter and three quarters of each axis, deep inside each quadrant and away from
// the colour edges that scaling and JPEG blur. For a 200x100 result they are (50,25), (150,25),
// (50,75) and (150,75). A tolerance of 0 is used only where pixels are moved, not resampled.
void expectQuadrants(const ui::Image& image, cg::Pixel tl, cg::Pixel tr, cg::Pixel bl, cg::Pixel br,
                     int tolerance = 40) {
  const cg::Image& pixels = *image.CGImage();
  int w = pixels.width(), h = pixels.height();
  EXPECT_TRUE(near(pixels.pixelAt(w / 4, h / 4), tl, tolerance)) << "top-left";
  EXPECT_TRUE(near(pixels.pixelAt(3 * w / 4, h / 4), tr, tolerance)) << "top-right";
  EXPECT_TRUE(near(pixels.pixelAt(w / 4, 3 * h / 4), bl, tolerance)) << "bottom-left";
  EXPECT_TRUE(near(pixels.pixelAt(3 * w / 4, 3 * h / 4), br, tolerance)) << "bottom-right";
}

// The limit looks at width alone: 4096 wide stays as is, 4097 is compressed, and a picture 9000
// tall but only 1000 wide stays.
TEST(ImageCompressTest, OnlyPicturesWiderThanTheLimitAreCompressed) {
  EXPECT_FALSE(omvi::kit::ImageCompress::shouldCompress({4096, 100}));
  EXPECT_TRUE(omvi::kit::ImageCompress::shouldCompress({4097, 100}));
  EXPECT_FALSE(omvi::kit::ImageCompress::shouldCompress({1000, 9000}));
}

TEST(ImageCompressTest, DecodesUprightAtMostTheGivenWidth) {
  Bytes jpeg = encode("public.jpeg", quadrantImage(800, 400));
  // An 800x400 source capped at width 200 keeps its 2:1 ratio, giving 200x100.
  auto reduced = omvi::kit::ImageCompress::imageFromeData(jpeg, 200);
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(reduced->CGImage()->width(), 200);
  EXPECT_EQ(reduced->CGImage()->height(), 100);
  expectQuadrants(*reduced, kRed, kGreen, kBlue, kWhite);

  // A width of 0, equal to the source or larger than it returns the full 800x400 picture, so only
  // a positive width below the source's shrinks it.
  for (double width : {0.0, 800.0, 5000.0}) {
    SCOPED_TRACE(width);
    auto full = omvi::kit::ImageCompress::imageFromeData(jpeg, width);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->CGImage()->width(), 800);
    EXPECT_EQ(full->CGImage()->height(), 400);
  }

  // Stored sideways with an EXIF turn: the width asked for is the upright one.
  Bytes turned = encode("public.jpeg", quadrantImage(800, 400), 6);
  // Stored as 800x400 with tag 6, the picture shows upright as 400x800, so width 100 yields
  // 100x200. The pixels come back already turned, with orientation Up.
  auto upright = omvi::kit::ImageCompress::imageFromeData(turned, 100);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(upright->imageOrientation(), ui::ImageOrientation::Up);
  EXPECT_EQ(upright->CGImage()->width(), 100);
  EXPECT_EQ(upright->CGImage()->height(), 200);
  // The expected colours are the source's quadrants after a quarter turn clockwise: old
  // bottom-left to top-left, old top-left to top-right.
  expectQuadrants(*upright, kBlue, kRed, kWhite, kGreen);

  const Bytes junk = {1, 2, 3, 4, 5};
  // Bytes that no decoder recognises give null rather than an empty image.
  EXPECT_EQ(omvi::kit::ImageCompress::imageFromeData(junk, 100), nullptr);
}

TEST(ImageCompressTest, AdjustOrientationUpTurnsThePixels) {
  auto sideways =
      ui::Image::imageWithCGImage(quadrantImage(40, 20), 1, ui::ImageOrientation::Right);
  // A 40x20 source marked Right becomes 20x40 with the same clockwise quadrant layout, now stored
  // in the pixels themselves.
  auto upright = omvi::kit::ImageCompress::adjustOrientationUp(sideways);
  ASSERT_NE(upright, nullptr);
  EXPECT_EQ(upright->imageOrientation(), ui::ImageOrientation::Up);
  EXPECT_EQ(upright->CGImage()->width(), 20);
  EXPECT_EQ(upright->CGImage()->height(), 40);
  expectQuadrants(*upright, kBlue, kRed, kWhite, kGreen, 0);

  auto already = ui::Image::imageWithCGImage(quadrantImage(4, 4));
  // An image that is already Up comes back as the very same object, which the pointer comparison
  // checks.
  EXPECT_EQ(omvi::kit::ImageCompress::adjustOrientationUp(already), already);
}

TEST(ImageCompressTest, RotationScalesThenTurnsClockwise) {
  auto image = ui::Image::imageWithCGImage(quadrantImage(80, 40));
  struct Case {
    double angle;
    int width, height;
    cg::Pixel tl, tr, bl, br;
  };
  // The 80x40 source is first scaled to the {40,20} size, and 90 and 270 then swap the sides to
  // 20x40. The cases -90 and 450 match 270 and 90, so the angle is reduced modulo 360 before
  // choosing the turn.
  const Case cases[] = {
      {0, 40, 20, kRed, kGreen, kBlue, kWhite},   {90, 20, 40, kBlue, kRed, kWhite, kGreen},
      {180, 40, 20, kWhite, kBlue, kGreen, kRed}, {270, 20, 40, kGreen, kWhite, kRed, kBlue},
      {-90, 20, 40, kGreen, kWhite, kRed, kBlue}, {450, 20, 40, kBlue, kRed, kWhite, kGreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    auto rotated = omvi::kit::ImageCompress::rotationWithAngle(image, c.angle, {40, 20});
    ASSERT_NE(rotated, nullptr);
    EXPECT_EQ(rotated->CGImage()->width(), c.width);
    EXPECT_EQ(rotated->CGImage()->height(), c.height);
    expectQuadrants(*rotated, c.tl, c.tr, c.bl, c.br, 8);
  }

  // The size is in points of the image's scale; a sideways source is turned upright first.
  auto retina = ui::Image::imageWithCGImage(quadrantImage(80, 40), 2, ui::ImageOrientation::Right);
  // The size is in points. The 80x40 source at scale 2, turned upright, is 40x80 pixels. A {10,20}
  // point target therefore comes out as 20x40 pixels and keeps scale 2.
  auto scaled = omvi::kit::ImageCompress::rotationWithAngle(retina, 0, {10, 20});
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->scale(), 2);
  EXPECT_EQ(scaled->CGImage()->width(), 20);
  EXPECT_EQ(scaled->CGImage()->height(), 40);
  expectQuadrants(*scaled, kBlue, kRed, kWhite, kGreen, 8);
}

TEST(ImageCompressTest, RotationRefusesOddAnglesAndImpossibleSizes) {
  auto image = ui::Image::imageWithCGImage(quadrantImage(8, 8));
  // Null comes back for an angle that is not a multiple of 90, for a zero or negative side, for a
  // 30000x30000 canvas, for sizes that overflow any pixel count, and for a null image.
  EXPECT_EQ(omvi::kit::ImageCompress::rotationWithAngle(image, 45, {8, 8}), nullptr);
  EXPECT_EQ(omvi::kit::ImageCompress::rotationWithAngle(image, 90, {0, 8}), nullptr);
  EXPECT_EQ(omvi::kit::ImageCompress::rotationWithAngle(image, 90, {8, -3}), nullptr);
  EXPECT_EQ(omvi::kit::ImageCompress::rotationWithAngle(image, 0, {30000, 30000}), nullptr);
  EXPECT_EQ(omvi::kit::ImageCompress::rotationWithAngle(image, 0, {1e300, 1e300}), nullptr);
  EXPECT_EQ(omvi::kit::ImageCompress::rotationWithAngle(nullptr, 0, {8, 8}), nullptr);
}

}  // namespace
