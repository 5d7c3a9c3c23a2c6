/*
 * Tests where H5PUIToast attaches and sits on screen, and how long it stays, with time driven by
 * the test clock. It also checks that nothing shows without a window or a live superview.
 */
#include "runtime/kit/H5PUIToast.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

class H5PUIToastTest : public ::testing::Test {
 protected:
  // Registers the UI classes and makes a key window with a root controller, which is where
  // H5PUIToast::show attaches.
  void SetUp() override {
    ui::registerClasses();
    window_ = std::make_shared<ui::Window>();
    window_->setRootViewController(std::make_shared<ui::ViewController>());
    window_->makeKeyAndVisible();
  }
  // Converts fractional seconds to the clock's duration type and advances the main loop's clock by
  // that span.
  void advance(double seconds) {
    dispatch::MainLoopDriver::advanceClock(
        std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)));
  }

  std::shared_ptr<ui::Window> window_;
};

TEST_F(H5PUIToastTest, ShowsInTheKeyWindowAndGoesAwayOnTheClock) {
  auto toast = H5PUIToast::show("Saved", H5PUIToast::kAlignBottom);
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->rawSuperview(), window_.get());
  EXPECT_TRUE(toast->isShowing());
  EXPECT_EQ(ui::Driver().findByText("Saved") != nullptr, true);
  // 1.9 s and 2.1 s bracket the default hide time. The toast is up at the first and is gone,
  // detached and unfindable at the second.
  advance(1.9);
  EXPECT_TRUE(toast->isShowing());
  advance(0.2);
  EXPECT_FALSE(toast->isShowing());
  EXPECT_EQ(toast->rawSuperview(), nullptr);
  EXPECT_EQ(ui::Driver().findByText("Saved"), nullptr);
}

TEST_F(H5PUIToastTest, SitsWhereItsAlignmentSays) {
  const cg::Rect screen = window_->bounds();
  auto top = H5PUIToast::show("top", H5PUIToast::kAlignTop);
  auto center = H5PUIToast::show("center", H5PUIToast::kAlignCenter);
  auto bottom = H5PUIToast::show("bottom", H5PUIToast::kAlignBottom);
  for (const auto& toast : {top, center, bottom}) {
    EXPECT_NEAR(toast->frame().midX(), screen.midX(), 0.5);
    EXPECT_GT(toast->frame().width(), 0);
    EXPECT_LE(toast->frame().width(), screen.width());
  }
  // The top, center and bottom toasts stack without overlapping. All are horizontally centred and
  // no wider than the screen, and the bottom one stays above the safe-area inset.
  EXPECT_LT(top->frame().maxY(), center->frame().minY());
  EXPECT_NEAR(center->frame().midY(), screen.midY(), 0.5);
  EXPECT_LT(center->frame().maxY(), bottom->frame().minY());
  EXPECT_LE(bottom->frame().maxY(), screen.maxY() - window_->safeAreaInsets().bottom);
}

TEST_F(H5PUIToastTest, ALongerHideTimeKeepsItLonger) {
  auto toast = H5PUIToast::initWithSuperView(window_, false);
  toast->setLabelText("long");
  toast->setAutoHideTime(3.5);
  toast->showToast();
  // 3 s is within the 3.5 s that was set, and 3.6 s is beyond it.
  advance(3);
  EXPECT_TRUE(toast->isShowing());
  advance(0.6);
  EXPECT_FALSE(toast->isShowing());
}

TEST(H5PUIToastWithoutWindowsTest, NothingShowsWithoutAPlaceToShowIt) {
  ui::registerClasses();
  // No window has been made here, so there is no key window to attach to.
  EXPECT_EQ(H5PUIToast::show("nowhere", H5PUIToast::kAlignBottom), nullptr);
  auto toast = H5PUIToast::initWithSuperView(std::make_shared<ui::View>(), false);
  // Its superview is gone before it shows.
  toast->showToast();
  EXPECT_FALSE(toast->isShowing());
  EXPECT_EQ(toast->rawSuperview(), nullptr);
}

}  // namespace
