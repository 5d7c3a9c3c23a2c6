// The crop bar: its layouts by what the data source allows, reset in crop-to-size mode, the
// tapped button's frame before the delegate hears, and the drawn icons' colours.
#include <gtest/gtest.h>

#include "editor/photo/MZClipToolbar.h"
#include "editor/photo/Registration.h"
#include "editor/toolkit/Registration.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Window.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

// Acts as both the toolbar's delegate and its data source. Each delegate callback is stored with
// the toolbar's clickViewRect() read at that moment, and the two data-source questions return
// canRotate and canRatio unchanged, so a nullopt case leaves the data source without an answer.
struct ClipToolbarHeard : MZClipToolbarDelegate, MZEditToolbarDataSource {
  std::optional<bool> canRotate, canRatio;
  std::vector<std::pair<std::string, cg::Rect>> taps;
  // Reading clickViewRect() inside the callback means the stored rect is whatever the toolbar set
  // before it called the delegate; the tap test compares it with the tapped button's frame.
  void note(MZClipToolbar& t, const char* what) { taps.emplace_back(what, t.clickViewRect()); }
  void mz_clipToolbarDidCancel(MZClipToolbar& t) override { note(t, "cancel"); }
  void mz_clipToolbarDidFinish(MZClipToolbar& t) override { note(t, "finish"); }
  void mz_clipToolbarDidReset(MZClipToolbar& t) override { note(t, "reset"); }
  void mz_clipToolbarDidRotate(MZClipToolbar& t) override { note(t, "rotate"); }
  void mz_clipToolbarDidAspectRatio(MZClipToolbar& t) override { note(t, "aspectRatio"); }
  std::optional<bool> mz_clipToolbarCanRotate(MZClipToolbar&) override { return canRotate; }
  std::optional<bool> mz_clipToolbarCanAspectRatio(MZClipToolbar&) override { return canRatio; }
};

// A 375 x 812 window, a 44-point-high toolbar at y 768 and one recorder. The toolbar is not placed
// in the window until show(), so its buttons do not exist until then.
struct Bar {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(cg::Rect::make(0, 0, 375, 812));
  std::shared_ptr<MZClipToolbar> toolbar =
      std::make_shared<MZClipToolbar>(cg::Rect::make(0, 768, 375, 44));
  std::shared_ptr<ClipToolbarHeard> heard = std::make_shared<ClipToolbarHeard>();
  ui::Driver driver;
  // The recorder's answers are stored before it is set as data source. The layout test shows the
  // buttons are built on the first show() and read these answers only then.
  Bar(std::optional<bool> canRotate, std::optional<bool> canRatio) {
    ui::registerClasses();
    editor_toolkit::registerClasses();
    editor_photo::registerClasses();
    window->makeKeyAndVisible();
    heard->canRotate = canRotate;
    heard->canRatio = canRatio;
    toolbar->setDelegate(heard);
    toolbar->setDataSource(heard);
  }
  // Clears the option left on the shared manager by the crop-to-size test, so a later Bar does not
  // start in crop-to-size mode.
  ~Bar() { QNKVImageManager::manager()->option = nullptr; }
  void show() { window->addSubview(toolbar); }
  // Keeps only the Button subviews, in subview order. The tests rely on that order: cancel,
  // confirm, reset, then rotate and ratio when shown.
  std::vector<std::shared_ptr<ui::Button>> buttons() const {
    std::vector<std::shared_ptr<ui::Button>> out;
    for (const auto& v : toolbar->subviews()) {
      if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) out.push_back(b);
    }
    return out;
  }
};

