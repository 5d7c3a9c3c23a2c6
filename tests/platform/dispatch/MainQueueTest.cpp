/*
 * Exercises the main queue and MainLoopDriver against the test clock. Timers run in due order
 * while the driver steps Clock forward instead of sleeping, and drain and runOnce run only what is
 * already due. pumpUntil and waitIdle never move the clock past their bound, and the pump holds
 * the clock still while a worker is busy. The real-clock tests check that run and pumpUntil sleep
 * until a timer, a post or a worker's end wakes them. The reset tests check that
 * base::ProcessState::resetAll drops pending tasks and timers on every queue and frees a caller
 * blocked in syncOnMain.
 */
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/Timer.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

using namespace std::chrono_literals;
using base::Clock;
using dispatch::MainQueue;
using omvi::testing::EventLog;
using omvi::testing::waitOnWall;

namespace {

using Strings = std::vector<std::string>;
using Times = std::vector<Clock::Duration>;

const std::shared_ptr<MainQueue>& mainQueue() { return MainQueue::shared(); }

}  // namespace

TEST(MainQueueTest, TimersFireInDueOrderWithoutWallTimePassing) {
  EventLog log;
  mainQueue()->after(3s, [&] { log.add("A"); });
  mainQueue()->after(1s, [&] { log.add("B"); });
  mainQueue()->after(2s, [&] { log.add("C"); });
  // D is due at the same 1s as B, and the expected order puts it after B, so equal deadlines keep
  // post order.
  mainQueue()->after(1s, [&] { log.add("D"); });
  // E has no delay, so it runs first at 0s, before any timer.
  mainQueue()->async([&] { log.add("E"); });

  // The 10s bound is only a ceiling: the pump steps from deadline to deadline and stops once the
  // fifth event lands at 3s.
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return log.size() == 5; }, 10s));
  EXPECT_EQ(log.events(), (Strings{"E", "B", "D", "C", "A"}));
  EXPECT_EQ(log.times(), (Times{0s, 1s, 1s, 2s, 3s}));
  // Stopped at the last timer, not at the bound.
  EXPECT_EQ(Clock::now(), 3s);
}

TEST(MainQueueTest, WaitIdleLetsShortDelaysComeInTurnButNotRepeatingOrLongOnes) {
  EventLog log;
  std::atomic<int> ticks{0};
  // The test expects waitIdle not to wait for this 100ms repeating timer, though the timer still
  // fires whenever the clock passes its ticks.
  dispatch::Timer repeating(mainQueue(), 100ms, [&] { ++ticks; });
  // The test expects waitIdle not to step to this 5s timer, so late never runs and the clock stops
  // at 1250ms.
  mainQueue()->after(5s, [&] { log.add("late"); });
  mainQueue()->after(250ms, [&] {
    log.add("A");
    // B is posted from inside A, so it is due at 250ms + 1s = 1250ms, the last time the clock
    // reaches.
    mainQueue()->after(1s, [&] { log.add("B"); });
  });

  EXPECT_TRUE(dispatch::MainLoopDriver::waitIdle(10s));
  EXPECT_EQ(log.events(), (Strings{"A", "B"}));
  EXPECT_EQ(log.times(), (Times{250ms, 1250ms}));
  EXPECT_EQ(Clock::now(), 1250ms);
  // Between 0 and 1250ms the 100ms timer is due at 100ms, 200ms, and so on up to 1200ms, which
  // makes twelve fires.
  EXPECT_EQ(ticks.load(), 12) << "the repeating timer ran as the clock passed";
}

TEST(MainQueueTest, WaitIdleFailsWhenShortDelaysGoOnPastItsLimit) {
  auto fired = std::make_shared<std::atomic<int>>(0);
  auto again = std::make_shared<std::function<void()>>();
  *again = [fired, weak = std::weak_ptr<std::function<void()>>(again)] {
    ++*fired;
    if (auto next = weak.lock()) {
      mainQueue()->after(500ms, [next] {
        if (*next) (*next)();
      });
    }
  };
  mainQueue()->after(500ms, [again] { (*again)(); });

  EXPECT_FALSE(dispatch::MainLoopDriver::waitIdle(2s));
  // Fires at 500ms, 1s, 1.5s and 2s make four. The fifth would be due at 2.5s, past the 2s limit,
  // so waitIdle returns false with the clock at 2s.
  EXPECT_EQ(fired->load(), 4);
  EXPECT_EQ(Clock::now(), 2s);
  *again = nullptr;
}

