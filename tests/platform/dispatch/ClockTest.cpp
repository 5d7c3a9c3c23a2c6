/*
 * Checks base::Clock in manual mode, where time moves only by advance, and in real mode, which
 * follows wall time. Clock::waitFor and waitUntil register deadlines that other threads read
 * through nextDeadline, and they report blocked waiters through countBlockedWaits and the thread's
 * BlockingObserver. Each test expects to start on a manual clock reading zero.
 */
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/platform/dispatch/DispatchTestSupport.h"

using namespace std::chrono_literals;
using base::Clock;
using omvi::testing::waitOnWall;

namespace {

// Atomic counters, since the waiter thread writes them while the test thread reads them.
class CountingObserver : public Clock::BlockingObserver {
 public:
  void willBlock() override { ++blocks; }
  void didUnblock() override { ++unblocks; }
  std::atomic<int> blocks{0};
  std::atomic<int> unblocks{0};
};

}  // namespace

TEST(ClockTest, ManualClockMovesMonotonicAndWallTimeTogether) {
  ASSERT_TRUE(Clock::isManual());
  EXPECT_EQ(Clock::now(), Clock::Duration::zero());
  EXPECT_EQ(Clock::wallNow(), Clock::defaultManualStart());
  EXPECT_EQ(Clock::wallNow().time_since_epoch(), 1704067200s);

  Clock::advance(1500ms);
  EXPECT_EQ(Clock::now(), 1500ms);
  EXPECT_EQ(Clock::wallNow(), Clock::defaultManualStart() + 1500ms);

  Clock::advance(-1s);
  EXPECT_EQ(Clock::now(), 1500ms);

  auto start = std::chrono::system_clock::time_point(1000000s);
  // Going manual again restarts the monotonic reading at zero and the wall reading at start.
  Clock::useManual(start);
  EXPECT_EQ(Clock::now(), Clock::Duration::zero());
  EXPECT_EQ(Clock::wallNow(), start);
}

TEST(ClockTest, TimedWaitEndsWhenAnotherThreadAdvancesPastItsDeadline) {
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<bool> returned{false};
  std::optional<bool> result;
  Clock::Duration returnedAt{};
  CountingObserver observer;

  std::thread waiter([&] {
    Clock::setBlockingObserver(&observer);
    std::unique_lock lock(mutex);
    // The condition never holds, so only the deadline can end this wait, and the wait then returns
    // false.
    result = Clock::waitFor(lock, cv, 20s, [] { return false; });
    returnedAt = Clock::now();
    returned = true;
  });

  // Advancing before the waiter registers would shift the point where its 20s starts.
  ASSERT_TRUE(waitOnWall([&] { return Clock::nextDeadline() == 20s; }));
  Clock::advance(19s);
  EXPECT_FALSE(returned);
  // The advance wakes the waiter to look at its deadline; it blocks again shortly after.
  EXPECT_TRUE(waitOnWall([&] { return Clock::countBlockedWaits(&observer) == 1; }));
  EXPECT_EQ(Clock::nextDeadline(), 20s);

  Clock::advance(1s);
  ASSERT_TRUE(waitOnWall([&] { return returned.load(); }));
  waiter.join();
  EXPECT_EQ(result, false);
  // 19s plus 1s: the wait ends exactly at its 20s deadline.
  EXPECT_EQ(returnedAt, 20s);
  // The wake at 19s and the block that follows still count as one block and one unblock.
  EXPECT_EQ(observer.blocks, 1);
  EXPECT_EQ(observer.unblocks, 1);
  EXPECT_EQ(Clock::nextDeadline(), std::nullopt);
}

TEST(ClockTest, WaitReturnsTrueWhenItsConditionIsMetBeforeTheDeadline) {
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  std::optional<bool> result;

  std::thread waiter([&] {
    std::unique_lock lock(mutex);
    result = Clock::waitFor(lock, cv, 20s, [&] { return ready; });
  });
  // Waits until the waiter is inside its wait before making its condition true.
  ASSERT_TRUE(waitOnWall([&] { return Clock::nextDeadline().has_value(); }));
  {
    std::lock_guard lock(mutex);
    ready = true;
  }
  cv.notify_all();
  waiter.join();
  EXPECT_EQ(result, true);
  // The condition, not the deadline, ended the wait; the clock never moved.
  EXPECT_EQ(Clock::now(), Clock::Duration::zero());
}

// Another thread tells a stuck waiter from one about to leave by looking at its condition, so a
// wait that was just released never counts as stuck.
TEST(ClockTest, BlockedWaitsCountOnlyWaitersWhoseConditionIsFalse) {
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  CountingObserver observer;
  CountingObserver other;

  std::thread waiter([&] {
    Clock::setBlockingObserver(&observer);
    std::unique_lock lock(mutex);
    Clock::waitUntil(lock, cv, Clock::forever(), [&] { return ready; });
  });
  ASSERT_TRUE(waitOnWall([&] { return Clock::countBlockedWaits(&observer) == 1; }));
  // Counts are kept per observer.
  EXPECT_EQ(Clock::countBlockedWaits(&other), 0);
  EXPECT_EQ(Clock::nextDeadline(), std::nullopt);  // no time-out: nothing to step to
  {
    std::lock_guard lock(mutex);
    ready = true;
  }
  // With ready set to true under the mutex, the waiter stops counting as blocked even before it is
  // notified.
  EXPECT_EQ(Clock::countBlockedWaits(&observer), 0);
  cv.notify_all();
  waiter.join();
}

TEST(ClockTest, RealClockWaitsOnWallTime) {
  Clock::useReal();
  EXPECT_FALSE(Clock::isManual());
  std::mutex mutex;
  std::condition_variable cv;
  auto before = Clock::now();
  bool result = true;
  {
    std::unique_lock lock(mutex);
    result = Clock::waitFor(lock, cv, 1ms, [] { return false; });
  }
  EXPECT_FALSE(result);
  EXPECT_GE(Clock::now() - before, 1ms);
  Clock::advance(1h);  // does nothing on the real clock
  EXPECT_LT(Clock::now() - before, 1h);
}

TEST(ClockTest, ChangeHooksRunWhenTimeMovesOrTheClockSwitches) {
  std::vector<Clock::Duration> seen;
  // Hooks are keyed by name: advance(2s) records 2s, useManual resets the reading and records 0s,
  // then the second hook under the same name replaces the first, so advance(1s) records nothing.
  Clock::addChangeHook("test.clock", [&] { seen.push_back(Clock::now()); });
  Clock::advance(2s);
  Clock::useManual();
  Clock::addChangeHook("test.clock", [] {});
  Clock::advance(1s);
  EXPECT_EQ(seen, (std::vector<Clock::Duration>{2s, 0s}));
}
