/*
 * Exercises the notice bar, the page-sheet pan lookup and the orientation setter through a window
 * stage whose driver runs the simulated clock and sends touches. Each notice test shows a bar
 * through the static show call with a config built by config. It then finds the bar among the
 * window's direct subviews and advances the clock to step through its spring in, its wait and its
 * exit. The bar saves the application's status bar style and puts it back when it leaves, so the
 * tests read that style from the shared application. The presentation test registers the class
 * tables before it checks views by kit class name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "editor/toolkit/MZEasyNoticeBar.h"
#include "editor/toolkit/MZEasyNoticeBarConfig.h"
#include "editor/toolkit/MZMEUtilities.h"
#include "editor/toolkit/MZPresentation.h"
#include "editor/toolkit/Registration.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WindowStage.h"

namespace {

namespace fs = std::filesystem;

// Stage holding the shared application. bar() and bars() look only at the window's direct
// subviews, so a bar counts as gone once it is removed from the window.
struct NoticeBarStage : omvi::testing::WindowStage {
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();

  // With view-controller-based appearance off, the application's own status bar style is the one
  // the bars change and the tests read.
  NoticeBarStage() { app->setViewControllerBasedStatusBarAppearance(false); }
  // Returns the first notice bar among the window's subviews, or null when none is shown.
  std::shared_ptr<MZEasyNoticeBar> bar() const {
    for (const auto& view : window->subviews()) {
      if (auto bar = std::dynamic_pointer_cast<MZEasyNoticeBar>(view)) return bar;
    }
    return nullptr;
  }
  int bars() const {
    int n = 0;
    for (const auto& view : window->subviews())
      n += std::dynamic_pointer_cast<MZEasyNoticeBar>(view) != nullptr;
    return n;
  }
};

// Builds a config with only the fields these tests vary; the status bar style defaults to Default.
std::shared_ptr<MZEasyNoticeBarConfig> config(
    const std::string& title, unsigned long type,
    ui::StatusBarStyle style = ui::StatusBarStyle::Default) {
  auto c = std::make_shared<MZEasyNoticeBarConfig>();
  c->title = title;
  c->type = type;
  c->statusBarStyle = style;
  return c;
}

TEST(MZEasyNoticeBarTest, SpringsDownStaysTwoSecondsAndLeaves) {
  NoticeBarStage s;
  MZEasyNoticeBar::showAnimationWithConfig(config("Saved", 4));
  auto bar = s.bar();
  ASSERT_TRUE(bar);
  const double W = ui::Screen::mainScreen()->bounds().width();
  const double t = s.window->safeAreaInsets().top;
  // The bar is W + 100 wide and 44 + t + 50 high: a 44-point content band below the top inset t,
  // with 50 more above it.
  EXPECT_EQ(bar->frame().size, (cg::Size{W + 100, 44 + t + 50}));
  EXPECT_FALSE(bar->layer()->animationKeys().empty()) << "springs down from above";
  // The icon is centred in the 44 band (7 + 30 + 7 = 44) and sits 50 + t down, like the label.
  EXPECT_EQ(bar->imageView()->frame(), cg::Rect::make(80, 7 + t + 50, 30, 30));
  // The label starts 10 past the icon (80 + 30 + 10 = 120) and is 130 narrower than the bar.
  EXPECT_EQ(bar->titleLabel()->frame(), cg::Rect::make(120, t + 50, W + 100 - 130, 44));
  EXPECT_EQ(bar->titleLabel()->text(), "Saved");
  EXPECT_EQ(bar->imageView()->image(), nullptr) << "type 4 has no icon";
  EXPECT_TRUE(bar->backgroundColor() == ui::Color::whiteColor());

  // At 0.66 s the spring has settled to the identity transform.
  s.driver.advance(0.66);
  EXPECT_TRUE(bar->transform().isIdentity());
  // The clock is now at 2.61 s and the bar is still waiting.
  s.driver.advance(1.95);
  EXPECT_EQ(s.bars(), 1) << "still there while it waits";
  EXPECT_TRUE(bar->transform().isIdentity());
  s.driver.advance(0.1);
  // At 2.71 s the transform already holds the leave animation's end value, a lift by the bar's
  // full height.
  EXPECT_EQ(bar->transform().ty, -(44 + t + 50)) << "leaving";
  // By 2.96 s the bar has been taken out of the window.
  s.driver.advance(0.25);
  EXPECT_EQ(s.bars(), 0) << "gone 2.25 s after it arrived";
}

TEST(MZEasyNoticeBarTest, ASecondNoticeReplacesTheFirstAndItsStatusBarStyleIsRestored) {
  NoticeBarStage s;
  // This style is in force before any bar, so the first bar must record DarkContent as the style
  // to restore.
  s.app->setStatusBarStyle(ui::StatusBarStyle::DarkContent);
  MZEasyNoticeBar::showAnimationWithConfig(config("First", 0, ui::StatusBarStyle::LightContent));
  auto first = s.bar();
  EXPECT_EQ(first->currentStatusBarStyle(), ui::StatusBarStyle::DarkContent);
  EXPECT_EQ(s.app->statusBarStyle(), ui::StatusBarStyle::LightContent);
  s.driver.advance(0.3);  // during the spring
  // Shown while the first bar still springs: the first is removed at once and restores DarkContent
  // before the second records it.
  MZEasyNoticeBar::showAnimationWithConfig(config("Second", 3, ui::StatusBarStyle::BlackOpaque));
  EXPECT_EQ(s.bars(), 1);
  auto second = s.bar();
  EXPECT_NE(second, first);
  EXPECT_EQ(first->superview(), nullptr) << "removed at once";
  EXPECT_EQ(second->currentStatusBarStyle(), ui::StatusBarStyle::DarkContent)
      << "what the first put back";
  EXPECT_EQ(s.app->statusBarStyle(), ui::StatusBarStyle::BlackOpaque);
  // The first's spring ends unfinished; nothing of it comes back.
  s.driver.advance(3);
  EXPECT_EQ(s.bars(), 0);
  EXPECT_EQ(s.app->statusBarStyle(), ui::StatusBarStyle::DarkContent);

  MZEasyNoticeBar::showAnimationWithConfig(config("Third", 1));
  // hideAll takes the bar away at once; the advance that follows shows that no pending exit brings
  // anything back.
  MZEasyNoticeBar::hideAll();
  EXPECT_EQ(s.bars(), 0);
  s.driver.advance(3);
  EXPECT_EQ(s.bars(), 0);
}

TEST(MZEasyNoticeBarTest, IconsComeFromTheEditingBundle) {
  NoticeBarStage s;
  fs::path bundle = omvi::testing::sandbox() / "App.app" / "QNMediaEditingController.bundle";
  fs::create_directories(bundle);
  auto png = ui::ImagePNGRepresentation(
      *ui::Image::imageWithCGImage(graphics_test::solidImage(60, 60, 0xFFFF0000u)));
  std::ofstream(bundle / "error@2x.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  MZEasyNoticeBar::showAnimationWithConfig(config("Failed", 3));
  auto icon = s.bar()->imageView()->image();
  ASSERT_TRUE(icon);
  // A 60-pixel file with the @2x suffix loads at scale 2 as 30 by 30 points, the image view's
  // size.
  EXPECT_EQ(icon->size(), (cg::Size{30, 30}));
  MZEasyNoticeBar::showAnimationWithConfig(config("Done", 1));
  EXPECT_EQ(s.bar()->imageView()->image(), nullptr) << "no success icon in this bundle";
  // Runs the clock past the bar's stay and exit so no bar is left in the window.
  s.driver.advance(3);
}

TEST(MZPresentationTest, AControllerInAPageSheetFindsItsCardsPanOthersNil) {
  // Class registration lets kitClassName report the name checked below.
  ui::registerClasses();
  editor_toolkit::registerClasses();
  NoticeBarStage s;
  auto sheet = std::make_shared<ui::ViewController>();
  sheet->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
  auto child = std::make_shared<ui::ViewController>();
  sheet->addChildViewController(child);
  sheet->view()->addSubview(child->view());
  auto full = std::make_shared<ui::ViewController>();
  full->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  // Nothing is presented yet, so the root finds no card pan.
  EXPECT_EQ(MZPresentation::mz_dropShadowPanGestureRecognizer(*s.root), nullptr);

  s.root->presentViewController(sheet, false);
  // pump runs the presentation so the card and its pan exist before the lookup.
  s.driver.pump();
  auto pan = MZPresentation::mz_dropShadowPanGestureRecognizer(*sheet);
  ASSERT_TRUE(pan);
  EXPECT_EQ(pan->view()->kitClassName(), std::string("UIDropShadowView"));
  EXPECT_EQ(MZPresentation::mz_dropShadowPanGestureRecognizer(*child), pan)
      << "any view inside the card";
  EXPECT_EQ(MZPresentation::mz_dropShadowPanGestureRecognizer(*s.root), nullptr);
  // Other pans on other views are not tracked.
  s.root->view()->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>());
  // The drop list holds only the card's pan, not the one just added to the root view.
  EXPECT_EQ(MZPresentation::mz_presentationDropList().size(), 1u);

  sheet->presentViewController(full, false);
  s.driver.pump();
  // A full-screen controller is not inside a card, so it gets null even though it is presented
  // from the sheet.
  EXPECT_EQ(MZPresentation::mz_dropShadowPanGestureRecognizer(*full), nullptr);

  // Switched off, the card no longer dismisses the sheet.
  pan->setEnabled(false);
  full->dismissViewControllerAnimated(false);
  s.driver.pump();
  // A point near the sheet's top, converted to window coordinates by the null target, where both
  // drags start.
  cg::Point top = sheet->view()->convertPointToView({100, 40}, nullptr);
  // A 600-point downward drag in 0.2 s; with the pan disabled it leaves the sheet presented.
  s.driver.drag({top, {top.x, top.y + 300}, {top.x, top.y + 600}}, 0.2);
  EXPECT_TRUE(sheet->presentingViewController()) << "still shown";
  pan->setEnabled(true);
  s.driver.drag({top, {top.x, top.y + 300}, {top.x, top.y + 600}}, 0.2);
  // The advance lets the dismissal finish before the check.
  s.driver.advance(1);
  EXPECT_FALSE(sheet->presentingViewController());
}

TEST(MZMEOrientationTest, TheSetterTurnsTheDeviceAndIgnoresNonsense) {
  ui::registerClasses();
  NoticeBarStage s;
  auto device = ui::Device::currentDevice();
  // 3 turns the device to LandscapeLeft once the main loop has run.
  MZME_setOrientation(3);
  s.driver.pump();
  EXPECT_EQ(device->orientation(), ui::DeviceOrientation::LandscapeLeft);
  // An out-of-range value leaves the orientation as it was.
  MZME_setOrientation(99);
  EXPECT_EQ(device->orientation(), ui::DeviceOrientation::LandscapeLeft);
  MZME_setOrientation(1);
  EXPECT_EQ(device->orientation(), ui::DeviceOrientation::Portrait);
  s.driver.advance(1);
}

}  // namespace