TEST(MainQueueTest, DrainRunsOnlyWhatTheClockHasReached) {
  EventLog log;
  mainQueue()->after(1s, [&] { log.add("1s"); });
  mainQueue()->after(2s, [&] { log.add("2s"); });
  // Neither timer is due at 0s, so drain runs nothing and does not move the clock.
  EXPECT_EQ(dispatch::MainLoopDriver::drain(), 0u);

  Clock::advance(1500ms);
  // At 1500ms only the 1s timer is due; the 2s timer stays pending and drain reports one task.
  EXPECT_EQ(dispatch::MainLoopDriver::drain(), 1u);
  EXPECT_EQ(log.events(), (Strings{"1s"}));
}

TEST(MainQueueTest, RunOnceLeavesWorkPostedByItsTasksForTheNextRound) {
  EventLog log;
  mainQueue()->async([&] {
    log.add("first");
    mainQueue()->async([&] { log.add("second"); });
  });
  // runOnce returns 1: the task posted from inside first waits for the next round, which drain
  // then runs.
  EXPECT_EQ(dispatch::MainLoopDriver::runOnce(), 1u);
  EXPECT_EQ(log.events(), (Strings{"first"}));
  EXPECT_EQ(dispatch::MainLoopDriver::drain(), 1u);
  EXPECT_EQ(log.events(), (Strings{"first", "second"}));
}

TEST(MainQueueTest, ZeroDelayRunsBeforeWorkPostedAfterIt) {
  struct Case {
    const char* name;
    std::shared_ptr<dispatch::Queue> queue;
  };
  for (const Case& c :
       {Case{"main", mainQueue()}, Case{"serial", dispatch::SerialQueue::create("q")}}) {
    SCOPED_TRACE(c.name);
    EventLog log;
    // A zero delay is due at once, and the test expects it ahead of an async posted after it, on
    // both the main queue and a serial queue.
    c.queue->after(0s, [&] { log.add("after"); });
    c.queue->async([&] { log.add("async"); });
    EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log.events(), (Strings{"after", "async"}));
    EXPECT_EQ(Clock::now(), 0s);
  }
}

TEST(MainQueueTest, PumpUntilNeverMovesTheClockPastItsBound) {
  bool fired = false;
  mainQueue()->after(5s, [&] { fired = true; });

  // The only timer is at 5s, past the 3s bound, so the pump returns false without moving the clock
  // at all.
  EXPECT_FALSE(dispatch::MainLoopDriver::pumpUntil([&] { return fired; }, 3s));
  EXPECT_EQ(Clock::now(), 0s);
  // With no bound given, the pump also declines to step to the 5s timer.
  EXPECT_FALSE(dispatch::MainLoopDriver::pumpUntil([&] { return fired; }));
  EXPECT_EQ(Clock::now(), 0s);

  // A bound equal to the deadline is enough: the clock steps to exactly 5s and the timer fires.
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return fired; }, 5s));
  EXPECT_EQ(Clock::now(), 5s);
}

TEST(MainQueueTest, PumpUntilWaitsForWorkersToPostBack) {
  std::atomic<int> result{0};
  dispatch::globalQueue()->async([&] {
    int sum = 0;
    for (int i = 1; i <= 100; ++i) sum += i;
    mainQueue()->async([&, sum] { result = sum; });
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return result != 0; }));
  EXPECT_EQ(result, 5050);
  // The worker's post back is ordinary work rather than a timer, so the clock stays at 0s. The sum
  // 1 + 2 + ... + 100 is 5050.
  EXPECT_EQ(Clock::now(), 0s);
}

