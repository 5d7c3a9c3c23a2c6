/*
 * Checks view and layer animation against a clock owned by a Driver. Model values change at once,
 * while the presentation layer and rendered pixels follow the animation over time. Completions
 * report true once the clock passes delay plus duration, or false when their animations are
 * removed. Finished collects completion flags in order, alphaOf renders a layer into a one-pixel
 * bitmap, and shownCenter and shownDegrees read the presentation layer. Each test makes its own
 * Driver, advances or pumps it, and compares what the screen shows at chosen instants with worked
 * values for curves, springs, nested, stacked and from-current-state blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "platform/graphics/Context.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace {

// Records the finished flag of every completion call, in call order. The returned callback holds a
// pointer to this object, so the object must outlive any completion still pending.
struct Finished {
  std::vector<bool> calls;
  ui::View::Completion completion() {
    return [this](bool finished) { calls.push_back(finished); };
  }
};

TEST(ViewAnimationTest, ModelValuesChangeAtOnceAndTheCompletionWaitsForTheClock) {
  ui::Driver driver;
  auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  Finished done;
  // Arguments are duration 0.5, delay 0.25 and no options; the block's changes reach the model
  // before the call returns.
  ui::View::animateWithDuration(
      0.5, 0.25, 0,
      [&] {
        view->setFrame({{100, 0}, {20, 20}});
        view->setAlpha(0.5);
      },
      done.completion());
  EXPECT_EQ(view->frame(), (cg::Rect{{100, 0}, {20, 20}}));
  EXPECT_EQ(view->alpha(), 0.5);
  EXPECT_FALSE(view->layer()->animationKeys().empty());
  // Delay 0.25 plus duration 0.5 ends at 0.75 s: 0.7 is short of it, and the next 0.06 reaches
  // 0.76.
  driver.advance(0.7);
  EXPECT_TRUE(done.calls.empty()) << "delay plus duration is 0.75 s";
  driver.advance(0.06);
  EXPECT_EQ(done.calls, std::vector<bool>{true});
  EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST(ViewAnimationTest, RemovingTheAnimationsCompletesThemUnfinished) {
  ui::Driver driver;
  auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  Finished done;
  ui::View::animateWithDuration(
      1,
      [&] {
        view->setCenter({50, 50});
      },
      done.completion());
  // Removing the animations does not call the completion inside the remove; it arrives with false
  // on the driver's next pump.
  view->layer()->removeAllAnimations();
  EXPECT_TRUE(done.calls.empty()) << "the remover finishes first, as on the device";
  driver.pump();
  EXPECT_EQ(done.calls, std::vector<bool>{false});
  // Running past the original 1 s end brings no second call, and the model centre keeps the new
  // value.
  driver.advance(2);
  EXPECT_EQ(done.calls.size(), 1u) << "a completion runs once";
  EXPECT_EQ(view->center(), (cg::Point{50, 50}));
}

TEST(ViewAnimationTest, ABlockWithoutAnimatedChangesCompletesOnTheNextTurn) {
  ui::Driver driver;
  auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  struct Case {
    const char* name;
    double duration;
    std::function<void()> changes;
  };
  // Each case has nothing to animate, either because nothing animatable changes or because the
  // duration is zero. The completion still runs, with true, but only on the next pump rather than
  // inside the call.
  const Case cases[] = {
      {"nothing changes", 2, [] {}},
      {"only a property that does not animate", 2, [&] { view->setTag(4); }},
      {"zero duration", 0, [&] { view->setAlpha(0.3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Finished done;
    ui::View::animateWithDuration(c.duration, c.changes, done.completion());
    EXPECT_TRUE(done.calls.empty());
    driver.pump();
    EXPECT_EQ(done.calls, std::vector<bool>{true});
  }
}

TEST(ViewAnimationTest, NestedBlocksTakeTheOuterDurationUnlessTheyOverrideIt) {
  ui::Driver driver;
  auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  Finished outer;
  Finished inherited;
  Finished overriding;
  // The outer block lasts 1 s. The inner block without the override option takes that 1 s in place
  // of its own 0.1, so it is still running at 0.2 and ends with the outer one by 1.05. The
  // overriding block keeps 0.1 and is done by 0.2.
  ui::View::animateWithDuration(
      1,
      [&] {
        view->setAlpha(0.5);
        ui::View::animateWithDuration(
            0.1,
            [&] {
              view->setCenter({1, 1});
            },
            inherited.completion());
        ui::View::animateWithDuration(
            0.1, 0, ui::kViewAnimationOptionOverrideInheritedDuration,
            [&] {
              view->setCenter({2, 2});
            },
            overriding.completion());
      },
      outer.completion());
  driver.advance(0.2);
  EXPECT_TRUE(inherited.calls.empty());
  EXPECT_EQ(overriding.calls, std::vector<bool>{true});
  driver.advance(0.85);
  EXPECT_EQ(inherited.calls, std::vector<bool>{true});
  EXPECT_EQ(outer.calls, std::vector<bool>{true});
}

TEST(ViewAnimationTest, RepeatingAnimationsRunUntilRemovedAndNothingAnimatesWhenDisabled) {
  ui::Driver driver;
  auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  Finished repeating;
  ui::View::animateWithDuration(
      0.2, 0, ui::kViewAnimationOptionRepeat, [&] { view->setAlpha(0); }, repeating.completion());
  // With the repeat option the animation never completes on its own, even after 10 s, that is 50
  // periods of 0.2 s; only removal ends it, with false.
  driver.advance(10);
  EXPECT_TRUE(repeating.calls.empty());
  view->layer()->removeAllAnimations();
  driver.pump();
  EXPECT_EQ(repeating.calls, std::vector<bool>{false});

  Finished still;
  // Inside performWithoutAnimation the change is applied with no animation key, yet the completion
  // is still kept and runs.
  ui::View::performWithoutAnimation([&] {
    ui::View::animateWithDuration(
        1, [&] { view->setAlpha(1); }, still.completion());
  });
  EXPECT_TRUE(view->layer()->animationKeys().empty());
  // Turning animations off globally has the same effect; they are turned back on right after, so
  // later blocks animate again. Both completions run with true on one pump.
  ui::View::setAnimationsEnabled(false);
  ui::View::animateWithDuration(
      1, [&] { view->setAlpha(0.2); }, still.completion());
  ui::View::setAnimationsEnabled(true);
  EXPECT_TRUE(view->layer()->animationKeys().empty());
  driver.pump();
  EXPECT_EQ(still.calls, (std::vector<bool>{true, true}));
}

TEST(ViewAnimationTest, TransitionsReplaceViewsAtOnceAndCompleteAfterTheDuration) {
  ui::Driver driver;
  auto container = std::make_shared<ui::View>(cg::Rect{{0, 0}, {100, 100}});
  auto from = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  auto to = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  container->addSubview(from);
  Finished done;
  // The subviews swap at the call; only the completion waits for the 0.4 s, missed at 0.39 and
  // reached at 0.41.
  ui::View::transitionFromView(from, to, 0.4, ui::kViewAnimationOptionTransitionCrossDissolve,
                               done.completion());
  EXPECT_EQ(from->superview(), nullptr);
  EXPECT_EQ(to->superview(), container);
  driver.advance(0.39);
  EXPECT_TRUE(done.calls.empty());
  driver.advance(0.02);
  EXPECT_EQ(done.calls, std::vector<bool>{true});

  Finished flipped;
  // The block runs at once, so the new alpha is visible straight away; the completion arrives
  // after the 0.3 s duration.
  ui::View::transitionWithView(
      container, 0.3, ui::kViewAnimationOptionTransitionFlipFromLeft,
      [&] { container->setAlpha(0.5); }, flipped.completion());
  EXPECT_EQ(container->alpha(), 0.5);
  driver.advance(0.31);
  EXPECT_EQ(flipped.calls, std::vector<bool>{true});
}

TEST(ViewAnimationTest, SpringAndBeginCommitFormsKeepTheirDuration) {
  ui::Driver driver;
  auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  Finished spring;
  // Spring form: duration 0.25, delay 0, damping 1.0, initial velocity 0.8, no options.
  ui::View::animateWithDuration(
      0.25, 0, 1.0, 0.8, 0,
      [&] {
        view->setCenter({9, 9});
      },
      spring.completion());
  // The begin/commit form with 0.6 s: at 0.26 the spring has ended and only this animation's key
  // remains, and by 0.66 it is gone too.
  ui::View::beginAnimations();
  ui::View::setAnimationDuration(0.6);
  view->setAlpha(0.1);
  ui::View::commitAnimations();
  EXPECT_EQ(view->alpha(), 0.1);
  driver.advance(0.26);
  EXPECT_EQ(spring.calls, std::vector<bool>{true});
  EXPECT_EQ(view->layer()->animationKeys().size(), 1u);
  driver.advance(0.4);
  EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST(ViewAnimationTest, RemovingAViewEndsItsAnimationsAndThoseBelowItUnfinished) {
  ui::Driver driver;
  auto parent = std::make_shared<ui::View>(cg::Rect{{0, 0}, {100, 100}});
  auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  auto child = std::make_shared<ui::View>(cg::Rect{{0, 0}, {5, 5}});
  auto other = std::make_shared<ui::View>(cg::Rect{{0, 0}, {5, 5}});
  parent->addSubview(view);
  parent->addSubview(other);
  view->addSubview(child);
  Finished spring, below, sibling;
  ui::View::animateWithDuration(
      0.65, 0, 0.58, 0, 0,
      [&] {
        view->setTransform({});
        view->setAlpha(0.5);
      },
      spring.completion());
  ui::View::animateWithDuration(
      0.65,
      [&] {
        child->setCenter({1, 1});
      },
      below.completion());
  ui::View::animateWithDuration(
      0.65,
      [&] {
        other->setCenter({1, 1});
      },
      sibling.completion());
  // At 0.3 s of 0.65 all three are running. Removing view strips its own and child's animations at
  // once, and their completions arrive with false on the next pump. Meanwhile other, still in
  // parent, finishes with true once the clock passes 0.65 (0.3 + 0.4 = 0.7).
  driver.advance(0.3);
  view->removeFromSuperview();
  EXPECT_TRUE(view->layer()->animationKeys().empty());
  EXPECT_TRUE(child->layer()->animationKeys().empty());
  driver.pump();
  EXPECT_EQ(spring.calls, std::vector<bool>{false});
  EXPECT_EQ(below.calls, std::vector<bool>{false});
  EXPECT_TRUE(sibling.calls.empty());
  driver.advance(0.4);
  EXPECT_EQ(sibling.calls, std::vector<bool>{true}) << "views left in place run on";
  // The removed view's completion is not called a second time when its original end passes.
  EXPECT_EQ(spring.calls.size(), 1u);
}

// The alpha of `layer` drawn at one pixel, 0 to 255.
int alphaOf(ca::Layer& layer, double x, double y) {
  auto pixel = cg::Context::createBitmap(1, 1);
  // Shifts drawing so that layer point (x, y) lands on the bitmap's only pixel.
  pixel->translateCTM(-x, -y);
  layer.renderInContext(pixel);
  // Byte 3 of that pixel is read as its alpha.
  return pixel->data()[3];
}

TEST(ViewAnimationTest, FromToAnimationsShowTheirValueWhileRunningAndTheModelAfter) {
  ui::Driver driver;
  auto layer = ca::ShapeLayer::layer();
  layer->setFrame({{0, 0}, {100, 100}});
  cg::Path small, large, other;
  small.addRect({{0, 0}, {10, 10}});
  large.addRect({{0, 0}, {100, 100}});
  other.addEllipseInRect({{0, 0}, {100, 100}});
  layer->setPath(large);

  // Animates the path from the 10-point square to the 100-point one over 1 s. With removal on
  // completion turned off, it stays attached after it ends.
  auto grow = ca::BasicAnimation::animationWithKeyPath("path");
  grow->setFromValue(small);
  grow->setToValue(large);
  grow->setDuration(1);
  grow->setRemovedOnCompletion(false);
  std::vector<bool> stops;
  grow->setDidStop([&](bool finished) { stops.push_back(finished); });
  layer->addAnimation(grow, "grow");
  // At the start the small square is drawn, so (40, 40) is empty even though the model path covers
  // it.
  EXPECT_EQ(alphaOf(*layer, 40, 40), 0) << "starts at the small square";
  driver.advance(0.5);
  // At 0.5 s the square spans 10 + (100 − 10) × 0.5 = 55 points, covering (40, 40) but not (70,
  // 70).
  EXPECT_EQ(alphaOf(*layer, 40, 40), 255) << "halfway it spans 55 points";
  EXPECT_EQ(alphaOf(*layer, 70, 70), 0);
  driver.advance(0.6);
  // At 1.1 s the animation has stopped once and reported finished.
  EXPECT_EQ(stops, std::vector<bool>{true});
  EXPECT_EQ(layer->animationForKey("grow"), grow) << "kept after it completed";
  EXPECT_EQ(alphaOf(*layer, 90, 90), 255) << "and the model path shows again";

  // Opacity from 0 to 1 over 0.25 s: at 0.125 s it is 0.5, about 128 of 255. Removing it early
  // shows the model opacity, 255, at once.
  auto fade = ca::BasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(0.0);
  fade->setToValue(1.0);
  fade->setDuration(0.25);
  layer->addAnimation(fade, "fade");
  EXPECT_EQ(alphaOf(*layer, 5, 5), 0);
  driver.advance(0.125);
  EXPECT_NEAR(alphaOf(*layer, 5, 5), 128, 2);
  layer->removeAnimationForKey("fade");
  EXPECT_EQ(alphaOf(*layer, 5, 5), 255) << "removed early: the model again";

  // Unlike paths jump to the end value; a missing end stands for the model value.
  EXPECT_EQ(std::get<cg::Path>(ca::interpolate(small, other, 0.5)), other);
  // Only a from value of 0.5 is set, so the end is the model opacity of 1. Halfway gives 0.5 + (1
  // − 0.5) × 0.5 = 0.75.
  auto half = ca::BasicAnimation::animationWithKeyPath("opacity");
  half->setFromValue(0.5);
  half->setDuration(1);
  layer->setOpacity(1);
  layer->addAnimation(half, "half");
  driver.advance(0.5);
  EXPECT_DOUBLE_EQ(layer->presentationOpacity(), 0.75);
}

}  // namespace

namespace {

// Where the screen shows the view's centre now.
cg::Point shownCenter(const ui::View& view) {
  return view.layer()->presentationLayer()->position();
}

// The turn the screen shows, in degrees.
double shownDegrees(const ui::View& view) {
  cg::AffineTransform t = view.layer()->presentationLayer()->affineTransform();
  // atan2(b, a) of the presentation transform is its rotation angle in radians, turned here into
  // degrees; a rotation of −π/2 reads as −90.
  return std::atan2(t.b, t.a) * 180 / 3.14159265358979323846;
}

}  // namespace

TEST(ViewAnimationTest, TheCurveShapesWhatTheScreenShowsMidAnimation) {
  struct Case {
    const char* name;
    ui::ViewAnimationOptions options;
    double atQuarter, atHalf;
  };
  // Worked values for a 1 s move of the centre's x from 0 to 100. Linear gives 25 and 50. Ease in
  // and out is symmetric, so it is at 50 halfway. Ease out at the half mirrors ease in: 68.464 =
  // 100 − 31.536.
  const Case cases[] = {
      {"ease in and out (the default)", 0, 12.916, 50},
      {"ease in", ui::kViewAnimationOptionCurveEaseIn, 9.346, 31.536},
      {"ease out", ui::kViewAnimationOptionCurveEaseOut, 37.814, 68.464},
      {"linear", ui::kViewAnimationOptionCurveLinear, 25, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Driver driver;
    // A 10-by-10 frame at (−5, −5) puts the centre at the origin, so the shown x starts at 0.
    auto view = std::make_shared<ui::View>(cg::Rect{{-5, -5}, {10, 10}});
    Finished done;
    ui::View::animateWithDuration(
        1, 0, c.options,
        [&] {
          view->setCenter({100, 0});
        },
        done.completion());
    EXPECT_EQ(view->center(), (cg::Point{100, 0})) << "the model changes at once";
    EXPECT_NEAR(shownCenter(*view).x, 0, 1e-9);
    driver.advance(0.25);
    EXPECT_NEAR(shownCenter(*view).x, c.atQuarter, 1e-3);
    driver.advance(0.25);
    EXPECT_NEAR(shownCenter(*view).x, c.atHalf, 1e-3);
    // 0.5 + 0.51 = 1.01 s passes the end, so the screen shows the model value and the completion
    // has run with true.
    driver.advance(0.51);
    EXPECT_EQ(shownCenter(*view), (cg::Point{100, 0}));
    EXPECT_EQ(done.calls, std::vector<bool>{true});
  }
}

TEST(ViewAnimationTest, ASpringSettlesByItsEndAndSwingsPastItOnlyWhenUnderdamped) {
  struct Case {
    double damping, velocity;
    bool overshoots;
  };
  // Damping 1.0 with a small initial velocity must neither swing past −90 nor turn back at any
  // step. Damping 0.3 from rest must go beyond −90.5 at some step.
  for (const Case& c : {Case{1.0, static_cast<double>(0.8f), false}, Case{0.3, 0, true}}) {
    SCOPED_TRACE(c.damping);
    ui::Driver driver;
    auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {40, 20}});
    Finished done;
    ui::View::animateWithDuration(
        0.25, 0, c.damping, c.velocity, ui::kViewAnimationOptionBeginFromCurrentState,
        [&] { view->setTransform(cg::AffineTransform::makeRotation(-3.14159265358979323846 / 2)); },
        done.completion());
    double previous = 0, furthest = 0;
    bool monotonic = true;
    // Nine steps of 0.025 s cover 0.225 s of the 0.25 s duration. furthest keeps the most negative
    // angle seen, and monotonic records whether every step turned at least as far as the one
    // before.
    for (int step = 1; step < 10; ++step) {
      driver.advance(0.025);
      double shown = shownDegrees(*view);
      monotonic = monotonic && shown <= previous + 1e-9;
      furthest = std::min(furthest, shown);
      previous = shown;
      if (step == 5) {
        EXPECT_LT(shown, -60) << "a spring covers most of the way early";
      }
    }
    EXPECT_EQ(furthest < -90.5, c.overshoots);
    if (!c.overshoots) {
      EXPECT_TRUE(monotonic);
    }
    EXPECT_TRUE(done.calls.empty());
    // 0.225 + 0.03 = 0.255 passes the 0.25 s end.
    driver.advance(0.03);
    EXPECT_EQ(done.calls, std::vector<bool>{true});
    EXPECT_NEAR(shownDegrees(*view), -90, 1e-9);
  }
}

TEST(ViewAnimationTest, OverlappingBlocksJoinWithoutAJumpAndOnlyAFreshStartEndsTheEarlierOne) {
  struct Case {
    const char* name;
    ui::ViewAnimationOptions options;
    double shownAQuarterIn, shownAfterTheFirstEnds;
    std::vector<bool> firstFinished;
  };
  const auto linear = ui::kViewAnimationOptionCurveLinear;
  const Case cases[] = {
      // The second block stacks on the first, which runs to its end.
      {"stacked", linear, 50, 49, {true}},
      // The second block starts where the screen is and takes the property over.
      {"from the current state",
       linear | ui::kViewAnimationOptionBeginFromCurrentState,
       37.5,
       24.5,
       {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Driver driver;
    auto view = std::make_shared<ui::View>(cg::Rect{{-5, -5}, {10, 10}});
    Finished first, second;
    ui::View::animateWithDuration(
        1, 0, linear,
        [&] {
          view->setCenter({100, 0});
        },
        first.completion());
    driver.advance(0.5);
    ASSERT_NEAR(shownCenter(*view).x, 50, 1e-9);
    // Stacked: shown = model 0 + (0 − 100)(1 − p1) + (100 − 0)(1 − p2), with p1 and p2 each
    // block's progress. At the start p1 = 0.5 and p2 = 0 give 50; a quarter in, −25 + 75 = 50;
    // after the first ends, p2 = 0.51 gives 49. From the current state the second block runs alone
    // from 50 to 0, giving 37.5 and 24.5, and the first completes with false.
    ui::View::animateWithDuration(
        1, 0, c.options,
        [&] {
          view->setCenter({0, 0});
        },
        second.completion());
    EXPECT_NEAR(shownCenter(*view).x, 50, 1e-9) << "no jump where the second block starts";
    driver.advance(0.25);
    EXPECT_NEAR(shownCenter(*view).x, c.shownAQuarterIn, 1e-9);
    driver.advance(0.26);
    EXPECT_EQ(first.calls, c.firstFinished);
    EXPECT_NEAR(shownCenter(*view).x, c.shownAfterTheFirstEnds, 1e-6);
    driver.advance(0.5);
    EXPECT_EQ(second.calls, std::vector<bool>{true});
    EXPECT_EQ(shownCenter(*view), (cg::Point{0, 0}));
  }
}

TEST(ViewAnimationTest, ChangingAPropertyTwiceInOneBlockStillFinishesTheBlock) {
  ui::Driver driver;
  auto view = std::make_shared<ui::View>(cg::Rect{{0, 0}, {10, 10}});
  Finished done;
  ui::View::animateWithDuration(
      0.25, 0, ui::kViewAnimationOptionBeginFromCurrentState | ui::kViewAnimationOptionCurveLinear,
      [&] {
        // Only the last frame set in the block counts, animated from the original width of 10. At
        // 0.125 of a linear 0.25 s that gives 10 + (20 − 10) × 0.5 = 15.
        view->setFrame({{0, 0}, {40, 40}});
        view->setFrame({{0, 0}, {20, 20}});
      },
      done.completion());
  driver.advance(0.125);
  EXPECT_NEAR(view->layer()->presentationLayer()->bounds().width(), 15, 1e-9);
  driver.advance(0.2);
  EXPECT_EQ(done.calls, std::vector<bool>{true});
}
