/*
 * Tests the editing toolkit's image and view helpers. They cover redrawing a bitmap upright at a
 * target size, keeping a decoded image's scale and orientation, decoding JPEG data with its
 * orientation, bundle image lookup, frame setters, view capture, and layer corner and shadow
 * settings. corners samples four corner pixels and writeImage writes a square one-colour PNG.
 * Image lookups read files under the test sandbox, so writing or removing a file there changes
 * what the next lookup returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/toolkit/CompressDecodedImage.h"
#include "editor/toolkit/MZDecodedImage.h"
#include "editor/toolkit/MZMECommon.h"
#include "editor/toolkit/MZMEFrame.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;

// Order: top-left, top-right, bottom-left, bottom-right; the last pixel index is the size minus 1.
std::array<cg::Pixel, 4> corners(const cg::Image& image) {
  int w = image.width() - 1, h = image.height() - 1;
  return {image.pixelAt(0, 0), image.pixelAt(w, 0), image.pixelAt(0, h), image.pixelAt(w, h)};
}

// Writes a width × width PNG of one colour; std::ofstream does not create folders, hence
// create_directories first.
void writeImage(const fs::path& path, int width, std::uint32_t color) {
  fs::create_directories(path.parent_path());
  auto data = ui::ImagePNGRepresentation(
      *ui::Image::imageWithCGImage(graphics_test::solidImage(width, width, color)));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data->data()),
             static_cast<std::streamsize>(data->size()));
}

TEST(MZDecodedImageTest, RedrawTurnsEveryOrientationUpright) {
  auto bitmap = graphics_test::quadrantImage(40, 20);
  for (int orientation = 0; orientation < 8; ++orientation) {
    SCOPED_TRACE(orientation);
    // A zero target size keeps the oriented size, so the result can be compared with the upright
    // drawing pixel by pixel.
    auto redrawn = MZCGImageCreateRedrawn(bitmap, 1, orientation, 0, 0);
    ASSERT_TRUE(redrawn);
    // The device's own upright drawing of an image with that orientation.
    auto expected = ui::Image::imageWithCGImage(bitmap, 1, ui::ImageOrientation(orientation))
                        ->uprightImage()
                        ->CGImage();
    ASSERT_EQ(redrawn->width(), expected->width());
    ASSERT_EQ(redrawn->height(), expected->height());
    for (int y = 0; y < redrawn->height(); ++y) {
      for (int x = 0; x < redrawn->width(); ++x) {
        ASSERT_EQ(redrawn->pixelAt(x, y), expected->pixelAt(x, y)) << x << "," << y;
      }
    }
  }
  // With orientation 3 the corners come out in the order shown, a check that does not depend on
  // the platform's upright drawing.
  EXPECT_EQ(corners(*MZCGImageCreateRedrawn(bitmap, 1, 3, 0, 0)),
            (std::array{kBlue, kRed, kWhite, kGreen}));
  EXPECT_EQ(MZCGImageCreateRedrawn(nullptr, 1, 0, 0, 0), nullptr);
  // Values above 7 draw as up.
  EXPECT_EQ(corners(*MZCGImageCreateRedrawn(bitmap, 1, 9, 0, 0)), corners(*bitmap));
}

TEST(MZDecodedImageTest, RedrawSizes) {
  auto bitmap = graphics_test::gradientImage(400, 300);
  struct Case {
    unsigned long mode;
    int orientation;
    double tw, th;
    int width, height;
  } cases[] = {
      {1, 3, 0, 0, 300, 400},     {1, 3, 150, 150, 113, 150}, {2, 3, 150, 150, 150, 200},
      {7, 3, 150, 150, 113, 150}, {1, 0, 150, 0, 400, 300},   {2, 0, 100, 100, 133, 100},
  };
  // For the 400 × 300 gradient, orientation 3 swaps it to 300 × 400. Mode 1 fits that in 150 × 150
  // at 150 / 400 = 0.375, giving 112.5, rounded to 113, by 150. Mode 2 fills at 150 / 300 = 0.5,
  // giving 150 × 200. Mode 7 matches mode 1 here. A zero height keeps 400 × 300. Mode 2 to 100 ×
  // 100 gives 400 / 3 ≈ 133 × 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.orientation << " " << c.tw);
    auto redrawn = MZCGImageCreateRedrawn(bitmap, c.mode, c.orientation, c.tw, c.th);
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->width(), c.width);
    EXPECT_EQ(redrawn->height(), c.height);
    // Every redrawn image is opaque.
    EXPECT_FALSE(redrawn->hasAlpha());
  }
}

TEST(MZDecodedImageTest, DecodedImagesKeepScaleAndOrientation) {
  auto still = ui::Image::imageWithCGImage(graphics_test::quadrantImage(8, 8), 2,
                                           ui::ImageOrientation::Left);
  auto decoded = MZDecodedImage(still);
  // A new image object is returned, but it shares the already decoded bitmap.
  ASSERT_NE(decoded, still);
  EXPECT_EQ(decoded->CGImage(), still->CGImage()) << "decoded pixels are not copied again";
  EXPECT_EQ(decoded->scale(), 2);
  EXPECT_EQ(decoded->imageOrientation(), ui::ImageOrientation::Left);
  EXPECT_EQ(corners(*decoded->CGImage()), corners(*still->CGImage()));

  auto animated = ui::Image::animatedImageWithImages({still, still}, 1);
  // Animated images come back unchanged.
  EXPECT_EQ(MZDecodedImage(animated), animated);
  EXPECT_EQ(MZDecodedImage(nullptr), nullptr);
}

TEST(MZDecodedImageTest, ExifOrientationSixDecodesUpright) {
  // The decoded image takes this screen scale, which the check below expects.
  ui::setMainScreenScale(2);
  // Stored sideways with orientation right (EXIF 6): upright it is the quadrant picture.
  auto stored = graphics_test::quadrantImage(40, 20)->applyingExifOrientation(8);
  auto jpeg = ui::ImageJPEGRepresentation(
      *ui::Image::imageWithCGImage(stored, 1, ui::ImageOrientation::Right), 1);
  ASSERT_TRUE(jpeg);
  // A zero target size keeps the full 40 × 20.
  auto image = CompressDecodedImage::dataDecodedImageWithSize(*jpeg, {0, 0}, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->CGImage()->width(), 40);
  EXPECT_EQ(image->CGImage()->height(), 20);
  auto c = corners(*image->CGImage());
  std::array want{kRed, kGreen, kBlue, kWhite};
  // JPEG is lossy, so the corners are compared within 12 per channel.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(graphics_test::near(c[i], want[i], 12)) << i;

  // Fitting 40 × 20 into 20 × 20 halves it to 20 × 10.
  auto scaled = CompressDecodedImage::dataDecodedImageWithSize(*jpeg, {20, 20}, 1);
  EXPECT_EQ(scaled->CGImage()->width(), 20);
  EXPECT_EQ(scaled->CGImage()->height(), 10);
  std::vector<std::uint8_t> junk{1, 2, 3};
  EXPECT_EQ(CompressDecodedImage::dataDecodedImageWithSize(junk, {0, 0}, 1), nullptr);
}

TEST(VexlorEditingTest, ImageLookupOrder) {
  fs::path app = omvi::testing::sandbox() / "App.app";
  fs::path bundle = app / "QNMediaEditingController.bundle";
  // Before any file is written, neither the bundle nor the sticker folder is found.
  EXPECT_EQ(VexlorEditing::MZ_mediaEditingBundle(), nullptr);
  EXPECT_EQ(VexlorEditing::MZME_stickersPath(), std::nullopt);

  writeImage(app / "EditImageTextBG@2x.png", 3, 0xFF0000FFu);
  writeImage(bundle / "EditImageTextBG.png", 5, 0xFF00FF00u);
  writeImage(bundle / "EditImageTextBG@2x.png", 7, 0xFFFF0000u);
  writeImage(bundle / "brush" / "pen.png", 4, 0xFFFF0000u);
  writeImage(bundle / "stickers" / "star.png", 4, 0xFFFF0000u);
  ASSERT_TRUE(VexlorEditing::MZ_mediaEditingBundle());  // found once it is there

  auto first = VexlorEditing::MZME_imageNamed("EditImageTextBG.png");
  ASSERT_TRUE(first);
  // The bundle's @2x file wins over its 1x file and over the app's own file: width 7, scale 2.
  EXPECT_EQ(first->CGImage()->width(), 7);
  EXPECT_EQ(first->scale(), 2);
  // Without an extension the name resolves to the same file.
  EXPECT_EQ(VexlorEditing::MZME_imageNamed("EditImageTextBG")->CGImage()->width(), 7);
  fs::remove(bundle / "EditImageTextBG@2x.png");
  // With the @2x file gone, the bundle's 1x file comes next.
  EXPECT_EQ(VexlorEditing::MZME_imageNamed("EditImageTextBG.png")->CGImage()->width(), 5);
  fs::remove(bundle / "EditImageTextBG.png");
  auto fallback = VexlorEditing::MZME_imageNamed("EditImageTextBG.png");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->CGImage()->width(), 3);  // the app bundle's own

  // Brush images come from the brush subfolder, which plain lookups do not search.
  EXPECT_TRUE(VexlorEditing::MZME_brushImageNamed("pen"));
  EXPECT_FALSE(VexlorEditing::MZME_imageNamed("pen"));  // not in the top folder
  EXPECT_TRUE(VexlorEditing::MZME_stickersImageNamed("star.png"));
  // The stickers path is the bundle's stickers folder, as a string.
  EXPECT_EQ(VexlorEditing::MZME_stickersPath(), (bundle / "stickers").string());
  EXPECT_FALSE(VexlorEditing::MZME_imageNamed(""));
}

TEST(MZMEFrameTest, SettersChangeOneComponent) {
  auto view = std::make_shared<ui::View>(cg::Rect::make(10, 20, 30, 40));
  MZMEFrame::setMzme_x(*view, 1);
  MZMEFrame::setMzme_height(*view, 4);
  // Only x and height changed; y and width stay 20 and 30.
  EXPECT_EQ(view->frame(), cg::Rect::make(1, 20, 30, 4));
  MZMEFrame::setMzme_centerX(*view, 100);
  // With width 30, centre x 100 puts x at 100 − 15 = 85.
  EXPECT_EQ(MZMEFrame::mzme_x(*view), 85);
  MZMEFrame::setMzme_size(*view, {2, 2});
  // Setting the size keeps the origin.
  EXPECT_EQ(MZMEFrame::mzme_origin(*view), (cg::Point{85, 20}));
  // Centre y = 20 + 2 / 2 = 21.
  EXPECT_EQ(MZMEFrame::mzme_centerY(*view), 21);
}

TEST(MZMECommonTest, CaptureOfARectangle) {
  // The device sets the screen scale from its profile when it comes up; drawing asks it for the
  // interface style, so it is brought up before the scale is set.
  ui::Device::currentDevice();
  ui::setMainScreenScale(2);
  auto view = std::make_shared<ui::View>(cg::Rect::make(0, 0, 100, 100));
  view->setBackgroundColor(ui::Color::redColor());
  auto inner = std::make_shared<ui::View>(cg::Rect::make(10, 20, 50, 60));
  inner->setBackgroundColor(ui::Color::blueColor());
  view->addSubview(inner);

  // The captured rectangle is exactly the inner view, so every corner is blue.
  auto part = MZMECommon::MZME_captureImageAtFrame(*view, cg::Rect::make(10, 20, 50, 60));
  ASSERT_TRUE(part);
  // Sizes are in points: 50 × 60 even though the scale is 2.
  EXPECT_EQ(part->size(), (cg::Size{50, 60}));
  EXPECT_EQ(corners(*part->CGImage()), (std::array{kBlue, kBlue, kBlue, kBlue}));
  auto whole = MZMECommon::MZME_captureImage(*view);
  EXPECT_EQ(whole->size(), (cg::Size{100, 100}));
  EXPECT_EQ(whole->CGImage()->pixelAt(0, 0), kRed);
  // At scale 2, pixel (30, 50) is point (15, 25), inside the inner view, which spans x 10–60 and y
  // 20–80.
  EXPECT_EQ(whole->CGImage()->pixelAt(30, 50), kBlue);
}

TEST(MZMECommonTest, CornerRadiusAndShadowPaths) {
  auto view = std::make_shared<ui::View>(cg::Rect::make(0, 0, 100, 50));
  MZMECommon::MZME_setCornerRadius(*view, 6);
  EXPECT_TRUE(view->layer()->masksToBounds());
  EXPECT_TRUE(view->layer()->shouldRasterize());
  // Radius 0 undoes both settings and leaves the rasterization scale at 1.
  MZMECommon::MZME_setCornerRadius(*view, 0);
  EXPECT_FALSE(view->layer()->masksToBounds());
  EXPECT_FALSE(view->layer()->shouldRasterize());
  EXPECT_EQ(view->layer()->rasterizationScale(), 1);

  // With shadow radius 0, both update calls clear an existing shadow path.
  view->layer()->setShadowRadius(0);
  view->layer()->setShadowPath(cg::Path{});
  MZMECommon::MZME_updateSquareShadow(*view);
  EXPECT_FALSE(view->layer()->shadowPath());
  view->layer()->setShadowPath(cg::Path{});
  MZMECommon::MZME_updateCircleShadow(*view);
  EXPECT_FALSE(view->layer()->shadowPath());

  view->layer()->setShadowRadius(4);
  MZMECommon::MZME_updateSquareShadow(*view);
  ASSERT_TRUE(view->layer()->shadowPath());
  // The strips reach r / 2 beyond each side.
  EXPECT_EQ(view->layer()->shadowPath()->boundingBox(), cg::Rect::make(-2, -2, 104, 54));
  MZMECommon::MZME_updateCircleShadow(*view);
  // The circle variant gives the same bounds here: 100 + 2 × 2 = 104 by 50 + 4 = 54.
  EXPECT_EQ(view->layer()->shadowPath()->boundingBox(), cg::Rect::make(-2, -2, 104, 54));
}

}  // namespace
