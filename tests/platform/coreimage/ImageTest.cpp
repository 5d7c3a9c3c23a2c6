/*
 * Tests core image operations by rendering them to bitmaps: extents, y-up rectangles, orientations
 * and affine transforms, compositing, cropping, and row kernels over large images. Most checks
 * render through renderImage(), which draws an image's whole extent with a fresh context. They
 * compare corner or sampled pixels against the four-colour quadrant test image. The kernel tests
 * compare whole renders with band renders into a caller's buffer, so a band boundary cannot shift
 * or drop pixels.
 */
#include "platform/coreimage/Image.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "platform/coreimage/Context.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

using graphics_test::kBlue;
using graphics_test::kClear;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;

// Renders exactly the image's extent, so the bitmap's size follows the extent.
cg::ImageRef renderImage(const ci::ImageRef& image) {
  return ci::Context::contextWithOptions()->createCGImage(image, image->extent());
}

// The four corner pixels: top-left, top-right, bottom-left, bottom-right.
std::array<cg::Pixel, 4> corners(const cg::Image& image) {
  // These are the last column and row indices, so the image must be at least 1 x 1.
  int w = image.width() - 1, h = image.height() - 1;
  return {image.pixelAt(0, 0), image.pixelAt(w, 0), image.pixelAt(0, h), image.pixelAt(w, h)};
}

TEST(CIImageTest, BitmapRendersItselfAndKeepsExtent) {
  auto bitmap = graphics_test::quadrantImage(40, 20);
  auto image = ci::Image::imageWithCGImage(bitmap);
  EXPECT_EQ(image->extent(), cg::Rect::make(0, 0, 40, 20));
  EXPECT_EQ(renderImage(image), bitmap);  // no copy for the whole unchanged bitmap
  // A null bitmap gives a null image.
  EXPECT_EQ(ci::Image::imageWithCGImage(nullptr), nullptr);
}

TEST(CIImageTest, RectanglesAreInYUpSpace) {
  auto image = ci::Image::imageWithCGImage(graphics_test::quadrantImage(40, 20));
  // The bottom half of y-up space is the bitmap's lower rows.
  auto bottom =
      ci::Context::contextWithOptions()->createCGImage(image, cg::Rect::make(0, 0, 40, 10));
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->height(), 10);
  // Unturned, the quadrant image reads red and green above blue and white. So the lower 10 rows
  // start with blue and end with white.
  EXPECT_EQ(bottom->pixelAt(0, 0), kBlue);
  EXPECT_EQ(bottom->pixelAt(39, 9), kWhite);
  // Outside the extent is clear.
  auto wider =
      ci::Context::contextWithOptions()->createCGImage(image, cg::Rect::make(-5, 0, 50, 20));
  // The rect starts 5 units left of the extent, so columns 0 to 4 are clear and column 5 is the
  // image's first column, red.
  EXPECT_EQ(wider->pixelAt(0, 0), kClear);
  EXPECT_EQ(wider->pixelAt(5, 0), kRed);
}

