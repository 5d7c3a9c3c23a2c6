/*
 * Draws into cg::Context image and bitmap contexts and reads pixels back. The checks cover
 * strokes, caps, dashes, clipping, blend modes, global alpha, coordinate conventions, image
 * drawing, shadows, opaque contexts and singular transforms. An image context takes a size in
 * points and a scale, and its CTM flips y and multiplies by the scale. A bitmap context is y-up
 * with an identity CTM. The helper at converts a point into a device pixel. The UIGraphics tests
 * check that a current context exists only between begin and end, or while a renderer's block
 * runs.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/GraphicsImageRenderer.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

using namespace graphics_test;
using cg::Rect;

// Pixel of an image context's image at a point given in points.
cg::Pixel at(const cg::Image& image, double x, double y, double scale = 1) {
  // The cast truncates toward zero: (50, 51.5) at scale 2 reads device pixel (100, 103).
  return image.pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

TEST(CGContextTest, StrokeColourAndWidthLandWhereTheLineIs) {
  // 100 points at scale 2 make 200 pixels.
  auto ctx = cg::Context::createImageContext({100, 100}, false, 2);
  ASSERT_EQ(ctx->width(), 200);
  ctx->setStrokeColor(ui::Color::redColor());
  ctx->setLineWidth(4);
  ctx->moveToPoint(10, 50);
  ctx->addLineToPoint(90, 50);
  ctx->strokePath();
  auto image = ctx->makeImage();
  // The 4-point line centred on y = 50 covers 48 to 52, so 49 and 51.5 are inside and 53 is
  // outside. x = 5 lies before the line starts at 10.
  EXPECT_EQ(at(*image, 50, 49, 2), kRed);
  EXPECT_EQ(at(*image, 50, 51.5, 2), kRed);
  EXPECT_EQ(at(*image, 50, 53, 2), kClear);
  EXPECT_EQ(at(*image, 5, 50, 2), kClear);
  // Stroking consumes the current path.
  EXPECT_TRUE(ctx->isPathEmpty());
}

TEST(CGContextTest, LineCapsDecideWhereALineEnds) {
  struct Case {
    cg::LineCap cap;
    bool beyondEnd;
  };
  for (Case c : {Case{cg::LineCap::Butt, false}, Case{cg::LineCap::Square, true},
                 Case{cg::LineCap::Round, true}}) {
    SCOPED_TRACE(static_cast<int>(c.cap));
    auto ctx = cg::Context::createImageContext({100, 40}, false, 1);
    ctx->setStrokeColor(ui::Color::blueColor());
    ctx->setLineWidth(10);
    ctx->setLineCap(c.cap);
    ctx->moveToPoint(20, 20);
    ctx->addLineToPoint(80, 20);
    ctx->strokePath();
    auto image = ctx->makeImage();
    EXPECT_EQ(at(*image, 50, 20), kBlue);
    EXPECT_EQ(at(*image, 17, 20) == kBlue, c.beyondEnd);
  }
}

TEST(CGContextTest, DashesLeaveGaps) {
  auto ctx = cg::Context::createImageContext({100, 20}, false, 1);
  ctx->setStrokeColor(ui::Color::blackColor());
  ctx->setLineWidth(4);
  // Phase 0 with 10 on and 10 off draws 0 to 10, leaves 10 to 20 empty and draws 20 to 30.
  ctx->setLineDash(0, {10, 10});
  ctx->moveToPoint(0, 10);
  ctx->addLineToPoint(100, 10);
  ctx->strokePath();
  auto image = ctx->makeImage();
  EXPECT_EQ(at(*image, 5, 10), kBlack);
  EXPECT_EQ(at(*image, 15, 10), kClear);
  EXPECT_EQ(at(*image, 25, 10), kBlack);
  // An all-zero pattern draws a solid line instead of breaking the context.
  ctx->setLineDash(0, {0, 0});
  ctx->setStrokeColor(ui::Color::redColor());
  ctx->moveToPoint(0, 10);
  ctx->addLineToPoint(100, 10);
  ctx->strokePath();
  // x = 15 was a gap in the dashed line, so red there shows this line is solid.
  EXPECT_EQ(at(*ctx->makeImage(), 15, 10), kRed);
}

TEST(CGContextTest, ClippedRegionIsLeftUntouchedAndRestoreEndsTheClip) {
  auto ctx = cg::Context::createImageContext({100, 100}, false, 1);
  ctx->saveGState();
  ctx->clipToRect({0, 0, 50, 100});
  ctx->setFillColor(ui::Color::redColor());
  ctx->fillRect({0, 0, 100, 100});
  // The clip box gives the clipped rect while the saved state is in force.
  EXPECT_EQ(ctx->getClipBoundingBox(), (Rect{0, 0, 50, 100}));
  // Restoring ends the clip but keeps what the fill already drew.
  ctx->restoreGState();
  auto image = ctx->makeImage();
  EXPECT_EQ(at(*image, 25, 50), kRed);
  EXPECT_EQ(at(*image, 75, 50), kClear);
  ctx->fillRect({0, 0, 100, 100});  // fill colour was restored too
  // Black here shows the fill colour went back to its value from before the save.
  EXPECT_EQ(at(*ctx->makeImage(), 75, 50), kBlack);
}

TEST(CGContextTest, BlendModesAndGlobalAlpha) {
  auto ctx = cg::Context::createImageContext({40, 40}, false, 1);
  ctx->setFillColor(ui::Color::blueColor());
  ctx->fillRect({0, 0, 40, 40});
  // The Clear blend mode erases wherever the fill covers, whatever the fill colour.
  ctx->setBlendMode(cg::BlendMode::Clear);
  ctx->fillRect({0, 0, 20, 40});
  ctx->setBlendMode(cg::BlendMode::Normal);
  auto image = ctx->makeImage();
  EXPECT_EQ(at(*image, 10, 10), kClear);
  EXPECT_EQ(at(*image, 30, 10), kBlue);

  ctx->setAlpha(0.5);
  ctx->setFillColor(ui::Color::whiteColor());
  ctx->fillRect({0, 0, 20, 40});
  // White at global alpha 0.5 over a cleared pixel gives 128 in every channel, so components are
  // stored premultiplied. near allows 1 for rounding.
  EXPECT_TRUE(near(at(*ctx->makeImage(), 10, 10), cg::Pixel{128, 128, 128, 128}, 1));

  ctx->setAlpha(1);
  // Copy replaces the destination, alpha included, so the blue underneath does not show:
  // half-alpha red reads 128, 0, 0, 128.
  ctx->setBlendMode(cg::BlendMode::Copy);
  ctx->setFillColor(ui::Color::redColor().colorWithAlphaComponent(0.5));
  ctx->fillRect({20, 0, 20, 40});
  EXPECT_TRUE(near(at(*ctx->makeImage(), 30, 10), cg::Pixel{128, 0, 0, 128}, 1));
}

TEST(CGContextTest, BitmapContextsAreYUpAndImageContextsTopDown) {
  auto bitmap = cg::Context::createBitmap(20, 10);
  EXPECT_TRUE(bitmap->getCTM().isIdentity());
  bitmap->setFillColor(ui::Color::redColor());
  bitmap->fillRect({0, 0, 5, 5});
  auto image = bitmap->makeImage();
  // pixelAt counts rows from the top, so a rect at the y-up origin lands in the last row, 9.
  EXPECT_EQ(image->pixelAt(1, 9), kRed);  // bottom-left
  EXPECT_EQ(image->pixelAt(1, 0), kClear);

  auto topDown = cg::Context::createImageContext({10, 5}, false, 2);
  // Here y' = -2y + 10, where 10 is the 5-point height times scale 2.
  EXPECT_EQ(topDown->getCTM(), (cg::AffineTransform{2, 0, 0, -2, 0, 10}));
}

TEST(CGContextTest, DrawImageFollowsTheDevicesFlippedConvention) {
  auto quad = quadrantImage(20, 20);
  auto bitmap = cg::Context::createBitmap(20, 20);
  bitmap->drawImage(Rect{0, 0, 20, 20}, *quad);
  auto upright = bitmap->makeImage();
  // In a y-up bitmap the image appears as stored.
  EXPECT_EQ(upright->pixelAt(2, 2), kRed);
  EXPECT_EQ(upright->pixelAt(17, 17), kWhite);

  // The same call in a top-down context shows the image upside down, as on the device.
  auto topDown = cg::Context::createImageContext({20, 20}, false, 1);
  topDown->drawImage(Rect{0, 0, 20, 20}, *quad);
  auto flipped = topDown->makeImage();
  // The flip puts the image's bottom rows at the top, so other quadrants' colours show at the same
  // pixels.
  EXPECT_EQ(flipped->pixelAt(2, 2), kBlue);
  EXPECT_EQ(flipped->pixelAt(17, 17), kGreen);

  // UIKit drawing is upright in a top-down context.
  auto ui = cg::Context::createImageContext({20, 20}, false, 1);
  // UIImage drawing makes up for the flip, so red is back at the top-left.
  ui::Image::imageWithCGImage(quad)->drawInRect(*ui, Rect{0, 0, 20, 20});
  EXPECT_EQ(ui->makeImage()->pixelAt(2, 2), kRed);
}

TEST(CGContextTest, ShadowsFallDownRightInImageContexts) {
  auto ctx = cg::Context::createImageContext({60, 60}, false, 1);
  // An offset of (10, 10) moves the shadow down and right here. (35, 35) lies past the rect's
  // corner at 30 and reads black, and the rect covers the shadow beneath it.
  ctx->setShadow({10, 10}, 0, ui::Color::blackColor());
  ctx->setFillColor(ui::Color::redColor());
  ctx->fillRect({10, 10, 20, 20});
  auto image = ctx->makeImage();
  EXPECT_EQ(at(*image, 20, 20), kRed);
  EXPECT_EQ(at(*image, 35, 35), kBlack);
  EXPECT_EQ(at(*image, 5, 5), kClear);

  auto blurred = cg::Context::createImageContext({60, 60}, false, 1);
  blurred->setShadow({0, 0}, 8, ui::Color::blackColor());
  blurred->setFillColor(ui::Color::redColor());
  blurred->fillRect({20, 20, 20, 20});
  auto soft = blurred->makeImage();
  // A blur of 8 spreads past the rect's edge at x = 40, so two points out the alpha is partial.
  cg::Pixel halo = at(*soft, 42, 30);
  EXPECT_GT(halo.a, 0);
  EXPECT_LT(halo.a, 255);
}

TEST(CGContextTest, OpaqueContextsStartBlackAndHaveNoAlpha) {
  // Opaque contexts start black and drop alpha, so half-white over black gives grey 128 at full
  // alpha.
  auto ctx = cg::Context::createImageContext({10, 10}, true, 1);
  ctx->setFillColor(ui::Color::whiteColor().colorWithAlphaComponent(0.5));
  ctx->fillRect({0, 0, 5, 10});
  auto image = ctx->makeImage();
  EXPECT_FALSE(image->hasAlpha());
  EXPECT_EQ(image->pixelAt(8, 5), kBlack);
  EXPECT_TRUE(near(image->pixelAt(2, 5), cg::Pixel{128, 128, 128, 255}, 1));
}

TEST(CGContextTest, SingularTransformDrawsNothingUntilRestored) {
  auto ctx = cg::Context::createImageContext({10, 10}, false, 1);
  ctx->saveGState();
  // A zero scale makes the CTM singular, so the fill draws nothing. Restoring brings back a
  // working transform for the green fill.
  ctx->scaleCTM(0, 0);
  ctx->setFillColor(ui::Color::redColor());
  ctx->fillRect({0, 0, 10, 10});
  ctx->restoreGState();
  EXPECT_EQ(at(*ctx->makeImage(), 5, 5), kClear);
  ctx->setFillColor(ui::Color::greenColor());
  ctx->fillRect({0, 0, 10, 10});
  EXPECT_EQ(at(*ctx->makeImage(), 5, 5), kGreen);
}

TEST(UIGraphicsTest, ImageContextsUseTheMainScreenScaleForZero) {
  // The screen scale is global state. Scale 0 below takes it, giving 30 x 60 pixels for 10 x 20
  // points.
  ui::setMainScreenScale(3);
  ui::GraphicsBeginImageContextWithOptions({10, 20}, false, 0);
  auto current = ui::GraphicsGetCurrentContext();
  ASSERT_NE(current, nullptr);
  current->setFillColor(ui::Color::greenColor());
  // The path fills in the current context with the fill colour set above.
  ui::BezierPath::bezierPathWithRect({0, 0, 5, 20}).fill();
  auto image = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  // Ending the context leaves none current, while the image taken before it is still checked
  // below.
  EXPECT_EQ(ui::GraphicsGetCurrentContext(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->scale(), 3);
  EXPECT_EQ(image->size(), (cg::Size{10, 20}));
  EXPECT_EQ(image->CGImage()->width(), 30);
  EXPECT_EQ(at(*image->CGImage(), 2, 10, 3), kGreen);
  EXPECT_EQ(at(*image->CGImage(), 8, 10, 3), kClear);
}

TEST(UIGraphicsTest, RendererMakesTheContextCurrentWhileDrawing) {
  // The options are scale 2 and opaque, as the hasAlpha check shows.
  ui::GraphicsImageRenderer renderer({8, 8}, {2, true});
  auto image = renderer.imageWithActions([](cg::Context& ctx) {
    EXPECT_EQ(ui::GraphicsGetCurrentContext().get(), &ctx);
    ctx.setStrokeColor(ui::Color::whiteColor());
    auto path = ui::BezierPath::bezierPathWithOvalInRect({1, 1, 6, 6});
    path.setLineWidth(1);
    path.stroke();
  });
  EXPECT_EQ(ui::GraphicsGetCurrentContext(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_FALSE(image->CGImage()->hasAlpha());
  // The opaque context starts black, so the ring's inside is black. The oval's left edge at x = 1,
  // stroked 1 wide, covers 0.5 to 1.5, which includes 1.1.
  EXPECT_EQ(at(*image->CGImage(), 4, 4, 2), kBlack);    // inside the ring
  EXPECT_EQ(at(*image->CGImage(), 1.1, 4, 2), kWhite);  // on the ring
}

TEST(CGContextTest, ArcContinuesTheCurrentSubpath) {
  // A half-disc: a line across the diameter, then the arc back to the start. Filled, its
  // inside is covered even away from the chord of the arc alone.
  auto ctx = cg::Context::createImageContext({40, 40}, false, 1);
  ctx->setFillColor(ui::Color::blackColor());
  ctx->moveToPoint(0, 20);
  ctx->addLineToPoint(0, 0);
  // The arc has centre (20, 20) and radius 20. From -pi/2 to 0 it runs from (20, 0) to (40, 20),
  // the quarter toward the top-right. It joins the current point (0, 0) with a line first.
  ctx->addArc(20, 20, 20, -std::numbers::pi / 2, 0, false);
  ctx->fillPath();
  auto image = ctx->makeImage();
  EXPECT_EQ(image->pixelAt(2, 17).a, 255);  // between the diameter and the arc's chord
  EXPECT_EQ(image->pixelAt(38, 2).a, 0);    // outside the arc
}

}  // namespace
