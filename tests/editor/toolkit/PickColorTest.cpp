/*
 * Tests the colour strip picker: cell and knob sizing, touch picking with clamping, selection by
 * index or colour, hit testing, the magnifier mask and the drawing of the strip. The Fixture
 * places a 300 by 40 picker at (10, 10) inside a holder at (20, 500), so the picker spans window x
 * 30 to 330 with its vertical middle at y 530. touchAt turns a picker x into that window point.
 * Picks reach both the delegate recorder and the end block, once per touch event that changes the
 * cell.
 */
#include <gtest/gtest.h>

#include "editor/toolkit/JRPickColorView.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Renderer.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/Window.h"

namespace {

// Red runs 0, 1/n, …, (n − 1)/n while green stays fixed, so no two entries are equal.
std::vector<ui::Color> palette(std::size_t n) {
  std::vector<ui::Color> colors;
  for (std::size_t i = 0; i < n; ++i) {
    colors.push_back(ui::Color::colorWithRed(static_cast<double>(i) / n, 0.5, 0, 1));
  }
  return colors;
}

// Records each colour the picker reports to its delegate, in order.
struct PickColorRecorder : JRPickColorViewDelegate {
  std::vector<ui::Color> picked;
  void JRPickColorViewDidSelectColor(JRPickColorView&, const ui::Color& color) override {
    picked.push_back(color);
  }
};

struct Fixture {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 667));
  std::shared_ptr<JRPickColorView> picker;
  std::shared_ptr<PickColorRecorder> recorder = std::make_shared<PickColorRecorder>();

  explicit Fixture(std::size_t colors) {
    auto holder = std::make_shared<ui::View>(cg::Rect::make(20, 500, 320, 60));
    window->addSubview(holder);
    picker = std::make_shared<JRPickColorView>(cg::Rect::make(10, 10, 300, 40));
    // The window the magnifier bubble moves into while a touch is down.
    picker->showColorWindow = window;
    picker->setColors(palette(colors));
    holder->addSubview(picker);
    picker->delegate = recorder;
  }
  // A touch at x in the picker, its vertical middle.
  std::shared_ptr<ui::Touch> touchAt(double x) {
    return std::make_shared<ui::Touch>(window, cg::Point{30 + x, 530}, 0);
  }
};

TEST(PickColorTest, CellAndKnobSizes) {
  Fixture fourteen(14);
  // Each cell is the picker width divided by the count: 300 / 14 ≈ 21.43.
  EXPECT_NEAR(fourteen.picker->colorWidth(), 300.0 / 14, 1e-9);
  auto knob = fourteen.picker->showColorsContainer();
  ASSERT_TRUE(knob);
  // The knob is half a cell wide and a fixed 25 high.
  EXPECT_NEAR(knob->bounds().size.width, 300.0 / 28, 1e-9);
  EXPECT_EQ(knob->bounds().size.height, 25);
  Fixture five(5);
  EXPECT_EQ(five.picker->colorWidth(), 60);
  EXPECT_EQ(five.picker->showColorsContainer()->bounds().size.width, 15);
  // Cells of 10 points or less: no knob, and the picker still picks.
  Fixture tooMany(30);
  EXPECT_FALSE(tooMany.picker->showColorsContainer());
  // The narrow cells raise one assertion failure, which the handler records instead of stopping
  // the test.
  auto failures = ns::AssertionHandler::currentHandler().failures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].function, "-[JRPickColorView setShowHorizontal:]");
  EXPECT_EQ(failures[0].description, "Please give enough width to show the selector！");
  tooMany.picker->touchesBegan({tooMany.touchAt(295)}, nullptr);
  // x 295 falls in cell floor(295 / 10) = 29, the last one.
  EXPECT_EQ(tooMany.picker->index(), 29u);
}