TEST(CIImageTest, QuarterTurnsAndOrientationsMovePixelsExactly) {
  auto image = ci::Image::imageWithCGImage(graphics_test::quadrantImage(40, 20));
  // Each case gives an orientation value, the extent after turning, and the expected corners in
  // corners() order. Orientations 5 to 8 swap the sides, so 40 x 20 becomes 20 x 40.
  struct Case {
    int orientation;
    int width, height;
    std::array<cg::Pixel, 4> corners;
  } cases[] = {
      {1, 40, 20, {kRed, kGreen, kBlue, kWhite}}, {2, 40, 20, {kGreen, kRed, kWhite, kBlue}},
      {3, 40, 20, {kWhite, kBlue, kGreen, kRed}}, {4, 40, 20, {kBlue, kWhite, kRed, kGreen}},
      {5, 20, 40, {kRed, kBlue, kGreen, kWhite}}, {6, 20, 40, {kBlue, kRed, kWhite, kGreen}},
      {7, 20, 40, {kWhite, kGreen, kBlue, kRed}}, {8, 20, 40, {kGreen, kWhite, kRed, kBlue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto turned = image->imageByApplyingOrientation(c.orientation);
    EXPECT_EQ(turned->extent(), cg::Rect::make(0, 0, c.width, c.height));
    auto pixels = renderImage(turned);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(corners(*pixels), c.corners);
    // No interpolation: the pixel next to each corner is still the same colour.
    EXPECT_EQ(pixels->pixelAt(1, 1), c.corners[0]);
  }
}

TEST(CIImageTest, TransformsChainAndSnapExtents) {
  auto image = ci::Image::imageWithCGImage(graphics_test::quadrantImage(40, 20));
  // Rotating by -pi/2 about the origin, then moving up by the width, stands the picture upright
  // the way an orientation-right photo is shown.
  auto t = cg::AffineTransform::makeTranslation(0, 40).rotatedBy(-std::numbers::pi / 2);
  auto turned = image->imageByApplyingTransform(t);
  // The rotation maps the 40 x 20 extent to x in [0, 20] and y in [-40, 0], and the upward move of
  // 40 puts it back at the origin. Its corners must equal those of orientation 6.
  EXPECT_EQ(turned->extent(), cg::Rect::make(0, 0, 20, 40));
  EXPECT_EQ(corners(*renderImage(turned)),
            corners(*renderImage(image->imageByApplyingOrientation(6))));

  // A move followed by its inverse must give back the same extent and corner pixels.
  auto moved = image->imageByApplyingTransform(cg::AffineTransform::makeTranslation(3, 4))
                   ->imageByApplyingTransform(cg::AffineTransform::makeTranslation(-3, -4));
  EXPECT_EQ(moved->extent(), image->extent());
  EXPECT_EQ(corners(*renderImage(moved)), corners(*renderImage(image)));

  auto half = image->imageByApplyingTransform(cg::AffineTransform::makeScale(0.5, 0.5));
  // Halving 40 x 20 gives 20 x 10. Pixel (2, 2) lies well inside the red quadrant, so resampling
  // may shift it by at most 2.
  EXPECT_EQ(half->extent(), cg::Rect::make(0, 0, 20, 10));
  EXPECT_TRUE(graphics_test::near(renderImage(half)->pixelAt(2, 2), kRed, 2));
}

TEST(CIImageTest, OverAndCropCombineExactly) {
  auto red = ci::Image::imageWithCGImage(graphics_test::solidImage(10, 10, 0xFFFF0000u));
  // The blue square holds premultiplied (0, 0, 128) at alpha 128, is 4 x 4, and is moved to cover
  // (2, 2) to (6, 6) of the 10 x 10 red.
  auto halfBlue = ci::Image::imageWithCGImage(graphics_test::solidImage(4, 4, 0x80000080u))
                      ->imageByApplyingTransform(cg::AffineTransform::makeTranslation(2, 2));
  auto over = halfBlue->imageByCompositingOverImage(red);
  // The composite's extent is the union of both extents, which here is just the red square.
  EXPECT_EQ(over->extent(), cg::Rect::make(0, 0, 10, 10));
  auto pixels = renderImage(over);
  // (0, 0) lies outside the square and stays red. Inside it, red keeps 255 * (1 - 128/255), about
  // 127, and blue adds its 128: the pixel checked next.
  EXPECT_EQ(pixels->pixelAt(0, 0), kRed);
  // Source-over of premultiplied (0, 0, 128, 128) onto red.
  EXPECT_TRUE(graphics_test::near(pixels->pixelAt(4, 4), cg::Pixel{127, 0, 128, 255}, 1));

  // The crop x 2.2 to 5.7, y 2 to 102 is clipped to the 10 x 10 extent and snapped outward to
  // whole pixels. That gives x 2 to 6 and y 2 to 10, so the result is (2, 2, 4, 8).
  auto cropped = over->imageByCroppingToRect(cg::Rect::make(2.2, 2, 3.5, 100));
  EXPECT_EQ(cropped->extent(), cg::Rect::make(2, 2, 4, 8));
}

TEST(CIImageTest, KernelRunsOverBigImagesInBands) {
  auto big = graphics_test::gradientImage(1500, 1200);
  auto inverted = ci::Image::imageWithRowKernel(
      ci::Image::imageWithCGImage(big), [](const std::uint32_t* in, std::uint32_t* out, int n) {
        // XOR with 0x00FFFFFF flips the three colour bytes and keeps alpha, so each channel of an
        // opaque pixel becomes 255 minus itself.
        for (int i = 0; i < n; ++i) out[i] = in[i] ^ 0x00FFFFFFu;
      });
  auto pixels = renderImage(inverted);
  ASSERT_TRUE(pixels);
  // Rows 0, 1, 599 and 1199 sample the top edge, the middle and the bottom of the image.
  for (int y : {0, 1, 599, 1199}) {
    for (int x : {0, 777, 1499}) {
      cg::Pixel p = big->pixelAt(x, y), q = pixels->pixelAt(x, y);
      EXPECT_EQ(q, (cg::Pixel{std::uint8_t(255 - p.r), std::uint8_t(255 - p.g),
                              std::uint8_t(255 - p.b), 255}));
    }
  }
  // A kernel under a transform computes only what it needs and lands in place.
  auto piece = ci::Context::contextWithOptions()->createCGImage(
      inverted->imageByApplyingTransform(cg::AffineTransform::makeTranslation(-100, 0)),
      cg::Rect::make(0, 0, 10, 10));
  // With the image moved 100 left, output column 0 is input column 100. Row 9 of the y-up rect (0,
  // 0, 10, 10) is the bitmap's last row, 1199.
  EXPECT_EQ(piece->pixelAt(0, 9), pixels->pixelAt(100, 1199));
}

// Rows rendered into the caller's buffer, a band at a time, are the rows of the whole render, for
// one kernel or a chain of them over a bitmap.
TEST(CIImageTest, KernelBandsRenderedIntoRowsMatchTheWholeRender) {
  auto big = graphics_test::gradientImage(1500, 1200);
  const ci::RowKernel invert = [](const std::uint32_t* in, std::uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = in[i] ^ 0x00FFFFFFu;
  };
  const ci::RowKernel swapRedAndBlue = [](const std::uint32_t* in, std::uint32_t* out, int n) {
    for (int i = 0; i < n; ++i) {
      // Keeps alpha and the byte at bits 8 to 15. It swaps the byte at bits 16 to 23 with the byte
      // at bits 0 to 7.
      out[i] = (in[i] & 0xFF00FF00u) | ((in[i] >> 16) & 0xFFu) | ((in[i] & 0xFFu) << 16);
    }
  };
  auto once = ci::Image::imageWithRowKernel(ci::Image::imageWithCGImage(big), invert);
  // chain feeds the first kernel's output into the second, so the band render must also work
  // through a two-kernel stack.
  auto chain = ci::Image::imageWithRowKernel(once, swapRedAndBlue);
  for (const auto& image : {once, chain}) {
    auto whole = renderImage(image);
    ASSERT_TRUE(whole);
    struct Band {
      cg::Rect rect;  // y up
      int top;        // its first row in the whole picture
    };
    // A band's first row is 1200 minus its y-up top: 1200 - (1100 + 100) = 0, 1200 - 37 = 1163,
    // and 1200 - (500 + 3) = 697.
    for (const Band& band :
         {Band{cg::Rect::make(0, 1100, 1500, 100), 0}, Band{cg::Rect::make(0, 0, 1500, 37), 1163},
          Band{cg::Rect::make(250, 500, 700, 3), 697}}) {
      SCOPED_TRACE(band.top);
      const int width = static_cast<int>(band.rect.width());
      const int height = static_cast<int>(band.rect.height());
      const int left = static_cast<int>(band.rect.minX());
      // The buffer is prefilled with 0x12345678, so any pixel the render leaves unwritten counts
      // as a difference.
      std::vector<std::uint32_t> rows(static_cast<std::size_t>(width) * height, 0x12345678u);
      // The row stride is exactly width * 4 bytes, with no padding.
      ASSERT_TRUE(image->renderRectInto(band.rect, reinterpret_cast<std::uint8_t*>(rows.data()),
                                        static_cast<std::size_t>(width) * 4));
      int differing = 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          // The expected pixel is read from the whole render's bytes at row top + y and column
          // left + x, stepping by that bitmap's own bytesPerRow.
          const std::uint32_t expected = *reinterpret_cast<const std::uint32_t*>(
              whole->data() + static_cast<std::size_t>(band.top + y) * whole->bytesPerRow() +
              4 * static_cast<std::size_t>(left + x));
          differing += rows[static_cast<std::size_t>(y) * width + x] != expected;
        }
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

}  // namespace
