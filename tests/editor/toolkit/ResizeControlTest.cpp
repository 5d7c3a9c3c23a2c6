/*
 * Tests the resize handle's pan reporting, its disabled state and its class registration.
 * ResizeScreen puts a 30 by 30 control at (100, 100) in a key window's root view and sets a
 * recorder as its delegate. ui::Driver sends touches to screen points. The recorder keeps the
 * order of the begin, resize and end calls and the translation at each resize.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/toolkit/MZResizeControl.h"
#include "editor/toolkit/Registration.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

// Logs each delegate callback by name and keeps the control's translation whenever a resize is
// reported.
struct ResizeRecorder : mz_resizeConrolDelegate {
  std::vector<std::string> heard;
  std::vector<cg::Point> translations;
  void mz_resizeConrolDidBeginResizing(MZResizeControl&) override { heard.push_back("begin"); }
  void mz_resizeConrolDidResizing(MZResizeControl& control) override {
    heard.push_back("resize");
    translations.push_back(control.translation());
  }
  void mz_resizeConrolDidEndResizing(MZResizeControl&) override { heard.push_back("end"); }
};

struct ResizeScreen {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<MZResizeControl> control =
      std::make_shared<MZResizeControl>(cg::Rect::make(100, 100, 30, 30));
  std::shared_ptr<ResizeRecorder> recorder = std::make_shared<ResizeRecorder>();
  ui::Driver driver;

  ResizeScreen() {
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->addSubview(control);
    control->setDelegate(recorder);
  }
};

TEST(MZResizeControlTest, ReportsTheFingersOffsetInWholePointsRoundedHalfAwayFromZero) {
  ResizeScreen s;
  cg::Point c = ui::Driver::screenCenterOf(*s.control);
  auto ids = s.driver.touchDown({c});
  // The pan begins here; its offset so far, x rounded, becomes the start point.
  s.driver.touchMove({{ids[0], {c.x + 12.4, c.y + 0.25}}});
  EXPECT_EQ(s.control->startPoint().x, 12);
  EXPECT_DOUBLE_EQ(s.control->startPoint().y, 0.25);
  s.driver.touchMove({{ids[0], {c.x + 20.5, c.y - 3.75}}});
  s.driver.touchUp(ids);

  EXPECT_EQ(s.recorder->heard, (std::vector<std::string>{"begin", "resize", "end"}));
  ASSERT_EQ(s.recorder->translations.size(), 1u);
  // The offset from where the finger went down, which already holds the distance moved before
  // the pan began: (20.5, -3.75), so the handle stays under the finger.
  EXPECT_EQ(s.recorder->translations[0].x, 21);
  // −3.75 rounds away from zero to −4, just as 20.5 rounds to 21.
  EXPECT_EQ(s.recorder->translations[0].y, -4);
}

TEST(MZResizeControlTest, ADisabledControlReportsNothing) {
  ResizeScreen s;
  EXPECT_TRUE(s.control->isEnabled());
  // Disabling the control also disables its gesture recognizer, so the drag below never starts a
  // pan.
  s.control->setEnabled(false);
  EXPECT_FALSE(s.control->gestureRecognizer()->isEnabled());
  cg::Point c = ui::Driver::screenCenterOf(*s.control);
  s.driver.drag({c, {c.x + 40, c.y + 40}}, 0.2);
  EXPECT_TRUE(s.recorder->heard.empty());
  EXPECT_EQ(s.control->backgroundColor(), ui::Color::clearColor());
}

TEST(MZResizeControlTest, IsRegisteredAsAView) {
  ui::registerClasses();
  editor_toolkit::registerClasses();
  // Registering a second time does no harm: the lookup below still finds the class.
  editor_toolkit::registerClasses();
  auto* cls = objc::getClass("MZResizeControl");
  ASSERT_NE(cls, nullptr);
  EXPECT_TRUE(cls->isSubclassOfClass(objc::getClass("UIView")));
}

}  // namespace
