/*
 * Tests cg::Image pixel operations: quarter turns, flips, cropping and when a crop shares its
 * source's memory, scaling, rejecting impossible sizes, and creating and adopting cairo surfaces.
 * It also tests ui::Image: its size in points from scale and orientation, conversion to an upright
 * image, animated images, and the mapping between EXIF and image orientation numbers. Most tests
 * build a quadrantImage from the TestImages helpers and read its corner pixels back to see where
 * each block moved. From the expectations, its top-left block is kRed, top-right kGreen,
 * bottom-left kBlue and bottom-right kWhite.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cairo.h>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

using namespace graphics_test;
using cg::Rect;

// Reads corners in the order top-left, top-right, bottom-left, bottom-right; the image must be at
// least 1 by 1.
void expectCorners(const cg::Image& image, cg::Pixel tl, cg::Pixel tr, cg::Pixel bl, cg::Pixel br) {
  int w = image.width(), h = image.height();
  EXPECT_EQ(image.pixelAt(0, 0), tl);
  EXPECT_EQ(image.pixelAt(w - 1, 0), tr);
  EXPECT_EQ(image.pixelAt(0, h - 1), bl);
  EXPECT_EQ(image.pixelAt(w - 1, h - 1), br);
}

TEST(CGImageTest, QuarterTurnsAndFlipsMovePixelsExactly) {
  auto quad = quadrantImage(8, 4);
  // One clockwise turn swaps width and height. The new top-left is the old bottom-left (kBlue),
  // the top-right the old top-left (kRed), the bottom-left the old bottom-right (kWhite) and the
  // bottom-right the old top-right (kGreen).
  auto cw = quad->rotatedQuarterTurns(1);
  ASSERT_EQ(cw->width(), 4);
  ASSERT_EQ(cw->height(), 8);
  expectCorners(*cw, kBlue, kRed, kWhite, kGreen);
  expectCorners(*quad->rotatedQuarterTurns(2), kWhite, kBlue, kGreen, kRed);
  expectCorners(*quad->rotatedQuarterTurns(-1), kGreen, kWhite, kRed, kBlue);
  // Four quarter turns hand back the very same image object, not a copy.
  EXPECT_EQ(quad->rotatedQuarterTurns(4), quad);
  expectCorners(*quad->flippedHorizontally(), kGreen, kRed, kWhite, kBlue);
  expectCorners(*quad->flippedVertically(), kBlue, kWhite, kRed, kGreen);
  EXPECT_EQ(quad->alphaInfo(), cw->alphaInfo());
}

TEST(CGImageTest, CropIsIntersectedWithTheBounds) {
  auto quad = quadrantImage(8, 8);
  // The crop is intersected with the 8 by 8 bounds to {4, 0, 4, 2}, whose first pixel lies in the
  // top-right block.
  auto part = quad->croppedToRect({4, 0, 100, 2});
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->width(), 4);
  EXPECT_EQ(part->height(), 2);
  EXPECT_EQ(part->pixelAt(0, 0), kGreen);
  auto fractional = quad->croppedToRect({0.5, 0.5, 1, 1});  // made integral: 0,0,2,2
  EXPECT_EQ(fractional->width(), 2);
  // A crop wholly outside the bounds, or one of zero width, yields nullptr.
  EXPECT_EQ(quad->croppedToRect({20, 20, 5, 5}), nullptr);
  EXPECT_EQ(quad->croppedToRect({2, 2, 0, 5}), nullptr);
}

TEST(CGImageTest, CuttingTheEdgesOffSharesThePixelsAndASmallPartIsCopied) {
  auto whole = quadrantImage(400, 300);
  const std::uint8_t* first = whole->data();
  // The source's buffer spans 300 rows of bytesPerRow each; the small crop's pixels must lie
  // outside it.
  const std::uint8_t* end = first + whole->bytesPerRow() * 300;
  auto most = whole->croppedToRect({10, 20, 380, 260});
  auto small = whole->croppedToRect({190, 140, 20, 20});
  ASSERT_TRUE(most && small);
  // A crop that keeps most of the image points into the source's buffer at row 20 and column 10,
  // at 4 bytes per pixel.
  EXPECT_EQ(most->data(), first + 20 * whole->bytesPerRow() + 10 * 4) << "no second copy";
  EXPECT_TRUE(small->data() < first || small->data() >= end) << "a small part holds no large one";
  // The shared part outlives its source.
  whole.reset();
  EXPECT_EQ(most->width(), 380);
  EXPECT_EQ(most->height(), 260);
  expectCorners(*most, kRed, kGreen, kBlue, kWhite);
  EXPECT_EQ(small->pixelAt(0, 0), kRed);
  EXPECT_EQ(small->pixelAt(19, 19), kWhite);
}

TEST(CGImageTest, ScalingAveragesWhenShrinkingAndKeepsEdges) {
  // A fine black and white checkerboard shrinks to even grey rather than to aliasing.
  std::vector<std::uint32_t> px(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) px[y * 64 + x] = ((x + y) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
  }
  // Row stride 256 is 64 pixels at 4 bytes each.
  auto checker =
      cg::Image::createWithPixels(64, 64, reinterpret_cast<std::uint8_t*>(px.data()), 256);
  auto small = checker->scaledToSize(8, 8);
  ASSERT_EQ(small->width(), 8);
  for (int y = 0; y < 8; ++y) {
    // Each 8 by 8 box holds equal numbers of both checker values, so every output pixel must be
    // mid grey within 8.
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(near(small->pixelAt(x, y), {128, 128, 128, 255}, 8));
  }
  auto big = solidImage(4, 4, 0xFFFF0000u)->scaledToSize(40, 40);
  // Enlarging a solid image must leave even the corner pixels exact, with no fading at the border.
  EXPECT_EQ(big->pixelAt(0, 0), kRed);
  EXPECT_EQ(big->pixelAt(39, 39), kRed);
}

TEST(CGImageTest, RejectsSizesItCannotHold) {
  std::uint32_t pixel = 0;
  // A zero width and a width of 40000 are both refused with nullptr.
  EXPECT_EQ(cg::Image::createWithPixels(0, 1, reinterpret_cast<std::uint8_t*>(&pixel), 4), nullptr);
  EXPECT_EQ(cg::Image::createWithPixels(40000, 1, reinterpret_cast<std::uint8_t*>(&pixel), 4),
            nullptr);
}

TEST(CGImageTest, NewSurfacesOfAnySizeAreZeroedAndHoldWhatIsDrawn) {
  // A small one from the heap; large ones, an odd width among them, from their own mapping.
  for (auto [width, height] : {std::pair{100, 60}, {3000, 1000}, {2001, 1503}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    cairo_surface_t* surface = cg::createImageSurface(width, height);
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    // The stride may exceed width*4 because of row padding, so the zero check covers stride*height
    // bytes.
    const int stride = cairo_image_surface_get_stride(surface);
    EXPECT_GE(stride, width * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    EXPECT_TRUE(std::all_of(data, data + static_cast<std::size_t>(stride) * height,
                            [](unsigned char byte) { return byte == 0; }));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    // Fills only the far corner pixel, so the adopted image reads kRed there and a transparent
    // zero pixel at the origin.
    cairo_rectangle(cr, width - 1, height - 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    auto image = cg::Image::adoptSurface(surface, cg::ImageAlphaInfo::PremultipliedFirst);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelAt(width - 1, height - 1), kRed);
    EXPECT_EQ(image->pixelAt(0, 0), (cg::Pixel{0, 0, 0, 0}));
    auto turned = image->rotatedQuarterTurns(1);
    ASSERT_NE(turned, nullptr);
    // A clockwise turn maps (x, y) to (h-1-y, x), so the corner (w-1, h-1) lands at (0, w-1).
    EXPECT_EQ(turned->pixelAt(0, width - 1), kRed);
  }
}

// Size in points is the pixel size divided by the scale, with width and height swapped for Left
// and Right orientations. For example, 60 by 30 at scale 3 turned Left gives 10 by 20.
// uprightImage must keep that size and scale while resetting the orientation to Up.
TEST(UIImageTest, SizeInPointsFollowsScaleAndOrientation) {
  auto cgImage = quadrantImage(60, 30);
  struct Case {
    ui::ImageOrientation orientation;
    double scale;
    cg::Size size;
  };
  const Case cases[] = {
      {ui::ImageOrientation::Up, 1, {60, 30}},
      {ui::ImageOrientation::Down, 2, {30, 15}},
      {ui::ImageOrientation::Left, 3, {10, 20}},
      {ui::ImageOrientation::RightMirrored, 1, {30, 60}},
      {ui::ImageOrientation::UpMirrored, 1, {60, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    auto image = ui::Image::imageWithCGImage(cgImage, c.scale, c.orientation);
    EXPECT_EQ(image->size(), c.size);
    auto upright = image->uprightImage();
    EXPECT_EQ(upright->size(), c.size);
    EXPECT_EQ(upright->imageOrientation(), ui::ImageOrientation::Up);
    EXPECT_EQ(upright->scale(), c.scale);
  }
  auto up = ui::Image::imageWithCGImage(cgImage);
  // An image that is already Up is returned as itself by uprightImage.
  EXPECT_EQ(up->uprightImage(), up);
  EXPECT_EQ(ui::Image::imageWithCGImage(nullptr), nullptr);
}

TEST(UIImageTest, AnimatedImagesKeepFramesAndDuration) {
  auto a = ui::Image::imageWithCGImage(solidImage(4, 2, 0xFFFF0000u), 2);
  auto b = ui::Image::imageWithCGImage(solidImage(4, 2, 0xFF00FF00u), 2);
  // An animated image takes its CGImage, size and scale from the first frame: 4 by 2 pixels at
  // scale 2 is 2 by 1 points. An empty frame list gives nullptr.
  auto animated = ui::Image::animatedImageWithImages({a, b}, 0.5);
  ASSERT_NE(animated, nullptr);
  EXPECT_EQ(animated->images().size(), 2u);
  EXPECT_EQ(animated->duration(), 0.5);
  EXPECT_EQ(animated->CGImage(), a->CGImage());
  EXPECT_EQ(animated->size(), (cg::Size{2, 1}));
  EXPECT_EQ(animated->scale(), 2);
  EXPECT_EQ(ui::Image::animatedImageWithImages({}, 1), nullptr);
}

TEST(UIImageTest, ExifAndImageOrientationNumbersMapBothWays) {
  // EXIF values 1 to 8 must survive a round trip; 6 maps to Right and 8 to Left, while the
  // out-of-range 0 and 9 fall back to Up.
  for (int exif = 1; exif <= 8; ++exif) {
    SCOPED_TRACE(exif);
    EXPECT_EQ(ui::exifOrientationFromImageOrientation(ui::imageOrientationFromExif(exif)), exif);
  }
  EXPECT_EQ(ui::imageOrientationFromExif(6), ui::ImageOrientation::Right);
  EXPECT_EQ(ui::imageOrientationFromExif(8), ui::ImageOrientation::Left);
  EXPECT_EQ(ui::imageOrientationFromExif(0), ui::ImageOrientation::Up);
  EXPECT_EQ(ui::imageOrientationFromExif(9), ui::ImageOrientation::Up);
}

}  // namespace