TEST(PickColorTest, TouchesPickClampAndTellOncePerEvent) {
  Fixture f(5);
  std::vector<ui::Color> blockColors;
  f.picker->pickColorEndBlock = [&](const ui::Color& c) { blockColors.push_back(c); };
  // x −40 lies left of the strip and clamps to cell 0.
  auto touch = f.touchAt(-40);
  f.picker->touchesBegan({touch}, nullptr);
  EXPECT_EQ(f.picker->index(), 0u);
  // 7.5 is half the 15-point knob, the leftmost centre the knob can take.
  EXPECT_EQ(f.picker->showColorsContainer()->center().x, 7.5) << "knob stays on the strip";
  auto magnifier = f.picker->magnifierView();
  ASSERT_TRUE(magnifier);
  EXPECT_FALSE(magnifier->isHidden());
  EXPECT_EQ(magnifier->superview(), f.window) << "the bubble moves into the app window";
  EXPECT_EQ(f.window->subviews().back(), magnifier);
  // With 60-point cells, 70 and 130 land in cells 1 and 2; 500 clamps to cell 4.
  for (double x : {70.0, 130.0, 500.0}) {
    touch->moveTo({30 + x, 530}, 0);
    f.picker->touchesMoved({touch}, nullptr);
  }
  EXPECT_EQ(f.picker->index(), 4u);
  EXPECT_EQ(f.picker->showColorsContainer()->center().x, 300 - 7.5);
  auto colors = palette(5);
  // One report per event: the touch began in cell 0 and the moves gave 1, 2 and 4, with nothing
  // repeated.
  std::vector<ui::Color> expected = {colors[0], colors[1], colors[2], colors[4]};
  EXPECT_EQ(f.recorder->picked, expected);
  EXPECT_EQ(blockColors, expected);
  // Bubble above the knob in window coordinates: knob centre y 530, 12.5 + 15 + 12.5 above.
  EXPECT_DOUBLE_EQ(magnifier->center().y, 530 - 40);
  // The bubble's x follows the knob centre 292.5 shifted by the picker's window x of 30.
  EXPECT_DOUBLE_EQ(magnifier->center().x, 30 + 292.5);
  // With animation off the knob moves at once, so its end position can be read right after the
  // touch ends.
  f.picker->animation = false;
  f.picker->touchesEnded({touch}, nullptr);
  EXPECT_TRUE(magnifier->isHidden());
  // Cell 4's centre is 4 × 60 + 30 = 270.
  EXPECT_EQ(f.picker->showColorsContainer()->center().x, 270) << "settles on the cell centre";
}

TEST(PickColorTest, SelectingByIndexAndColour) {
  Fixture f(5);
  f.picker->setIndex(3);
  EXPECT_EQ(f.picker->index(), 3u);
  // Cell 3's centre is 3 × 60 + 30 = 210.
  EXPECT_EQ(f.picker->showColorsContainer()->center().x, 210);
  // With five colours, 5 is past the last index and falls back to 0.
  f.picker->setIndex(5);
  EXPECT_EQ(f.picker->index(), 0u);
  EXPECT_TRUE(f.recorder->picked.empty()) << "selecting in code tells nobody";

  auto colors = palette(4);
  colors.push_back(ui::Color::colorWithRed(1, 1, 1, 1));
  auto picker = JRPickColorView::create(cg::Rect::make(0, 0, 300, 40), colors);
  picker->setIndex(4);
  EXPECT_EQ(picker->index(), 4u);
  // whiteColor is not equal to the RGB white under jr_isEqualToColor, so no entry matches and the
  // selection falls back to index 0.
  picker->setColor(ui::Color::whiteColor());  // grey white
  EXPECT_EQ(picker->index(), 0u);
  EXPECT_EQ(picker->color(), colors[0]);
  EXPECT_FALSE(jr_isEqualToColor(ui::Color::whiteColor(), ui::Color::colorWithRed(1, 1, 1, 1)));
}

