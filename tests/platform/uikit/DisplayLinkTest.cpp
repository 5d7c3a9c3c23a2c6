/*
 * Checks a display link that calls an Animator's tick with itself on each frame while the main run
 * loop drives it. A Driver or MainLoopDriver moves the clock, and the recorded timestamps show how
 * many frames ran and at what spacing. The tests cover pausing, a lower frame rate, invalidation,
 * settling while a link still runs, and a target that goes away.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/DisplayLink.h"
#include "platform/uikit/Driver.h"

namespace {

class Animator {
 public:
  // Records each frame's timestamp so the gaps between calls can be checked.
  void tick(ca::DisplayLink& link) { times.push_back(link.timestamp()); }
  std::vector<double> times;
};

TEST(DisplayLinkTest, CallsItsTargetSixtyTimesASecondWhileRunning) {
  auto animator = std::make_shared<Animator>();
  auto link = ca::DisplayLink::displayLinkWithTarget(animator, &Animator::tick);
  ui::Driver driver;
  driver.advance(0.5);
  EXPECT_TRUE(animator->times.empty()) << "nothing before it joins the run loop";
  link->addToRunLoop();
  driver.advance(1.0);
  // One second at the default rate gives 60 frames.
  ASSERT_EQ(animator->times.size(), 60u);
  EXPECT_NEAR(animator->times[1] - animator->times[0], 1.0 / 60, 1e-6);
  EXPECT_NEAR(link->duration(), 1.0 / 60, 1e-12);
  // The target timestamp lies one frame after the current one.
  EXPECT_NEAR(link->targetTimestamp() - link->timestamp(), 1.0 / 60, 1e-12);

  link->setPaused(true);
  driver.advance(1.0);
  EXPECT_EQ(animator->times.size(), 60u);
  link->setPaused(false);
  link->setPreferredFramesPerSecond(30);
  driver.advance(1.0);
  // At 30 frames a second, one more second adds 30, from 60 to 90.
  EXPECT_EQ(animator->times.size(), 90u);

  link->invalidate();
  driver.advance(1.0);
  EXPECT_EQ(animator->times.size(), 90u);
  EXPECT_FALSE(link->isValid());
}

TEST(DisplayLinkTest, ARunningLinkDoesNotKeepTheMainLoopFromSettling) {
  auto animator = std::make_shared<Animator>();
  auto link = ca::DisplayLink::displayLinkWithTarget(animator, &Animator::tick);
  link->addToRunLoop();
  // What a page script's {"wait": "idle"} does: settle without moving the clock.
  EXPECT_TRUE(dispatch::MainLoopDriver::advanceClock(base::Clock::Duration::zero(),
                                                     std::chrono::seconds(5)));
  EXPECT_TRUE(animator->times.empty()) << "no frame is due while time stands still";
  EXPECT_TRUE(dispatch::MainLoopDriver::advanceClock(std::chrono::milliseconds(100),
                                                     std::chrono::seconds(5)));
  // 100 milliseconds at 60 frames a second is 6 frames.
  EXPECT_EQ(animator->times.size(), 6u);
  EXPECT_TRUE(dispatch::MainLoopDriver::advanceClock(base::Clock::Duration::zero(),
                                                     std::chrono::seconds(5)));
  EXPECT_EQ(animator->times.size(), 6u);
  link->invalidate();
}

TEST(DisplayLinkTest, HoldsItsTargetWeaklyAndLeavesTheRunLoopWhenTheTargetGoes) {
  auto animator = std::make_shared<Animator>();
  std::weak_ptr<Animator> watched = animator;
  std::weak_ptr<ca::DisplayLink> weakLink;
  {
    auto link = ca::DisplayLink::displayLinkWithTarget(animator, &Animator::tick);
    link->addToRunLoop();
    weakLink = link;
  }
  ui::Driver driver;
  driver.advance(0.1);
  EXPECT_FALSE(weakLink.expired()) << "the run loop holds a running display link";
  // 0.1 seconds at 60 frames a second gives 6 ticks.
  EXPECT_EQ(animator->times.size(), 6u);
  animator.reset();
  EXPECT_TRUE(watched.expired()) << "the display link does not keep its target";
  driver.advance(0.1);
  // The first frame after the target is released invalidates the link, and the run loop lets it
  // go.
  EXPECT_TRUE(weakLink.expired()) << "with the target gone it invalidated itself";
}

TEST(DisplayLinkTest, ARunningDisplayLinkDoesNotKeepAWaitForIdleFromReturning) {
  auto animator = std::make_shared<Animator>();
  auto link = ca::DisplayLink::displayLinkWithTarget(animator, &Animator::tick);
  link->addToRunLoop();
  // What a page script's {"wait": "idle"} does: settle without letting time pass.
  EXPECT_TRUE(dispatch::MainLoopDriver::advanceClock(base::Clock::Duration::zero()));
  // Switches to the real clock, where a two-second limit would run out if the running link counted
  // as pending work.
  base::Clock::useReal();
  EXPECT_TRUE(dispatch::MainLoopDriver::advanceClock(base::Clock::Duration::zero(),
                                                     std::chrono::milliseconds(2000)));
  link->invalidate();
}

}  // namespace
