#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/uikit/Driver.h"
#include "platform/uikit/View.h"

namespace {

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
  view->layer()->removeAllAnimations();
  EXPECT_TRUE(done.calls.empty()) << "the remover finishes first, as on the device";
  driver.pump();
  EXPECT_EQ(done.calls, std::vector<bool>{false});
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
  driver.advance(10);
  EXPECT_TRUE(repeating.calls.empty());
  view->layer()->removeAllAnimations();
  driver.pump();
  EXPECT_EQ(repeating.calls, std::vector<bool>{false});

  Finished still;
  ui::View::performWithoutAnimation([&] {
    ui::View::animateWithDuration(
        1, [&] { view->setAlpha(1); }, still.completion());
  });
  EXPECT_TRUE(view->layer()->animationKeys().empty());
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
  ui::View::transitionFromView(from, to, 0.4, ui::kViewAnimationOptionTransitionCrossDissolve,
                               done.completion());
  EXPECT_EQ(from->superview(), nullptr);
  EXPECT_EQ(to->superview(), container);
  driver.advance(0.39);
  EXPECT_TRUE(done.calls.empty());
  driver.advance(0.02);
  EXPECT_EQ(done.calls, std::vector<bool>{true});

  Finished flipped;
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
  ui::View::animateWithDuration(
      0.25, 0, 1.0, 0.8, 0,
      [&] {
        view->setCenter({9, 9});
      },
      spring.completion());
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

}  // namespace
