/*
 * Checks dispatch::Timer on the test clock. A repeating timer fires every interval until it is
 * cancelled or destroyed, even when cancelled from its own task. Fires missed by a large clock
 * jump run as one tick, and the timer then keeps its original schedule. A one-shot timer built
 * with false fires once and becomes invalid.
 */
#include "platform/dispatch/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

using namespace std::chrono_literals;
using base::Clock;
using dispatch::MainQueue;
using dispatch::Timer;
using omvi::testing::EventLog;

TEST(TimerTest, RepeatingTimerFiresEveryIntervalUntilCancelled) {
  EventLog log;
  Timer timer(MainQueue::shared(), 1s, [&] { log.add("tick"); });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return log.size() == 3; }, 10s));
  // A 1s interval from a start at 0s gives fires at 1s, 2s and 3s.
  EXPECT_EQ(log.times(), (std::vector<Clock::Duration>{1s, 2s, 3s}));

  timer.cancel();
  EXPECT_FALSE(timer.isValid());
  // Nothing is left to step to: the pump ends at once without moving the clock.
  EXPECT_FALSE(dispatch::MainLoopDriver::pumpUntil([] { return false; }, 100s));
  EXPECT_EQ(Clock::now(), 3s);
  EXPECT_EQ(log.size(), 3u);
}

TEST(TimerTest, TimerStopsWhenDestroyedOrCancelledFromItsOwnTask) {
  auto queue = dispatch::SerialQueue::create("metering");
  std::atomic<int> fires{0};
  auto selfCancelling = std::make_shared<std::optional<Timer>>();
  // The task holds only a weak pointer to its own timer, so it can cancel the timer on the second
  // fire without keeping it alive.
  selfCancelling->emplace(queue, 50ms, [&fires, weak = std::weak_ptr(selfCancelling)] {
    if (++fires == 2) {
      if (auto timer = weak.lock()) (*timer)->cancel();
    }
  });
  std::atomic<int> dropped{0};
  {
    // Destroyed at the end of this block, before any 50ms fire, so dropped stays 0.
    Timer scoped(queue, 50ms, [&] { ++dropped; });
  }

  EXPECT_TRUE(dispatch::MainLoopDriver::advanceClock(1s));
  EXPECT_EQ(fires, 2);
  EXPECT_EQ(dropped, 0);
  EXPECT_FALSE((*selfCancelling)->isValid());
}

TEST(TimerTest, LateFiresAreOneFireAndKeepTheRhythm) {
  EventLog log;
  Timer timer(MainQueue::shared(), 1s, [&] { log.add("tick"); });
  Clock::advance(3500ms);
  // At 3500ms the 1s, 2s and 3s fires are all past due, yet drain runs a single tick.
  EXPECT_EQ(dispatch::MainLoopDriver::drain(), 1u);
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return log.size() == 2; }, 10s));
  // The next tick lands at 4s, on the original 1s grid, rather than 1s after the late fire at
  // 4500ms.
  EXPECT_EQ(log.times(), (std::vector<Clock::Duration>{3500ms, 4s}));
}

TEST(TimerTest, OneShotTimerFiresOnceThenIsInvalid) {
  int fires = 0;
  Timer timer(
      MainQueue::shared(), 2s, [&] { ++fires; }, false);
  EXPECT_TRUE(timer.isValid());
  // Stepping to 10s passes 2s once, and a one-shot timer does not reschedule, so it fires once.
  EXPECT_TRUE(dispatch::MainLoopDriver::advanceClock(10s));
  EXPECT_EQ(fires, 1);
  EXPECT_FALSE(timer.isValid());
}
