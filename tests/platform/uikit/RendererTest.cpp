/*
 * Tests rendering of view and layer trees into images at kScale = 2, reading pixels back in point
 * coordinates through at(). Colours are compared unpremultiplied with a tolerance of 8 per
 * channel. The tests cover corner clipping, borders, transforms, labels and image views after a
 * PNG round trip through the sandbox. They also cover shape layers with a stroke end, gradients,
 * masks, alpha and shadows, screenshots of the visible window with drawRect drawing, and capture
 * into an image context or a one-pixel bitmap. A last test checks dynamic colours resolved by the
 * style of each view drawn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/GradientLayer.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/SystemColors.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/support/TestSandbox.h"

namespace {

// Pixels per point for every rendering that at() reads. at() assumes this scale when mapping
// points to pixels.
constexpr double kScale = 2;

struct Rgb {
  int r, g, b;
};

// The colour at a point of an image rendered at kScale, unpremultiplied.
Rgb at(const ui::Image& image, double x, double y) {
  // Points map to pixels by truncation, so at 2x the point (20.7, 3) reads pixel (41, 6).
  cg::Pixel p =
      image.CGImage()->pixelAt(static_cast<int>(x * kScale), static_cast<int>(y * kScale));
  // A fully transparent pixel has no colour to recover, so it returns -1 in every channel.
  if (p.a == 0) return {-1, -1, -1};
  // Undoes premultiplication with integer division. For example, r = 64 at a = 128 gives 64 * 255
  // / 128 = 127.
  return {p.r * 255 / p.a, p.g * 255 / p.a, p.b * 255 / p.a};
}

void expectColor(const ui::Image& image, double x, double y, Rgb want, const char* what) {
  SCOPED_TRACE(what);
  Rgb got = at(image, x, y);
  // A tolerance of 8 absorbs antialiasing and rounding from blending and PNG encoding.
  EXPECT_NEAR(got.r, want.r, 8) << "at " << x << "," << y;
  EXPECT_NEAR(got.g, want.g, 8) << "at " << x << "," << y;
  EXPECT_NEAR(got.b, want.b, 8) << "at " << x << "," << y;
}

std::shared_ptr<ui::View> box(const cg::Rect& frame, ui::Color color) {
  auto v = std::make_shared<ui::View>(frame);
  v->setBackgroundColor(color);
  return v;
}

std::shared_ptr<ui::Image> quadrants() {
  // 2 x 2 pixels: red, green / blue, white.
  const std::uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  // 8 bytes per row: two pixels of four bytes each.
  auto cg = cg::Image::createWithPixels(2, 2, reinterpret_cast<const std::uint8_t*>(pixels), 8);
  return ui::Image::imageWithCGImage(cg, 1);
}

TEST(RendererTest, ASmallViewTreeRendersToAPngWithTheExpectedPixels) {
  auto root = box({{0, 0}, {120, 120}}, ui::Color::whiteColor());
  auto rounded = box({{10, 10}, {40, 40}}, ui::Color::redColor());
  rounded->layer()->setCornerRadius(10);
  rounded->setClipsToBounds(true);
  rounded->addSubview(box({{20, 20}, {40, 40}}, ui::Color::blueColor()));
  root->addSubview(rounded);
  auto bordered = box({{60, 10}, {40, 40}}, ui::Color::greenColor());
  bordered->layer()->setBorderWidth(4);
  bordered->layer()->setBorderColor(ui::Color::blackColor());
  root->addSubview(bordered);
  auto turned = box({{10, 70}, {40, 10}}, ui::Color::yellowColor());
  turned->setTransform(cg::AffineTransform::makeRotation(std::numbers::pi / 2));
  root->addSubview(turned);
  auto label = std::make_shared<ui::Label>(cg::Rect{{60, 60}, {50, 20}});
  label->setText("Hi");
  label->setFont(ui::Font::systemFontOfSize(16));
  root->addSubview(label);
  auto imageView = std::make_shared<ui::ImageView>(cg::Rect{{60, 90}, {20, 20}});
  imageView->setImage(quadrants());
  root->addSubview(imageView);

  auto rendered = ui::Renderer::imageOfView(*root, kScale);
  ASSERT_NE(rendered, nullptr);
  // 120 points at scale 2 is 240 pixels.
  EXPECT_EQ(rendered->CGImage()->width(), 240);
  auto png = ui::ImagePNGRepresentation(*rendered);
  ASSERT_TRUE(png);
  // The PNG is written to a file and decoded again, so the pixel checks below also cover encoding
  // and decoding.
  auto path = omvi::testing::sandbox() / "tree.png";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // Read back what was written, as anyone looking at the file would.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto image = ui::Image::imageWithData(bytes);
  ASSERT_NE(image, nullptr);
  const Rgb white{255, 255, 255}, red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, black{0, 0, 0},
      yellow{255, 255, 0};

  expectColor(*image, 20, 20, red, "inside the rounded view");
  // The rounded view's corner is at (10,10), and with a radius of 10 the point (11,11) lies
  // outside the rounded shape.
  expectColor(*image, 11, 11, white, "cut off by the rounded corner");
  // The blue child spans 30 to 70 on screen, but it is clipped to its parent's 10 to 50. So
  // (45,45) shows blue and (55,55) the white root.
  expectColor(*image, 45, 45, blue, "the child inside the clip");
  expectColor(*image, 55, 55, white, "the child outside the clip");
  // The bordered view starts at x = 60 with a 4-point border, so x = 61 lands in the black border
  // and x = 80 in the green fill.
  expectColor(*image, 61, 30, black, "the border");
  expectColor(*image, 80, 30, green, "inside the border");
  // The 40 x 10 bar is centred at (30,75). A quarter turn about that centre makes it 10 wide and
  // 40 tall, spanning x 25 to 35 and y 55 to 95.
  expectColor(*image, 30, 57, yellow, "the turned bar reaches up");
  expectColor(*image, 12, 75, white, "and no longer sideways");
  // The 2 x 2 image stretched over 20 x 20 points: each pixel fills a quarter, blended where
  // they meet.
  expectColor(*image, 61, 91, red, "image top left");
  expectColor(*image, 79, 91, green, "image top right");
  expectColor(*image, 61, 109, blue, "image bottom left");
  expectColor(*image, 79, 109, white, "image bottom right");
  // The label's ink stays in its box and is dark.
  int dark = 0;
  // Every pixel is scanned. Dark pixels may only appear in the label's pixels (120..220 x
  // 120..160, from points 60..110 x 60..80) or the bordered view's (120..200 x 20..100).
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 240; ++x) {
      Rgb c = at(*image, x / kScale, y / kScale);
      if (c.r < 100 && c.g < 100 && c.b < 100) {
        bool inLabel = x >= 120 && x < 220 && y >= 120 && y < 160;
        bool inBorder = x >= 120 && x < 200 && y >= 20 && y < 100;
        EXPECT_TRUE(inLabel || inBorder) << "dark pixel at " << x << "," << y;
        if (inLabel) ++dark;
      }
    }
  }
  EXPECT_GT(dark, 20) << "the text was drawn";
}

TEST(RendererTest, LayersDrawShapesGradientsMasksOpacityAndShadows) {
  auto root = box({{0, 0}, {100, 100}}, ui::Color::whiteColor());
  auto shape = std::make_shared<ca::ShapeLayer>();
  shape->setPath(ui::BezierPath::bezierPathWithOvalInRect({{0, 0}, {40, 40}}).CGPath());
  shape->setFillColor(ui::Color::colorWithRed(0.5, 0, 0.5, 1));
  shape->setStrokeColor(ui::Color::blackColor());
  shape->setLineWidth(2);
  // Only the first half of the oval's path is stroked.
  shape->setStrokeEnd(0.5);
  root->layer()->addSublayer(shape);  // zero bounds: shapes draw beyond them

  auto gradient = std::make_shared<ca::GradientLayer>();
  gradient->setFrame({{50, 0}, {50, 40}});
  gradient->setColors({ui::Color::redColor(), ui::Color::blueColor()});
  root->layer()->addSublayer(gradient);

  auto masked = box({{0, 50}, {40, 40}}, ui::Color::blackColor());
  auto mask = std::make_shared<ca::ShapeLayer>();
  mask->setPath(ui::BezierPath::bezierPathWithOvalInRect({{0, 0}, {40, 40}}).CGPath());
  masked->layer()->setMask(mask);
  root->addSubview(masked);

  auto faint = box({{50, 50}, {20, 20}}, ui::Color::blackColor());
  faint->setAlpha(0.5);
  root->addSubview(faint);

  auto shadowed = box({{75, 50}, {15, 15}}, ui::Color::blackColor());
  shadowed->layer()->setShadowOpacity(1);
  shadowed->layer()->setShadowRadius(0);
  shadowed->layer()->setShadowOffset({5, 5});
  root->addSubview(shadowed);

  auto image = ui::Renderer::imageOfView(*root, kScale);
  ASSERT_NE(image, nullptr);
  // The purple fill of 0.5 red and blue reads back as about 128 per channel.
  expectColor(*image, 20, 20, {128, 0, 128}, "the filled oval");
  expectColor(*image, 2, 2, {255, 255, 255}, "outside the oval");
  // Pixel centres at 2.25 and 38.25 of 40 points.
  expectColor(*image, 75, 2, {241, 0, 14}, "gradient top");
  expectColor(*image, 75, 38, {11, 0, 244}, "gradient bottom");
  expectColor(*image, 20, 70, {0, 0, 0}, "inside the mask");
  // The corner of the 40 x 40 square at (0,50) lies outside the oval mask.
  expectColor(*image, 2, 52, {255, 255, 255}, "masked away");
  // Black at alpha 0.5 over white gives 127.5 per channel, expected as 128.
  expectColor(*image, 60, 60, {128, 128, 128}, "half transparent black over white");
  // The shadow copies the 15 x 15 box at (75,50) moved by 5, covering 80 to 95 by 55 to 70.
  // (92,67) is inside it, and (77,67) lies left of it and below the box.
  expectColor(*image, 92, 67, {0, 0, 0}, "the shadow below and right");
  expectColor(*image, 77, 67, {255, 255, 255}, "no shadow above the offset");
  // Half the stroke: the oval's path starts at its right and runs a half turn.
  expectColor(*image, 39.5, 20, {0, 0, 0}, "the stroke's start");
  expectColor(*image, 0.5, 20, {0, 0, 0}, "the stroke's middle");
}

TEST(RendererTest, ScreenshotsShowTheVisibleWindowsAndCustomDrawing) {
  class Cross : public ui::View {
   public:
    using ui::View::View;
    void drawRect(const cg::Rect&) override {
      auto context = ui::GraphicsGetCurrentContext();
      // The view is at (10,100), so the filled bar lands at screen y 110 to 115 and is cut to x 10
      // to 60.
      context->setFillColor(ui::Color::redColor());
      // Drawing beyond the bounds is clipped to them.
      context->fillRect({{-100, 10}, {400, 5}});
    }
  };
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  root->view()->setBackgroundColor(ui::Color::whiteColor());
  root->view()->addSubview(std::make_shared<Cross>(cg::Rect{{10, 100}, {50, 50}}));
  ui::Driver driver;
  auto hidden = driver.screenshot(2);
  ASSERT_NE(hidden, nullptr);
  // Before any window is visible, the screenshot reads black.
  expectColor(*hidden, 100, 100, {0, 0, 0}, "no window on screen yet");
  window->makeKeyAndVisible();
  auto shown = driver.screenshot(2);
  expectColor(*shown, 100, 300, {255, 255, 255}, "the window");
  expectColor(*shown, 30, 112, {255, 0, 0}, "the custom drawing");
  // x = 5 is left of the view's origin at 10, where the clipped bar cannot reach.
  expectColor(*shown, 5, 112, {255, 255, 255}, "clipped to its bounds");
  auto path = omvi::testing::sandbox() / "screen.png";
  ASSERT_TRUE(driver.screenshotToPNG(path, 1));
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto decoded = ui::Image::imageWithData(bytes);
  ASSERT_NE(decoded, nullptr);
  // The PNG screenshot is taken at scale 1, and 375 x 812 is the size the test expects for the
  // screen in points.
  EXPECT_EQ(decoded->CGImage()->width(), 375);
  EXPECT_EQ(decoded->CGImage()->height(), 812);
}

TEST(RendererTest, SnapshotsDrawTheHierarchyIntoTheCurrentContext) {
  auto root = box({{0, 0}, {40, 40}}, ui::Color::whiteColor());
  root->addSubview(box({{20, 0}, {20, 10}}, ui::Color::redColor()));
  // What a capture of a rectangle of the view does: the view's bounds moved by minus the
  // rectangle's origin.
  ui::GraphicsBeginImageContextWithOptions({20, 20}, false, kScale);
  EXPECT_TRUE(root->drawViewHierarchyInRect({{-20, 0}, {40, 40}}, true));
  auto capture = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  ASSERT_NE(capture, nullptr);
  // The red box covers (20,0) to (40,10) in the root, which becomes (0,0) to (20,10) in the
  // capture.
  expectColor(*capture, 5, 5, {255, 0, 0}, "the right half's top");
  expectColor(*capture, 5, 15, {255, 255, 255}, "below the red box");
  // After the context has ended there is none current, and drawing reports false.
  EXPECT_FALSE(root->drawViewHierarchyInRect({{0, 0}, {1, 1}}, false)) << "no current context";

  // Rendering a layer into a one-pixel bitmap moved to a point reads the colour there.
  auto pixel = cg::Context::createBitmap(1, 1);
  // The translation maps point (30,5), inside the red box, onto the single pixel.
  pixel->translateCTM(-30, -5);
  root->layer()->renderInContext(pixel);
  const std::uint8_t* data = pixel->data();
  std::uint32_t word;
  // memcpy reads the pixel's four bytes as one host-order word.
  std::memcpy(&word, data, 4);
  EXPECT_EQ(word, 0xFFFF0000u);
}

TEST(RendererTest, AShadowPathShapesTheShadow) {
  auto root = box({{0, 0}, {60, 60}}, ui::Color::whiteColor());
  // The view has no background of its own, so any shadow it casts comes only from the path.
  auto clear = std::make_shared<ui::View>(cg::Rect{{10, 10}, {20, 20}});
  clear->layer()->setShadowOpacity(1);
  clear->layer()->setShadowRadius(0);
  clear->layer()->setShadowOffset({0, 0});
  cg::Path path;
  // The path is in the view's coordinates. At the view's origin (10,10) it covers screen x 10 to
  // 30 and y 30 to 40.
  path.addRect({{0, 20}, {20, 10}});
  clear->layer()->setShadowPath(path);
  root->addSubview(clear);
  auto image = ui::Renderer::imageOfView(*root, kScale);
  expectColor(*image, 20, 35, {0, 0, 0}, "the path's shadow below the clear view");
  expectColor(*image, 20, 20, {255, 255, 255}, "a clear view without a path casts nothing");
}

// How many pixels of a rendered region are nearly black and nearly white.
std::pair<int, int> inkOf(const ui::Image& image, const cg::Rect& region) {
  int black = 0, white = 0;
  // Steps by 1 / kScale, so each pixel of the region is sampled once.
  for (double y = region.minY(); y < region.maxY(); y += 1 / kScale) {
    for (double x = region.minX(); x < region.maxX(); x += 1 / kScale) {
      Rgb c = at(image, x, y);
      if (c.r < 60 && c.g < 60 && c.b < 60) ++black;
      if (c.r > 200 && c.g > 200 && c.b > 200) ++white;
    }
  }
  return {black, white};
}

// A style change reaches every dynamic colour where it is drawn: view backgrounds, bare layers
// below them, labels with the default text colour, and the hooks told of the change; a view
// that keeps its own style is left as it is.
TEST(RendererTest, DynamicColoursFollowTheStyleOfTheViewDrawn) {
  // The test expects the first colour in light style and the second in dark style.
  const ui::Color redOrBlue =
      ui::Color::dynamicColor(ui::Color::redColor(), ui::Color::blueColor());
  const ui::Color greyOrBlack =
      ui::Color::dynamicColor(ui::Color::colorWithWhite(0.5, 1), ui::Color::blackColor());
  auto root = box({{0, 0}, {120, 120}}, redOrBlue);
  auto bare = std::make_shared<ca::Layer>();
  bare->setFrame({{0, 0}, {20, 20}});
  bare->setBackgroundColor(
      ui::Color::dynamicColor(ui::Color::greenColor(), ui::Color::yellowColor()));
  root->layer()->addSublayer(bare);
  auto panel = box({{30, 30}, {80, 40}},
                   ui::Color::dynamicColor(ui::Color::whiteColor(), ui::Color::blackColor()));
  root->addSubview(panel);
  auto label = std::make_shared<ui::Label>(cg::Rect{{5, 5}, {70, 30}});
  label->setText("WWW");
  label->setFont(ui::Font::boldSystemFontOfSize(22));
  panel->addSubview(label);
  auto keepsLight = box({{30, 80}, {30, 30}}, greyOrBlack);
  // Overriding to light keeps this view grey (128) whichever style its ancestors use.
  keepsLight->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Light);
  root->addSubview(keepsLight);
  EXPECT_EQ(label->textColor(), ui::labelColor()) << "the default text colour";

  struct Hooked : ui::View {
    double seenRed = -1;
    // Resolving a dynamic colour inside the hook uses the style in effect there: red reads 0 for
    // black in dark style and 1 for white in light style.
    void traitCollectionDidChange(const ui::TraitCollection&) override {
      seenRed = ui::Color::dynamicColor(ui::Color::whiteColor(), ui::Color::blackColor()).red();
    }
  };
  auto hooked = std::make_shared<Hooked>();
  root->addSubview(hooked);

  const struct {
    ui::UserInterfaceStyle style;
    Rgb background, bare;
    bool whiteText;
  } cases[] = {{ui::UserInterfaceStyle::Dark, {0, 0, 255}, {255, 255, 0}, true},
               {ui::UserInterfaceStyle::Light, {255, 0, 0}, {0, 255, 0}, false},
               {ui::UserInterfaceStyle::Dark, {0, 0, 255}, {255, 255, 0}, true}};
  // The cases go dark, light, then dark again, so a change is checked in both directions.
  for (const auto& c : cases) {
    const bool dark = c.style == ui::UserInterfaceStyle::Dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    // The override on the root reaches every descendant that has not set its own.
    root->setOverrideUserInterfaceStyle(c.style);
    EXPECT_DOUBLE_EQ(hooked->seenRed, dark ? 0 : 1) << "resolved in the hook";
    auto image = ui::Renderer::imageOfView(*root, kScale);
    ASSERT_NE(image, nullptr);
    expectColor(*image, 100, 10, c.background, "the view's background");
    expectColor(*image, 10, 10, c.bare, "a layer without a view");
    expectColor(*image, 45, 100, {128, 128, 128}, "the view that keeps the light style");
    // The label's ink is the opposite of its panel.
    auto [black, white] = inkOf(*image, {{35, 35}, {70, 30}});
    // Text in the default label colour contrasts with the panel. It is white on the black panel in
    // dark style and black on the white panel in light style, so over 20 pixels of ink and some
    // background are expected.
    if (c.whiteText) {
      EXPECT_EQ(black > 0 && white > 20, true) << black << " " << white;
    } else {
      EXPECT_EQ(white > 0 && black > 20, true) << black << " " << white;
    }
  }
  // Outside drawing a dynamic colour reads as its light side.
  EXPECT_DOUBLE_EQ(redOrBlue.red(), 1);
}

}  // namespace
