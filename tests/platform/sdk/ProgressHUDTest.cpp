/*
 * Shows and hides ProgressHUD over the key window. Showing adds a window-sized overlay in front of
 * every other view, with an animating indicator, no label and a centred bezel. Hiding without
 * animation removes it at once, while an animated hide keeps it in place until kFadeSeconds have
 * passed on the driver's clock.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/sdk/ProgressHUD.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

TEST(ProgressHUDTest, ShowsASpinnerWithoutTextOverTheKeyWindowAndHidesAtOnce) {
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(std::make_shared<ui::ViewController>());
  window->makeKeyAndVisible();
  auto key = ui::Application::sharedApplication()->keyWindow();
  ASSERT_EQ(key, window);
  // Advances UI time for the fades and finds views by their type.
  ui::Driver driver;

  auto hud = sdk::ProgressHUD::showHUDAddedTo(key, true);
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->superview(), key);
  EXPECT_EQ(key->subviews().back(), hud) << "in front of everything";
  EXPECT_EQ(hud->frame(), key->bounds());
  EXPECT_TRUE(hud->indicator()->isAnimating());
  // After one fade period the HUD that was shown with animation is fully opaque.
  driver.advance(sdk::ProgressHUD::kFadeSeconds);
  EXPECT_EQ(hud->alpha(), 1);
  EXPECT_EQ(driver.findAll<ui::ActivityIndicatorView>().size(), 1u);
  EXPECT_TRUE(driver.findAll<ui::Label>().empty()) << "no text";
  key->layoutIfNeeded();
  cg::Rect box = hud->bezelView()->frame();
  EXPECT_EQ(box.midX(), key->bounds().midX());
  EXPECT_EQ(box.midY(), key->bounds().midY());

  EXPECT_EQ(sdk::ProgressHUD::HUDForView(key), hud);
  EXPECT_TRUE(sdk::ProgressHUD::hideHUDForView(key, false));
  EXPECT_EQ(hud->superview(), nullptr) << "hidden without animation it leaves at once";
  EXPECT_FALSE(hud->indicator()->isAnimating());
  // Returns false once no HUD is left on the view.
  EXPECT_FALSE(sdk::ProgressHUD::hideHUDForView(key, false));

  auto second = sdk::ProgressHUD::showHUDAddedTo(key, false);
  second->hideAnimated(true);
  EXPECT_EQ(second->superview(), key) << "a fading HUD stays until the fade ends";
  // Goes just past the fade so the removal has taken place.
  driver.advance(sdk::ProgressHUD::kFadeSeconds + 0.01);
  EXPECT_EQ(second->superview(), nullptr);
}

}  // namespace