// Worked number for w = 375: the tools share w - 64 = 311 points. With three tools each step is
// 77.75, so reset's left edge is 87.75. With two tools the step is a third, about 103.67. With one
// tool its left edge is 155.5 + 10 = 165.5.
TEST(ClipToolbarTest, TheToolsSpreadOverTheBarByWhatTheDataSourceAllows) {
  const double w = 375;
  struct Case {
    const char* name;
    std::optional<bool> rotate, ratio;
    // Left edges after cancel and confirm: reset, then rotate and ratio when shown.
    std::vector<double> tools;
  } cases[] = {
      {"no data-source answers",
       std::nullopt,
       std::nullopt,
       {(w - 64) / 4 + 10, 2 * (w - 64) / 4 + 10, 3 * (w - 64) / 4 + 10}},
      {"both allowed",
       true,
       true,
       {(w - 64) / 4 + 10, 2 * (w - 64) / 4 + 10, 3 * (w - 64) / 4 + 10}},
      {"neither", false, false, {(w - 64) / 2 + 10}},
      {"rotate refused: the ratio takes its place",
       false,
       true,
       {(w - 64) / 3 + 10, 2 * (w - 64) / 3 + 10}},
      {"ratio refused", true, false, {(w - 64) / 3 + 10, 2 * (w - 64) / 3 + 10}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Bar bar(k.rotate, k.ratio);
    // No buttons exist before the toolbar first enters a superview.
    EXPECT_TRUE(bar.buttons().empty()) << "built on the first move into a superview";
    bar.show();
    auto buttons = bar.buttons();
    ASSERT_EQ(buttons.size(), 2 + k.tools.size());
    // Cancel sits 10 points from the left and confirm 54 from the right, at 321; both are 44 x 44.
    EXPECT_EQ(buttons[0]->frame(), cg::Rect::make(10, 0, 44, 44));
    EXPECT_EQ(buttons[1]->frame(), cg::Rect::make(w - 54, 0, 44, 44));
    for (std::size_t i = 0; i < k.tools.size(); ++i) {
      EXPECT_DOUBLE_EQ(buttons[2 + i]->frame().minX(), k.tools[i]) << i;
    }
    EXPECT_EQ(bar.toolbar->resetButton(), buttons[2]);
    // The ratio button is absent only on an explicit false; a missing answer counts as allowed,
    // through value_or(true).
    EXPECT_EQ(bar.toolbar->clampButton() != nullptr, k.ratio.value_or(true));
    if (k.ratio.value_or(true)) {
      EXPECT_EQ(bar.toolbar->clampButton(), buttons.back());
    }
    EXPECT_FALSE(buttons[2]->isEnabled()) << "reset starts disabled";
    // Built once: later answers change nothing.
    bar.heard->canRotate = !k.rotate.value_or(true);
    bar.toolbar->removeFromSuperview();
    bar.show();
    EXPECT_EQ(bar.buttons().size(), buttons.size());
  }
}

TEST(ClipToolbarTest, CropToSizeKeepsResetEnabledAndSelectionSetEarlyShows) {
  Bar plain(std::nullopt, std::nullopt);
  // A selection set before show() still appears on the ratio button once it is built.
  plain.toolbar->setSelectAspectRatio(true);
  plain.show();
  EXPECT_TRUE(plain.toolbar->clampButton()->isSelected());
  plain.toolbar->setEnableReset(true);
  EXPECT_TRUE(plain.toolbar->resetButton()->isEnabled());
  plain.toolbar->setEnableReset(false);
  EXPECT_FALSE(plain.toolbar->resetButton()->isEnabled());
  plain.toolbar->setSelectAspectRatio(false);
  EXPECT_FALSE(plain.toolbar->clampButton()->isSelected());

  // A 300 x 200 crop size on the shared manager puts the next Bar into crop-to-size mode. ~Bar
  // clears it again.
  auto option = std::make_shared<PGGalleryOption>();
  option->setCropWidth(300);
  option->setCropHeight(200);
  QNKVImageManager::manager()->option = option;
  Bar sized(std::nullopt, false);
  sized.show();
  // In crop-to-size mode reset is enabled from the start, and setEnableReset(false) changes
  // neither the stored flag nor the button.
  EXPECT_TRUE(sized.toolbar->resetButton()->isEnabled()) << "enabled at once";
  sized.toolbar->setEnableReset(false);
  EXPECT_TRUE(sized.toolbar->enableReset());
  EXPECT_TRUE(sized.toolbar->resetButton()->isEnabled());
}

TEST(ClipToolbarTest, EachTapStoresItsButtonsFrameBeforeTheDelegateHears) {
  Bar bar(std::nullopt, std::nullopt);
  bar.show();
  // Reset starts disabled, so it is enabled first; then every one of the five buttons can be
  // tapped in turn.
  bar.toolbar->setEnableReset(true);
  auto buttons = bar.buttons();
  // The callback names, in the same order that buttons() returns the buttons.
  const char* expected[] = {"cancel", "finish", "reset", "rotate", "aspectRatio"};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    ASSERT_TRUE(bar.driver.tap(buttons[i]));
    ASSERT_EQ(bar.heard->taps.size(), i + 1);
    EXPECT_EQ(bar.heard->taps[i].first, expected[i]);
    // The stored rect equals the button's own frame in toolbar coordinates, so the frame was
    // recorded before the delegate was called.
    EXPECT_EQ(bar.heard->taps[i].second, buttons[i]->frame());
  }
}