TEST(PickColorTest, TheKnobsTouchesGoToThePicker) {
  Fixture f(5);
  auto knob = f.picker->showColorsContainer();
  cg::Point knobInPicker = knob->center();
  // A touch at the knob's centre is taken by the picker, not the knob, so dragging from the knob
  // still picks.
  auto hit = f.picker->hitTest(knobInPicker, nullptr);
  EXPECT_EQ(hit, f.picker);
  // The same point seen from the holder: the picker's x offset is 10, and holder y 30 is the
  // picker's middle.
  EXPECT_EQ(f.picker->superview()->hitTest({10 + knobInPicker.x, 30}, nullptr), f.picker);
}

TEST(PickColorTest, MagnifierTakesTheMaskImagesShape) {
  Fixture f(5);
  auto magnifier = f.picker->magnifierView();
  cg::Point origin = magnifier->frame().origin;
  // A drop: opaque in its lower half only.
  auto c = cg::Context::createImageContext({30, 40}, false, 1);
  c->setFillColor(ui::Color::whiteColor());
  c->fillRect(cg::Rect::make(0, 20, 30, 20));
  f.picker->setMagnifierMaskImage(ui::Image::imageWithCGImage(c->makeImage()));
  // The mask image's 30 by 40 size becomes the bubble's size while its origin stays put.
  EXPECT_EQ(magnifier->frame(), cg::Rect::make(origin.x, origin.y, 30, 40));
  EXPECT_EQ(magnifier->layer()->borderWidth(), 0);
  EXPECT_TRUE(magnifier->layer()->masksToBounds());
  EXPECT_TRUE(magnifier->layer()->shouldRasterize());
  ASSERT_TRUE(magnifier->layer()->mask());
  magnifier->setHidden(false);
  magnifier->setBackgroundColor(ui::Color::redColor());
  auto image = ui::Renderer::imageOfView(*magnifier, 1)->CGImage();
  // Row 10 lies in the mask's transparent upper half; row 30 lies in its filled lower half and
  // shows the red background.
  EXPECT_EQ(image->pixelAt(15, 10).a, 0) << "masked out";
  EXPECT_EQ(image->pixelAt(15, 30), (cg::Pixel{255, 0, 0, 255}));
  // Clearing the mask turns off the mask, the clipping and the rasterizing that setting it turned
  // on.
  f.picker->setMagnifierMaskImage(nullptr);
  EXPECT_FALSE(magnifier->layer()->mask());
  EXPECT_FALSE(magnifier->layer()->masksToBounds());
  EXPECT_FALSE(magnifier->layer()->shouldRasterize());
}

TEST(PickColorTest, DrawsTheStripWithRoundedEnds) {
  std::vector<ui::Color> colors = {ui::Color::redColor(), ui::Color::greenColor(),
                                   ui::Color::blueColor()};
  auto picker = JRPickColorView::create(cg::Rect::make(0, 0, 90, 40), colors);
  // Hidden so only the strip is drawn into the image.
  picker->showColorsContainer()->setHidden(true);
  auto image = ui::Renderer::imageOfView(*picker, 1)->CGImage();
  // The 90-wide picker has three 30-point cells, sampled at their centres 15, 45 and 75.
  EXPECT_EQ(image->pixelAt(15, 20), (cg::Pixel{255, 0, 0, 255}));
  EXPECT_EQ(image->pixelAt(45, 20), (cg::Pixel{0, 255, 0, 255}));
  EXPECT_EQ(image->pixelAt(75, 20), (cg::Pixel{0, 0, 255, 255}));
  EXPECT_EQ(image->pixelAt(45, 10).a, 0) << "the strip is 10 high";
  EXPECT_EQ(image->pixelAt(0, 15).a, 0) << "rounded left end";
  EXPECT_EQ(image->pixelAt(89, 15).a, 0) << "rounded right end";
  EXPECT_EQ(image->pixelAt(45, 15).a, 255);
}

}  // namespace