// A worker's result that lands between the last look at it and the look at the idle workers ends
// the wait as done: the workers are idle because the work is over.
TEST(MainQueueTest, PumpUntilTakesWorkThatEndedWhileItLookedAsDone) {
  std::atomic<bool> finished{false};
  int looks = 0;
  auto done = [&] {
    // On the second look, the test finishes the work on a worker and waits on the wall clock until
    // the pool is settled, yet still answers false. Only a later look can see finished, so the
    // pump must look again after finding the workers idle.
    if (++looks == 2) {
      // The pump's second look before it asks whether the workers are idle: the work ends now.
      dispatch::globalQueue()->async([&] { finished = true; });
      waitOnWall([&] { return finished.load() && dispatch::ThreadPool::shared().settled(); });
      return false;
    }
    return finished.load();
  };
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil(done));
}

// Moving time while a worker computes would let a timer overtake work that comes first.
TEST(MainQueueTest, PumpUntilKeepsTheClockStillWhileAWorkerIsBusy) {
  std::atomic<bool> release{false};
  std::atomic<bool> workerDone{false};
  bool fired = false;
  dispatch::globalQueue()->async([&] {
    waitOnWall([&] { return release.load(); });
    workerDone = true;
  });
  mainQueue()->after(1s, [&] { fired = true; });

  // While the worker spins on release, the pool is busy, so the pump leaves the clock at 0s and
  // returns false instead of stepping to the 1s timer.
  EXPECT_FALSE(dispatch::MainLoopDriver::pumpUntil([&] { return fired; }, 1s, 50ms));
  EXPECT_EQ(Clock::now(), 0s);

  release = true;
  // Once released, the worker ends and the clock may step to the 1s timer.
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return fired; }, 1s));
  EXPECT_TRUE(workerDone);
  EXPECT_EQ(Clock::now(), 1s);
}

TEST(MainQueueTest, PumpUntilStepsToTheTimeOutOfABlockedWorker) {
  dispatch::Semaphore semaphore;
  std::optional<dispatch::WaitResult> result;
  dispatch::globalQueue()->async([&] {
    // The blocked wait on a worker has a deadline at 20s. The pump steps the clock there, and the
    // wait ends TimedOut.
    auto r = semaphore.wait(20s);
    mainQueue()->async([&, r] { result = r; });
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return result.has_value(); }, 30s));
  EXPECT_EQ(result, dispatch::WaitResult::TimedOut);
  EXPECT_EQ(Clock::now(), 20s);
}

TEST(MainQueueTest, AdvanceClockStopsAtEveryTimerOnTheWay) {
  EventLog log;
  mainQueue()->after(1s, [&] {
    log.add("first");
    mainQueue()->after(1s, [&] { log.add("second"); });
  });
  auto serial = dispatch::SerialQueue::create("q");
  serial->after(1500ms, [&] { log.add("serial"); });

  // advanceClock stops at 1s for first, at 1500ms for the serial queue's timer, and at 2s for the
  // timer that first posted, before ending at 3s.
  EXPECT_TRUE(dispatch::MainLoopDriver::advanceClock(3s));
  EXPECT_EQ(log.events(), (Strings{"first", "serial", "second"}));
  EXPECT_EQ(log.times(), (Times{1s, 1500ms, 2s}));
  EXPECT_EQ(Clock::now(), 3s);
}

TEST(MainQueueTest, RunReturnsAfterQuit) {
  EventLog log;
  mainQueue()->async([&] {
    log.add("start");
    mainQueue()->after(2s, [&] {
      log.add("quit");
      mainQueue()->quit();
    });
    // Another thread moves time, as the real clock would.
    dispatch::globalQueue()->async([] { Clock::advance(2s); });
  });
  // run blocks until the quit inside the 2s timer. The start task runs at 0s and the quit at 2s.
  mainQueue()->run();
  EXPECT_EQ(log.events(), (Strings{"start", "quit"}));
  EXPECT_EQ(log.times(), (Times{0s, 2s}));
}