TEST(ClipToolbarTest, TheIconsAreDrawnInWhiteAndInTheConfirmGreen) {
  ui::setMainScreenScale(2);
  const ui::Color green = ui::Color::colorWithRed(26 / 255.0, 178 / 255.0, 10 / 255.0, 1);
  struct Case {
    const char* name;
    std::shared_ptr<ui::Image> (*draw)(const ui::Color&);
    cg::Size size;
    cg::Point solid;  // a point of full ink, in points of the drawing
    cg::Point empty;
  } cases[] = {
      {"rotate", &MZClipToolbar::rotateCCWImageWithColor, {18, 21}, {6, 15}, {16, 2}},
      {"reset", &MZClipToolbar::resetImageWithColor, {22, 18}, {1.5, 7}, {9, 9}},
      {"aspect ratio", &MZClipToolbar::clampImageWithColor, {22, 16}, {6, 9}, {16, 2.5}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each icon is drawn twice: once in white and once in the confirm green, whose components
    // round back to 26, 178, 10.
    for (const ui::Color& ink : {ui::Color::whiteColor(), green}) {
      auto image = k.draw(ink);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->size(), k.size);
      EXPECT_EQ(image->scale(), 2);
      // Drawn upright on screen: the mirrored forms cancel their mirroring.
      auto upright = image->uprightImage();
      cg::Pixel p = upright->CGImage()->pixelAt(static_cast<int>(k.solid.x * 2),
                                                static_cast<int>(k.solid.y * 2));
      cg::Pixel want{static_cast<std::uint8_t>(std::lround(ink.red() * 255)),
                     static_cast<std::uint8_t>(std::lround(ink.green() * 255)),
                     static_cast<std::uint8_t>(std::lround(ink.blue() * 255)), 255};
      EXPECT_TRUE(graphics_test::near(p, want, 1))
          << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a);
      // The empty point must be fully transparent in both colours.
      EXPECT_EQ(upright->CGImage()
                    ->pixelAt(static_cast<int>(k.empty.x * 2), static_cast<int>(k.empty.y * 2))
                    .a,
                0);
    }
  }
  // The ratio icon's side bars are ink at partial alpha.
  auto clamp = MZClipToolbar::clampImageWithColor(ui::Color::whiteColor());
  // These pixels are read from the unturned image. Pixel (41, 20) is point (20.5, 10), with an
  // expected alpha near 141. Pixel (32, 20) is point (16, 10), with an expected alpha near 197.
  EXPECT_NEAR(clamp->CGImage()->pixelAt(41, 20).a, 0.553 * 255, 1.5);
  EXPECT_NEAR(clamp->CGImage()->pixelAt(32, 20).a, 0.773 * 255, 1.5);
  ui::setMainScreenScale(1);
}

}  // namespace
