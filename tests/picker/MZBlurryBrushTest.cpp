/*
 * Tests the blurry-brush image helpers on small bitmaps built from a per-pixel function, a scale
 * and an orientation. They cover upright redraws of all eight EXIF orientations, fit and fill size
 * arithmetic and drawing, cropping, merging and rotating, colour lookup, mosaic and blur, and the
 * saturation matrix. Most checks compare exact pixels, and several expect the input object itself
 * back when nothing would change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "picker/MZBlurryBrush.h"
#include "platform/graphics/ImageContext.h"
#include "tests/picker/TestImages.h"

namespace {

using picker_test::image;
using picker_test::solid;
namespace mz = UIImage_MZBlurryBrush;

constexpr cg::Pixel kRed{255, 0, 0, 255};
constexpr cg::Pixel kGreen{0, 255, 0, 255};
constexpr cg::Pixel kBlue{0, 0, 255, 255};
constexpr cg::Pixel kWhite{255, 255, 255, 255};
constexpr cg::Pixel kClear{0, 0, 0, 0};

// A 4 x 2 bitmap: its top-left pixel red, its top-right green, its bottom-left blue, the rest
// white, so every orientation puts them somewhere else.
cg::Pixel marker(int x, int y) {
  if (x == 0 && y == 0) return kRed;
  if (x == 3 && y == 0) return kGreen;
  if (x == 0 && y == 1) return kBlue;
  return kWhite;
}

// Each fixed image must be Up and match, pixel for pixel, the decoder's own upright copy of the
// bitmap; EXIF 1 is already upright and returns the same object.
TEST(MZBlurryBrushTest, FixOrientationMatchesTheDecodersUprightPixelsForAllEight) {
  for (int exif = 1; exif <= 8; ++exif) {
    SCOPED_TRACE(exif);
    auto orientation = ui::imageOrientationFromExif(exif);
    auto source = image(4, 2, marker, 1, orientation);
    auto fixed = mz::MZME_fixOrientation(source);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->imageOrientation(), ui::ImageOrientation::Up);
    if (exif == 1) {
      EXPECT_EQ(fixed, source);
      continue;
    }
    auto expected = source->CGImage()->applyingExifOrientation(exif);
    ASSERT_EQ(fixed->CGImage()->width(), expected->width());
    ASSERT_EQ(fixed->CGImage()->height(), expected->height());
    for (int y = 0; y < expected->height(); ++y) {
      for (int x = 0; x < expected->width(); ++x) {
        EXPECT_EQ(fixed->CGImage()->pixelAt(x, y), expected->pixelAt(x, y)) << x << "," << y;
      }
    }
  }
}

// Fit scales by the smaller ratio and fill by the larger. 300 x 200 fitted into 100 x 100 is 100 x
// 66.7, expected as 67, and 10 x 30 gives 33.3, expected as 34, so results round up. A zero side
// returns the size unchanged.
TEST(MZBlurryBrushTest, SizeArithmetic) {
  struct Case {
    cg::Size size, target;
    bool fill;
    cg::Size expected;
  };
  const Case cases[] = {
      {{300, 200}, {100, 100}, false, {100, 67}},  {{300, 200}, {100, 100}, true, {150, 100}},
      {{100, 100}, {100, 100}, false, {100, 100}}, {{0, 200}, {100, 100}, false, {0, 200}},
      {{300, 0}, {100, 100}, true, {300, 0}},      {{10, 30}, {100, 100}, false, {34, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mz::MZME_scaleImageSizeBySize(c.size, c.target, c.fill), c.expected)
        << c.size.width << "x" << c.size.height << (c.fill ? " fill" : " fit");
  }
}

// 200 x 100 fitted into 100 x 100 becomes 100 x 50 and is centred, leaving transparent rows 0 to
// 24 and 75 to 99. Fill stretches to 50 x 80 with no bands, so even the corners are red.
TEST(MZBlurryBrushTest, FitCentresWithTransparentBandsAndFillStretches) {
  auto wide = solid(200, 100, kRed);
  EXPECT_EQ(mz::MZME_scaleToFitSize(wide, {200, 100}), wide);
  auto fitted = mz::MZME_scaleToFitSize(wide, {100, 100});
  ASSERT_TRUE(fitted);
  const cg::Image& pixels = *fitted->CGImage();
  ASSERT_EQ(pixels.width(), 100);
  ASSERT_EQ(pixels.height(), 100);
  EXPECT_EQ(pixels.pixelAt(50, 24), kClear);
  EXPECT_EQ(pixels.pixelAt(50, 25), kRed);
  EXPECT_EQ(pixels.pixelAt(50, 74), kRed);
  EXPECT_EQ(pixels.pixelAt(50, 75), kClear);
  EXPECT_EQ(pixels.pixelAt(0, 50), kRed);

  auto filled = mz::MZME_scaleToFillSize(wide, {50, 80});
  ASSERT_EQ(filled->CGImage()->width(), 50);
  ASSERT_EQ(filled->CGImage()->height(), 80);
  EXPECT_EQ(filled->CGImage()->pixelAt(0, 0), kRed);
  EXPECT_EQ(filled->CGImage()->pixelAt(49, 79), kRed);
}

// source->size() is in points, 2 x 1 at scale 2, and cropping to it returns the same object. The
// crop rectangle {3,0,1,2} is in bitmap pixels and picks the green column, keeping scale and
// orientation. A rectangle outside the bitmap gives nullptr.
TEST(MZBlurryBrushTest, CropMergeAndRotate) {
  auto source = image(4, 2, marker, 2, ui::ImageOrientation::Down);
  EXPECT_EQ(mz::MZME_cropInRect(source, {{0, 0}, source->size()}), source);
  auto cropped = mz::MZME_cropInRect(source, {{3, 0}, {1, 2}});
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->CGImage()->pixelAt(0, 0), kGreen) << "the rectangle is applied to the bitmap";
  EXPECT_EQ(cropped->scale(), 2);
  EXPECT_EQ(cropped->imageOrientation(), ui::ImageOrientation::Down);
  EXPECT_EQ(mz::MZME_cropInRect(source, {{10, 10}, {2, 2}}), nullptr);

  auto base = solid(4, 4, kWhite);
  auto overlay = solid(2, 2, kRed);
  // The overlay is drawn at the base's origin at its own 2 x 2 size. In the list form the first
  // image sets the canvas size.
  auto merged = mz::MZME_mergeimages(base, {overlay});
  EXPECT_EQ(merged->CGImage()->pixelAt(1, 1), kRed);
  EXPECT_EQ(merged->CGImage()->pixelAt(2, 2), kWhite);
  auto stacked = mz::MZME_mergeimages({overlay, base});
  ASSERT_EQ(stacked->CGImage()->width(), 2);
  EXPECT_EQ(stacked->CGImage()->pixelAt(0, 0), kWhite) << "the later image lies on top";

  auto upright = image(4, 2, marker);
  auto quarter = mz::MZME_imageRotatedByRadians(upright, std::numbers::pi / 2);
  ASSERT_EQ(quarter->CGImage()->width(), 2);
  ASSERT_EQ(quarter->CGImage()->height(), 4);
  // A quarter turn clockwise on screen: the top-left red goes to the top-right.
  EXPECT_EQ(quarter->CGImage()->pixelAt(1, 0), kRed);
  EXPECT_EQ(quarter->CGImage()->pixelAt(1, 3), kGreen);
  // A 10 x 10 square turned by π/4 needs 10√2 ≈ 14.1, so the canvas is 14 wide. Its corners stay
  // transparent and its centre is red.
  auto eighth = mz::MZME_imageRotatedByRadians(solid(10, 10, kRed), std::numbers::pi / 4);
  EXPECT_EQ(eighth->CGImage()->width(), 14);
  EXPECT_EQ(eighth->CGImage()->pixelAt(0, 0), kClear);
  EXPECT_EQ(eighth->CGImage()->pixelAt(7, 7), kRed);
}

// Odd sides give the turns no centre pixel to hide an off-by-one. The float-rounded π/2 and 3π/2
// must still count as exact quarter turns. −π/2 must equal 3π/2: output (x, y) shows source (4 −
// y, x).
TEST(MZBlurryBrushTest, QuarterTurnsMovePixelsWithoutResampling) {
  // Every pixel its own colour, on sides of odd length.
  auto distinct = [](int x, int y) {
    return cg::Pixel{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(60 * y), 7, 255};
  };
  auto source = image(5, 3, distinct);
  struct Case {
    double radians;
    int w, h;
    std::pair<int, int> (*from)(int x, int y);  // the source pixel shown at (x, y)
  } cases[] = {
      {std::numbers::pi / 2, 3, 5,
       [](int x, int y) {
         return std::pair{y, 2 - x};
       }},
      {static_cast<float>(std::numbers::pi / 2), 3, 5,
       [](int x, int y) {
         return std::pair{y, 2 - x};
       }},
      {std::numbers::pi, 5, 3,
       [](int x, int y) {
         return std::pair{4 - x, 2 - y};
       }},
      {static_cast<float>(3 * std::numbers::pi / 2), 3, 5,
       [](int x, int y) {
         return std::pair{4 - y, x};
       }},
      {-std::numbers::pi / 2, 3, 5,
       [](int x, int y) {
         return std::pair{4 - y, x};
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.radians);
    auto turned = mz::MZME_imageRotatedByRadians(source, k.radians);
    ASSERT_TRUE(turned);
    ASSERT_EQ(turned->CGImage()->width(), k.w);
    ASSERT_EQ(turned->CGImage()->height(), k.h);
    for (int y = 0; y < k.h; ++y) {
      for (int x = 0; x < k.w; ++x) {
        auto [sx, sy] = k.from(x, y);
        EXPECT_EQ(turned->CGImage()->pixelAt(x, y), distinct(sx, sy)) << x << "," << y;
      }
    }
  }
}

// The point is taken in pixels and truncated, so (3.9, 0.5) reads pixel (3, 0). x equal to the
// width, y equal to the height, or any negative coordinate gives no colour. Channels come back as
// value / 255.
TEST(MZBlurryBrushTest, ColourAtPixelInsideAndAtTheEdges) {
  auto source = image(4, 2, marker);
  struct Case {
    cg::Point point;
    std::optional<cg::Pixel> expected;
  };
  const Case cases[] = {
      {{0, 0}, kRed},
      {{3.9, 0.5}, kGreen},
      {{0, 1}, kBlue},
      {{2, 1}, kWhite},
      {{4, 2}, std::nullopt},
      {{4, 0}, std::nullopt},
      {{-0.1, 0}, std::nullopt},
      {{0, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    auto colour = mz::colorAtPixel(source, c.point);
    ASSERT_EQ(colour.has_value(), c.expected.has_value());
    if (!colour) continue;
    EXPECT_DOUBLE_EQ(colour->red(), c.expected->r / 255.0);
    EXPECT_DOUBLE_EQ(colour->green(), c.expected->g / 255.0);
    EXPECT_DOUBLE_EQ(colour->blue(), c.expected->b / 255.0);
    EXPECT_DOUBLE_EQ(colour->alpha(), 1.0);
  }
}

// With level 10 on a 25 x 25 bitmap, each cell takes the pixel at its top-left corner, a multiple
// of 10. Column 24 and row 24 keep their own pixels. The result carries the main screen's scale.
TEST(MZBlurryBrushTest, MosaicCellsStartEveryLevelPixelsAndKeepTheLastRowAndColumn) {
  auto unique = [](int x, int y) {
    return cg::Pixel{static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 7, 255};
  };
  auto source = image(25, 25, unique);
  auto mosaic = mz::MZME_transToMosaicLevel(source, 10);
  ASSERT_TRUE(mosaic);
  const cg::Image& out = *mosaic->CGImage();
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 25; ++x) {
      cg::Pixel expected = (x == 24 || y == 24) ? unique(x, y) : unique(x / 10 * 10, y / 10 * 10);
      ASSERT_EQ(out.pixelAt(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(mosaic->scale(), ui::mainScreenScale());
}

TEST(MZBlurryBrushTest, BlurRefusesTinyImagesKeepsContentAtRadiusZeroAndSmoothsEdges) {
  // One pixel at scale 2 is 0.5 points wide, and that is refused.
  EXPECT_EQ(mz::MZME_transToBlurLevel(solid(1, 4, kRed, 2), 3), nullptr) << "0.5 points wide";

  auto halves = image(40, 20, [](int x, int) { return x < 20 ? kRed : kBlue; });
  auto same = mz::MZME_transToBlurLevel(halves, 0);
  ASSERT_TRUE(same);
  for (int x : {0, 19, 20, 39})
    EXPECT_EQ(same->CGImage()->pixelAt(x, 10), halves->CGImage()->pixelAt(x, 10));

  // Radius 2 mixes red and blue at the edge column 19, but column 0 stays pure red and opaque.
  auto blurred = mz::MZME_transToBlurLevel(halves, 2);
  ASSERT_TRUE(blurred);
  EXPECT_EQ(blurred->size(), halves->size());
  cg::Pixel edge = blurred->CGImage()->pixelAt(19, 10);
  EXPECT_GT(edge.b, 40) << "blue bleeds over the edge";
  EXPECT_GT(edge.r, 40);
  cg::Pixel far = blurred->CGImage()->pixelAt(0, 10);
  EXPECT_EQ(far.r, 255) << "saturation keeps a pure red pure";
  EXPECT_EQ(far.a, 255);
}

// 256 on the alpha diagonal acts as one in this fixed-point matrix. The first three columns sum to
// 256, 256 and 257.
TEST(MZBlurryBrushTest, SaturationMatrixRows) {
  auto matrix = mz::saturationMatrix(1.4f);
  const std::array<std::array<std::int16_t, 4>, 4> expected = {{
      {351, -7, -7, 0},
      {-73, 285, -73, 0},
      {-22, -22, 337, 0},
      {0, 0, 0, 256},
  }};
  EXPECT_EQ(matrix, expected);
}

}  // namespace
