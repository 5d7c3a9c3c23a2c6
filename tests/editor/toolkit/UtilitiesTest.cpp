/*
 * Checks two editor utilities. The first is MZMECGRectRound, which rounds the components of a
 * rectangle; it is driven by a table of inputs and outputs. The second is the cancelable delayed
 * block from MZDispatchAfterCancelable. Those tests move the main-loop clock by hand through
 * MainLoopDriver, so no test ever sleeps. They cover a block that fires once on time, one
 * cancelled before it fires, one fired early from the main thread and from another thread, and a
 * null block. Each test makes its own handle, so no state is shared between them beyond the driven
 * clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "editor/toolkit/MZMEUtilities.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"

namespace {

using namespace std::chrono_literals;

// ASSERT inside a void helper only returns from the helper, so a clock that could not be advanced
// is reported but the calling test keeps going.
void advanceUtilityClock(std::chrono::milliseconds by) {
  ASSERT_TRUE(dispatch::MainLoopDriver::advanceClock(by));
}

TEST(MZMECGRectRoundTest, AddsAHalfAndTruncatesEachComponent) {
  struct Case {
    cg::Rect in, out;
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Worked rows: 10.5 + 0.5 = 11, 99.5 → 100, and 0.49 + 0.5 = 0.99 → 0. In the negative row, -0.6
  // + 0.5 = -0.1 → 0, -1.5 + 0.5 = -1 → -1 and -2.7 + 0.5 = -2.2 → -2, so the result is truncated
  // toward zero, not floored.
  const Case cases[] = {
      {cg::Rect::make(10.4, 10.5, 99.5, 0.49), cg::Rect::make(10, 11, 100, 0)},
      {cg::Rect::make(0, 0, 0, 0), cg::Rect::make(0, 0, 0, 0)},
      {cg::Rect::make(1.999, 2.5001, 3.4999, 320), cg::Rect::make(2, 3, 3, 320)},
      // Toward zero after the half is added, as callers of the editor have always seen it.
      {cg::Rect::make(-0.4, -0.6, -1.5, -2.7), cg::Rect::make(0, 0, -1, -2)},
      // Out-of-range values stop at the 32-bit limits instead of wrapping.
      {cg::Rect::make(1e12, -1e12, inf, 0),
       cg::Rect::make(2147483647, -2147483648.0, 2147483647, 0)},
  };
  for (const auto& c : cases) {
    // Prints the input rectangle beside any failure, because the table rows have no names of their
    // own.
    SCOPED_TRACE(::testing::Message() << c.in.origin.x << "," << c.in.origin.y << ","
                                      << c.in.size.width << "," << c.in.size.height);
    EXPECT_EQ(MZMECGRectRound(c.in), c.out);
  }
}

TEST(MZDispatchAfterCancelableTest, RunsOnceAfterTheDelayOnTheMainQueue) {
  int runs = 0;
  // With a 2 s delay, 1999 ms is one millisecond short, so the count must stay 0 until the final 1
  // ms step crosses the deadline.
  auto cancel = MZDispatchAfterCancelable([&] { ++runs; }, 2s);
  advanceUtilityClock(1999ms);
  EXPECT_EQ(runs, 0);
  advanceUtilityClock(1ms);
  EXPECT_EQ(runs, 1);
  // Cancelling or firing it after it ran does nothing more.
  MZDispatchCancel(cancel);
  // Calling the handle with false runs the block at once only while it has not yet run; after the
  // timed run it adds nothing.
  cancel(false);
  advanceUtilityClock(5s);
  EXPECT_EQ(runs, 1);
}

TEST(MZDispatchAfterCancelableTest, ACancelledBlockNeverRuns) {
  int runs = 0;
  auto cancel = MZDispatchAfterCancelable([&] { ++runs; }, 1s);
  advanceUtilityClock(500ms);
  // Cancelled halfway through the 1 s delay, so the later 5 s advance would be well past the
  // deadline if the timer were still armed.
  MZDispatchCancel(cancel);
  advanceUtilityClock(5s);
  EXPECT_EQ(runs, 0);
  // Firing a cancelled handle must not run the block either.
  cancel(false);
  EXPECT_EQ(runs, 0);
  // Cancelling a null handle must be accepted without a crash.
  MZDispatchCancel(nullptr);
}

TEST(MZDispatchAfterCancelableTest, FiringEarlyRunsAtOnceOnTheMainThreadAndDisarmsTheTimer) {
  int runs = 0;
  auto cancel = MZDispatchAfterCancelable([&] { ++runs; }, 1s);
  // On the main thread the early fire runs the block synchronously, so the count is already 1 on
  // the next line.
  cancel(false);
  EXPECT_EQ(runs, 1);
  advanceUtilityClock(2s);
  EXPECT_EQ(runs, 1);

  // From another thread the block is posted to the main queue.
  auto other = MZDispatchAfterCancelable([&] { ++runs; }, 1s);
  // The thread is joined before the check, so the call has returned; the block is only queued, and
  // the count moves once drain runs the main queue.
  std::thread([&] { other(false); }).join();
  EXPECT_EQ(runs, 1);
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(runs, 2);
  // After the early fire, the timer that was set for 1 s must not run the block a second time.
  advanceUtilityClock(2s);
  EXPECT_EQ(runs, 2);
}

TEST(MZDispatchAfterCancelableTest, AnEmptyBlockIsHarmless) {
  // A null block with its timer, early fire and cancel must all pass without a crash; nothing is
  // asserted.
  auto cancel = MZDispatchAfterCancelable(nullptr, 1s);
  advanceUtilityClock(2s);
  cancel(false);
  MZDispatchCancel(cancel);
}

}  // namespace
