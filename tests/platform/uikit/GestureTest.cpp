/*
 * Exercises gesture recognisers through a Driver that synthesises touches and advances a simulated
 * clock. Each test builds a Screen, a key window whose root view holds a 200 x 200 pad, and
 * attaches recognisers whose actions append "<name> <state number>" to one shared log.
 * Expectations compare that log against the sequence of states the recognisers reported. In these
 * expectations 1 marks the start of a continuous gesture, 2 a change, and 3 its end or a discrete
 * recognition. The tests also cover failure requirements, delegate and view vetoes, controls, and
 * routing addGestureRecognizer: through the objc method table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/objc/Class.h"
#include "platform/objc/Method.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/LongPressGestureRecognizer.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/PinchGestureRecognizer.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/RotationGestureRecognizer.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

using Log = std::vector<std::string>;

// Fixture for one test. The pad's frame is (50,100) with size 200 x 200 in root view coordinates,
// so a screen point such as (10,10) misses it.
struct Screen {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::View> pad = std::make_shared<ui::View>(cg::Rect{{50, 100}, {200, 200}});
  ui::Driver driver;
  // Shared by every recogniser added through add(), and filled in the order their actions fire.
  Log log;

  // The root controller is installed before the window is made key and visible. The pad then goes
  // into the root controller's view, so its screen position follows from that view.
  Screen() {
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->addSubview(pad);
  }
  // Screen coordinates of the pad's centre, used as the start point for drags and multi-finger
  // sequences.
  cg::Point center() const { return ui::Driver::screenCenterOf(*pad); }
  // Records every action of a recogniser as "<name> <state>".
  template <class R>
  std::shared_ptr<R> add(const std::string& name, const std::shared_ptr<ui::View>& on = nullptr) {
    // The action captures this, so the Screen must stay at one address while touches are
    // delivered. Each test keeps it as a local and never copies it.
    auto r = std::make_shared<R>([this, name](ui::GestureRecognizer& g) {
      log.push_back(name + " " + std::to_string(static_cast<int>(g.state())));
    });
    (on ? on : pad)->addGestureRecognizer(r);
    return r;
  }
};

// One tap yields a single recognition. A wandering finger, a tap outside the pad, or a second
// finger each leave the log empty.
TEST(GestureRecognizerTest, TapRecognisesOnLiftAndFailsWhenTheFingerWanders) {
  Screen s;
  auto tap = s.add<ui::TapGestureRecognizer>("tap");
  s.driver.tap(s.pad);
  EXPECT_EQ(s.log, Log{"tap 3"});
  // The state is checked right after tap() returns, so the reset must already have happened by
  // then.
  EXPECT_EQ(tap->state(), ui::GestureRecognizerState::Possible) << "reset for the next tap";
  s.log.clear();
  cg::Point c = s.center();
  // A 30-point slide before lifting is more movement than a tap accepts, so lifting recognises
  // nothing.
  s.driver.drag({c, {c.x + 30, c.y}});
  EXPECT_TRUE(s.log.empty());
  // Taps outside the view do not reach its recognisers.
  s.driver.tapAt({10, 10});
  EXPECT_TRUE(s.log.empty());
  // Two fingers for a one-finger tap fail.
  auto ids = s.driver.touchDown({c, {c.x + 20, c.y}});
  s.driver.touchUp(ids);
  EXPECT_TRUE(s.log.empty());
}

// The single tap is made to wait for the double tap to fail. Its recognition is therefore deferred
// until kMaximumTapInterval passes with no second tap.
TEST(GestureRecognizerTest, SingleTapWaitsForTheDoubleTapToFail) {
  Screen s;
  auto single = s.add<ui::TapGestureRecognizer>("single");
  auto twice = s.add<ui::TapGestureRecognizer>("double");
  twice->setNumberOfTapsRequired(2);
  single->requireGestureRecognizerToFail(twice);

  s.driver.tap(s.pad);
  EXPECT_TRUE(s.log.empty()) << "the double tap may still come";
  // Just past the interval the double tap gives up, which releases the pending single tap.
  s.driver.advance(ui::TapGestureRecognizer::kMaximumTapInterval + 0.01);
  EXPECT_EQ(s.log, Log{"single 3"});

  s.log.clear();
  // tap(pad, 2) sends two taps in quick succession. The 1-second advance lets anything still
  // pending resolve before the log is read.
  s.driver.tap(s.pad, 2);
  s.driver.advance(1);
  EXPECT_EQ(s.log, Log{"double 3"}) << "a recognised double tap fails the single one";

  // Taps too far apart in time are two single taps.
  s.log.clear();
  // Each 0.5-second gap must exceed kMaximumTapInterval for these to count as two separate singles
  // rather than one double.
  s.driver.tap(s.pad);
  s.driver.advance(0.5);
  s.driver.tap(s.pad);
  s.driver.advance(0.5);
  EXPECT_EQ(s.log, (Log{"single 3", "single 3"}));
}

// Pinch and rotation share the pad. Only the pinch has a delegate, and it answers the simultaneity
// question with the flag `allow`. The loop runs the same two-finger motion once per flag value.
TEST(GestureRecognizerTest, RecognisingOneGestureFailsTheOthersUnlessSimultaneous) {
  class Together : public ui::GestureRecognizerDelegate {
   public:
    bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
        ui::GestureRecognizer&, ui::GestureRecognizer&) override {
      return allow;
    }
    bool allow = false;
  };
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "simultaneous" : "exclusive");
    Screen s;
    auto delegate = std::make_shared<Together>();
    delegate->allow = allow;
    auto pinch = s.add<ui::PinchGestureRecognizer>("pinch");
    auto rotation = s.add<ui::RotationGestureRecognizer>("rotation");
    pinch->setDelegate(delegate);
    cg::Point c = s.center();
    // Apart and turning at once.
    auto ids = s.driver.touchDown({{c.x - 20, c.y}, {c.x + 20, c.y}});
    for (int i = 1; i <= 10; ++i) {
      s.driver.advance(0.02);
      // Each step widens the radius by 4 and turns by 0.05 rad. After step 10, r = 60 and a = 0.5,
      // so the fingers are 120 apart (3 times the start) and turned about 28.6 degrees. This is
      // enough to start either gesture.
      double r = 20 + 4 * i;
      double a = 0.05 * i;
      s.driver.touchMove({{ids[0], {c.x - r * std::cos(a), c.y - r * std::sin(a)}},
                          {ids[1], {c.x + r * std::cos(a), c.y + r * std::sin(a)}}});
    }
    s.driver.touchUp(ids);
    // A "1" entry means that recogniser began; later state changes are not needed here.
    bool pinched = std::find(s.log.begin(), s.log.end(), "pinch 1") != s.log.end();
    bool rotated = std::find(s.log.begin(), s.log.end(), "rotation 1") != s.log.end();
    EXPECT_TRUE(pinched || rotated);
    // Together with the line above, the exclusive pass expects exactly one gesture to begin, and
    // the simultaneous pass expects both.
    EXPECT_EQ(pinched && rotated, allow);
  }
}

// The delegate can veto a recogniser from beginning, or keep it from seeing each touch at all. The
// counter records how often the begin question is asked.
TEST(GestureRecognizerTest, DelegateDecidesWhetherToBeginAndWhichTouchesToSee) {
  class Gate : public ui::GestureRecognizerDelegate {
   public:
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer&) override {
      ++asked;
      return begin;
    }
    bool gestureRecognizer(ui::GestureRecognizer&, const ui::Touch&) override { return receive; }
    bool begin = true;
    bool receive = true;
    int asked = 0;
  };
  Screen s;
  auto gate = std::make_shared<Gate>();
  auto tap = s.add<ui::TapGestureRecognizer>("tap");
  tap->setDelegate(gate);
  // With begin refused, the tap is asked exactly once and never reports.
  gate->begin = false;
  s.driver.tap(s.pad);
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(gate->asked, 1);
  gate->begin = true;
  // With touches filtered out, the recogniser never gets far enough to ask whether to begin, so
  // the count stays at 1.
  gate->receive = false;
  s.driver.tap(s.pad);
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(gate->asked, 1) << "a recogniser that saw no touch is not asked";
  gate->receive = true;
  s.driver.tap(s.pad);
  EXPECT_EQ(s.log, Log{"tap 3"});
}

TEST(GestureRecognizerTest, PanReportsTranslationAndVelocityInTheViewsSpace) {
  Screen s;
  std::vector<cg::Point> translations;
  cg::Point velocity;
  // On every action, records the pan's translation and velocity in the pad's own coordinates.
  // velocity keeps only the last value reported.
  auto pan = std::make_shared<ui::PanGestureRecognizer>([&](ui::GestureRecognizer& g) {
    auto& p = static_cast<ui::PanGestureRecognizer&>(g);
    s.log.push_back("pan " + std::to_string(static_cast<int>(p.state())));
    translations.push_back(p.translationInView(s.pad.get()));
    velocity = p.velocityInView(s.pad.get());
  });
  s.pad->addGestureRecognizer(pan);
  // A 2x scale on the pad halves any on-screen distance when it is measured in pad coordinates.
  s.pad->setTransform(cg::AffineTransform::makeScale(2, 2));
  cg::Point c = s.center();
  // 100 points in 0.5 s on screen: 50 points in the scaled view, 100 points per second there.
  s.driver.drag({c, {c.x + 100, c.y}}, 0.5);
  // At least a begin, one change and an end are expected.
  ASSERT_GE(s.log.size(), 3u);
  EXPECT_EQ(s.log.front(), "pan 1");
  EXPECT_EQ(s.log.back(), "pan 3");
  EXPECT_NEAR(translations.back().x, 50, 1e-6);
  EXPECT_NEAR(translations.back().y, 0, 1e-6);
  // A tolerance of one point per second allows for velocity being estimated from sampled moves.
  EXPECT_NEAR(velocity.x, 100, 1);
  // A small wobble is not a pan, and a long press is not a tap.
  s.log.clear();
  // 4 points is below the distance the pan needs before it begins.
  s.driver.drag({c, {c.x + 4, c.y}}, 0.1);
  EXPECT_TRUE(s.log.empty());
}

TEST(GestureRecognizerTest, TheTouchedViewDecidesForItsAncestorsRecognisers) {
  // A view that keeps every recogniser around it from beginning, as a slider does.
  class Strip : public ui::View {
   public:
    using ui::View::View;
    // Overrides the view-level hook. The test expects the touched view to be consulted even for a
    // recogniser attached to its ancestor, the pad. Pointer identity decides, so a null allowed
    // refuses every recogniser.
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override {
      ++asked;
      return &recognizer == allowed;
    }
    ui::GestureRecognizer* allowed = nullptr;
    int asked = 0;
  };
  Screen s;
  // In pad coordinates the strip spans y 0 to 40 across the pad's full width.
  auto strip = std::make_shared<Strip>(cg::Rect{{0, 0}, {200, 40}});
  s.pad->addSubview(strip);
  auto pan = s.add<ui::PanGestureRecognizer>("pan");
  cg::Point on = ui::Driver::screenCenterOf(*strip);
  s.driver.drag({on, {on.x + 100, on.y}}, 0.5);
  // Refused, the pan reports nothing, and the strip is asked once for the whole drag.
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(strip->asked, 1);
  strip->allowed = pan.get();
  s.driver.drag({on, {on.x + 100, on.y}}, 0.5);
  ASSERT_FALSE(s.log.empty());
  EXPECT_EQ(s.log.front(), "pan 1");
  // Outside the strip it is not asked.
  s.log.clear();
  strip->allowed = nullptr;
  cg::Point below{on.x, on.y + 100};
  // The strip's centre sits at pad y = 20, so 100 points lower is pad y = 120. That point is
  // inside the pad but outside the strip. The hit view is then the pad, and asked stays at 2 from
  // the two earlier drags.
  s.driver.drag({below, {below.x + 100, below.y}}, 0.5);
  EXPECT_EQ(s.log.front(), "pan 1");
  EXPECT_EQ(strip->asked, 2);
}

// Both a long press and a tap sit on the pad. The 0.49 and 0.51-second checks bracket the press's
// minimum duration between those two times.
TEST(GestureRecognizerTest, LongPressBeginsAfterTheMinimumDuration) {
  Screen s;
  auto press = s.add<ui::LongPressGestureRecognizer>("press");
  auto tap = s.add<ui::TapGestureRecognizer>("tap");
  cg::Point c = s.center();
  auto ids = s.driver.touchDown({c});
  s.driver.advance(0.49);
  EXPECT_TRUE(s.log.empty());
  s.driver.advance(0.02);
  EXPECT_EQ(s.log, Log{"press 1"});
  // A 3-point move stays within what the press tolerates and reports a change (2). Lifting then
  // ends the press (3).
  s.driver.touchMove({{ids[0], {c.x + 3, c.y}}});
  s.driver.touchUp(ids);
  EXPECT_EQ(s.log, (Log{"press 1", "press 2", "press 3"})) << "the tap failed when it began";
  s.log.clear();
  // A quick tap lifts before the press's minimum duration, so only the tap recognises.
  s.driver.tap(s.pad);
  EXPECT_EQ(s.log, Log{"tap 3"}) << "too short for the press";
}

TEST(GestureRecognizerTest, PinchAndRotationMeasureTheTwoFingers) {
  Screen s;
  double scale = 0;
  double rotation = 0;
  // scale() and rotation() are read on every action, so each variable keeps the value from the
  // last report.
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>([&](ui::GestureRecognizer& g) {
    scale = static_cast<ui::PinchGestureRecognizer&>(g).scale();
  });
  auto rotate = std::make_shared<ui::RotationGestureRecognizer>([&](ui::GestureRecognizer& g) {
    rotation = static_cast<ui::RotationGestureRecognizer&>(g).rotation();
  });
  s.pad->addGestureRecognizer(pinch);
  s.driver.pinch(s.center(), 40, 120);
  // The fingers go from 40 to 120 points apart, so scale = 120 / 40 = 3.
  EXPECT_NEAR(scale, 3, 1e-9);
  // Only one of the two recognisers is attached at a time. Otherwise the exclusive rule tested
  // above could keep one from beginning during the other's gesture.
  s.pad->removeGestureRecognizer(pinch);
  s.pad->addGestureRecognizer(rotate);
  s.driver.rotate(s.center(), 40, std::numbers::pi / 3);
  EXPECT_NEAR(rotation, std::numbers::pi / 3, 1e-9);
}

TEST(GestureRecognizerTest, ControlsKeepTheirTapsAndCancelledTouchesReachNoAction) {
  Screen s;
  auto tap = s.add<ui::TapGestureRecognizer>("tap");
  auto button = ui::Button::buttonWithType(ui::ButtonType::System);
  button->setTitle("Go", ui::kControlStateNormal);
  // In pad coordinates the button covers x 10 to 90 and y 10 to 50.
  button->setFrame({{10, 10}, {80, 40}});
  s.pad->addSubview(button);
  button->addTarget([&](ui::Control&) { s.log.push_back("button"); },
                    ui::kControlEventTouchUpInside);
  // The Driver finds the button by its title, and returns false if nothing matches.
  ASSERT_TRUE(s.driver.tap("Go"));
  EXPECT_EQ(s.log, Log{"button"}) << "the tap recogniser of the view behind stays out";
  s.log.clear();
  // Disabled, the button no longer keeps the touch, and the pad's tap recognises it.
  button->setEnabled(false);
  s.driver.tap(button);
  EXPECT_EQ(s.log, Log{"tap 3"}) << "a disabled control lets the touch through";
  s.log.clear();
  button->setEnabled(true);
  // A pan that takes the touch cancels the button's tracking: no action.
  auto pan = s.add<ui::PanGestureRecognizer>("pan");
  cg::Point c = ui::Driver::screenCenterOf(*button);
  // Moving 40 points down is enough for the pan to begin. The test then expects no button action
  // and no highlight left behind.
  s.driver.drag({c, {c.x + 5, c.y + 40}});
  EXPECT_EQ(s.log.front(), "pan 1");
  EXPECT_EQ(std::count(s.log.begin(), s.log.end(), "button"), 0);
  EXPECT_FALSE(button->isHighlighted());
}

TEST(GestureRecognizerTest, AddingRecognisersGoesThroughTheExchangeableMethod) {
  // Registers the ui classes in the objc registry so getClass can find "UIView".
  ui::registerClasses();
  int seen = 0;
  objc::Class* view = objc::getClass("UIView");
  ASSERT_NE(view, nullptr);
  // What the photo editor does for every view of the process.
  view->addMethod(objc::sel("mz_addGestureRecognizer:"), "v@:@", [&seen](void*, void* const* args) {
    ++seen;
    // The exchanged name now runs the original. (Looked up on UIView: a C++
    // subclass that is not registered reads as the root class.)
    objc::Selector cmd = objc::sel("mz_addGestureRecognizer:");
    // Rebuilds the argument array with the mz_ selector in the selector slot, so the forwarded
    // call carries the name it is invoked under.
    void* forward[] = {args[0], &cmd, args[2]};
    // Scratch space for invoke's return slot, even though the method returns void.
    alignas(16) unsigned char ret[16];
    objc::getClass("UIView")->instanceMethod(cmd)->invoke(ret, forward);
  });
  // exchangeImplementations reports success as a bool. Both methods must exist on UIView for the
  // exchange to happen.
  ASSERT_TRUE(objc::Method::exchangeImplementations(
      *view->instanceMethod(objc::sel("addGestureRecognizer:")),
      *view->instanceMethod(objc::sel("mz_addGestureRecognizer:"))));
  Screen s;
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  button->addGestureRecognizer(tap);
  s.pad->addGestureRecognizer(std::make_shared<ui::PanGestureRecognizer>());
  // One call came from a C++ subclass (Button) and one from a plain View. Both are counted because
  // both go through the exchanged objc method.
  EXPECT_EQ(seen, 2) << "subclasses and plain views alike";
  // Views commonly add recognisers while they are being made, before anything owns them.
  class SelfTapping : public ui::View {
   public:
    SelfTapping() { addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>()); }
  };
  auto made = std::make_shared<SelfTapping>();
  EXPECT_EQ(seen, 3);
  // Forwarding must attach each recogniser exactly once and to the view it was called on. These
  // lines check that nothing is lost or duplicated.
  EXPECT_EQ(made->gestureRecognizers().size(), 1u);
  EXPECT_EQ(tap->view(), button);
  EXPECT_EQ(s.pad->gestureRecognizers().size(), 1u);
}

}  // namespace
