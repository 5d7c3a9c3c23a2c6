/*
 * Checks Semaphore's counting and its timed waits against the test clock. A worker waits and posts
 * its result, with the clock time, back to the main queue. Clock::nextDeadline shows when the
 * waiter has registered its deadline, so the tests advance the clock only after the wait has
 * begun.
 */
#include "platform/dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

using namespace std::chrono_literals;
using base::Clock;
using dispatch::MainQueue;
using dispatch::Semaphore;
using dispatch::WaitResult;
using omvi::testing::waitOnWall;

namespace {

struct Outcome {
  WaitResult result;
  Clock::Duration at;
};

// Waits on `semaphore` for `timeout` on a worker and hands the outcome to the main queue.
void waitOnWorker(std::shared_ptr<Semaphore> semaphore, Clock::Duration timeout,
                  std::optional<Outcome>& outcome) {
  dispatch::globalQueue()->async([semaphore, timeout, &outcome] {
    WaitResult result = semaphore->wait(timeout);
    // The clock is read on the worker right after the wait, so at records the time at which the
    // wait ended.
    Outcome o{result, Clock::now()};
    MainQueue::shared()->async([o, &outcome] { outcome = o; });
  });
}

}  // namespace

TEST(SemaphoreTest, TwentySecondWaitTimesOutAtOnceWhenTheClockIsAdvanced) {
  auto semaphore = std::make_shared<Semaphore>();
  std::optional<Outcome> outcome;
  waitOnWorker(semaphore, 20s, outcome);
  // Waits on the wall clock until the worker's deadline is registered at 20s. Advancing first
  // would let the wait start at 20s and put its deadline at 40s.
  ASSERT_TRUE(waitOnWall([] { return Clock::nextDeadline() == 20s; }));

  Clock::advance(20s);
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->result, WaitResult::TimedOut);
  EXPECT_EQ(outcome->at, 20s);
}

TEST(SemaphoreTest, SignalBeforeTheTimeOutWakesTheWaiter) {
  auto semaphore = std::make_shared<Semaphore>();
  std::optional<Outcome> outcome;
  waitOnWorker(semaphore, 20s, outcome);
  ASSERT_TRUE(waitOnWall([] { return Clock::nextDeadline() == 20s; }));
  // At 19s the deadline has not passed, so the signal ends the wait with Success at 19s.
  Clock::advance(19s);
  semaphore->signal();
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->result, WaitResult::Success);
  EXPECT_EQ(outcome->at, 19s);
}

TEST(SemaphoreTest, CountsSignalsAndWaits) {
  // A starting count of 2 allows two zero-timeout waits; the third times out.
  Semaphore semaphore(2);
  EXPECT_EQ(semaphore.wait(0s), WaitResult::Success);
  EXPECT_EQ(semaphore.wait(0s), WaitResult::Success);
  EXPECT_EQ(semaphore.wait(0s), WaitResult::TimedOut);
  semaphore.signal();
  semaphore.signal();
  // Two signals: the untimed wait takes one and the 1s wait takes the other without waiting.
  semaphore.wait();
  EXPECT_EQ(semaphore.wait(1s), WaitResult::Success);
  // With the count at zero, a negative timeout times out at once, and no wait here moves the
  // clock.
  EXPECT_EQ(semaphore.wait(-1s), WaitResult::TimedOut);
  EXPECT_EQ(Clock::now(), 0s);
}