TEST(MainQueueTest, RunFollowsTheRealClock) {
  // With the real clock, the 1ms timer comes due by wall time, and its quit is what ends run.
  Clock::useReal();
  bool fired = false;
  mainQueue()->after(1ms, [&] {
    fired = true;
    mainQueue()->quit();
  });
  mainQueue()->run();
  EXPECT_TRUE(fired);
}

// On the real clock a wait sleeps until something tells it, not in short looks: what ends it
// is a timer coming due (the main queue's or another queue's), a worker's post or its end, and
// the wait's own bound.
TEST(MainQueueTest, RealClockWaitsEndByWhatTellsThem) {
  Clock::useReal();
  auto& main = *mainQueue();
  {
    bool fired = false;
    main.after(30ms, [&] { fired = true; });
    EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return fired; }, 1h));
  }
  {
    std::atomic<bool> fired{false};
    auto serial = dispatch::SerialQueue::create("real clock timer");
    serial->after(30ms, [&] { fired = true; });
    EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return fired.load(); }, 1h));
  }
  {
    bool posted = false;
    dispatch::globalQueue()->async([&] { main.async([&] { posted = true; }); });
    EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return posted; }, 1h));
  }
  {
    std::atomic<bool> ended{false};
    // The worker posts nothing back, so only its end can wake the wait.
    dispatch::globalQueue()->async([&] { ended = true; });
    EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return ended.load(); }, 1h));
  }
  // Nothing will happen: the wait ends with its bound, unanswered.
  EXPECT_FALSE(dispatch::MainLoopDriver::pumpUntil([] { return false; }, 50ms));
}

TEST(MainQueueTest, ResetDropsPendingWorkAndTimersOfEveryQueue) {
  EventLog log;
  auto serial = dispatch::SerialQueue::create("q");
  mainQueue()->async([&] { log.add("main"); });
  mainQueue()->after(1s, [&] { log.add("main timer"); });
  serial->after(1s, [&] { log.add("serial timer"); });
  dispatch::globalQueue()->after(2s, [&] { log.add("global timer"); });

  // resetAll clears the main queue's async task and the timers on the main, serial and global
  // queues before any of them has run.
  base::ProcessState::resetAll();

  // Nothing left to step to: the pump gives up at once and the clock stays.
  EXPECT_FALSE(dispatch::MainLoopDriver::pumpUntil([] { return false; }, 1h));
  EXPECT_EQ(Clock::now(), 0s);
  EXPECT_TRUE(log.events().empty());

  // The queues still work afterwards.
  serial->async([&] { log.add("serial"); });
  // The serial queue takes and runs new work after the reset.
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return log.size() == 1; }));
}

// Layers above reset first; what their reset posts must not leak into the next test.
TEST(MainQueueTest, ResetAlsoDropsWhatHigherLayersPostWhileResetting) {
  bool ran = false;
  base::ProcessState::addResetHook("test.upper", [&] {
    mainQueue()->async([&] { ran = true; });
    mainQueue()->after(1s, [&] { ran = true; });
  });
  base::ProcessState::resetAll();
  base::ProcessState::addResetHook("test.upper", [] {});
  // Both the async post and the 1s timer made from the hook during the reset must be gone, so the
  // pump finds nothing to step to and the clock stays at 0s.
  EXPECT_FALSE(dispatch::MainLoopDriver::pumpUntil([&] { return ran; }, 1h));
  EXPECT_EQ(Clock::now(), 0s);
}

TEST(MainQueueTest, SyncCallerIsReleasedWhenItsWorkIsDropped) {
  std::atomic<bool> started{false};
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  dispatch::globalQueue()->async([&] {
    started = true;
    // From a worker, syncOnMain blocks until the main thread runs the task, which here never
    // happens.
    dispatch::syncOnMain([&] { ran = true; });
    returned = true;
  });
  ASSERT_TRUE(waitOnWall([&] { return started.load(); }));
  // The main thread never pumps; the reset drops the posted work and must free the worker.
  base::ProcessState::resetAll();
  EXPECT_TRUE(waitOnWall([&] { return returned.load(); }));
  // The task was dropped unrun, yet the worker still returned from syncOnMain.
  EXPECT_FALSE(ran);
}
