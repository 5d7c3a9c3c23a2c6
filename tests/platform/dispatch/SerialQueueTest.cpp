/*
 * Checks SerialQueue ordering and lifetime. Tasks posted with async run one at a time in post
 * order, with isCurrent true inside them. Timers run by due time, with ties in post order. sync
 * runs on the queue, and inline when called from the queue's own task. A queue whose only handle
 * is dropped still runs its pending timer.
 */
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

using namespace std::chrono_literals;
using base::Clock;
using dispatch::MainQueue;
using dispatch::SerialQueue;
using omvi::testing::EventLog;

TEST(SerialQueueTest, RunsTasksOneAtATimeInPostOrder) {
  auto queue = SerialQueue::create("ordered");
  constexpr int kTasks = 1000;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inFlight{0};
  std::atomic<int> maxInFlight{0};
  std::atomic<int> notCurrent{0};
  for (int i = 0; i < kTasks; ++i) {
    queue->async([&, i] {
      int now = ++inFlight;
      int seen = maxInFlight.load();
      // Raises maxInFlight to now if now is larger. compare_exchange_weak reloads seen on failure,
      // so the loop ends once the stored maximum is at least now.
      while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
      }
      if (!queue->isCurrent()) ++notCurrent;
      // Give another thread a chance to break in if the queue let it.
      if (i % 50 == 0) std::this_thread::yield();
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      --inFlight;
    });
  }
  // The main thread is not running the queue's work, so isCurrent is false here.
  EXPECT_FALSE(queue->isCurrent());
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] {
    std::lock_guard lock(mutex);
    return order.size() == kTasks;
  }));
  std::vector<int> expected(kTasks);
  for (int i = 0; i < kTasks; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  // A maximum of 1 shows that no two tasks overlapped, even with the yields that offer another
  // thread a way in.
  EXPECT_EQ(maxInFlight, 1);
  EXPECT_EQ(notCurrent, 0);
}

TEST(SerialQueueTest, TimersRunInDueOrderThenPostOrder) {
  auto queue = SerialQueue::create("timers");
  EventLog log;
  queue->after(2s, [&] { log.add("A"); });
  queue->after(1s, [&] { log.add("B"); });
  queue->after(2s, [&] { log.add("C"); });
  queue->after(1s, [&] { log.add("D"); });
  queue->async([&] { log.add("E"); });

  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return log.size() == 5; }, 5s));
  // E has no delay. B and D are due at 1s and A and C at 2s, each pair kept in post order.
  EXPECT_EQ(log.events(), (std::vector<std::string>{"E", "B", "D", "A", "C"}));
  EXPECT_EQ(log.times(), (std::vector<Clock::Duration>{0s, 1s, 1s, 2s, 2s}));
}

TEST(SerialQueueTest, SyncRunsOnTheQueueAndInlineFromItself) {
  auto queue = SerialQueue::create("sync");
  bool onQueue = false;
  queue->sync([&] { onQueue = queue->isCurrent(); });
  EXPECT_TRUE(onQueue);

  // From a worker, and nested inside a task of the same queue (which must not wait on itself).
  std::atomic<bool> nestedRan{false};
  std::atomic<bool> done{false};
  dispatch::globalQueue()->async([&] {
    // The nested call's isCurrent result reaches the main thread through nestedRan, and done shows
    // that neither sync deadlocked.
    queue->sync([&] { queue->sync([&] { nestedRan = queue->isCurrent(); }); });
    done = true;
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return done.load(); }));
  EXPECT_TRUE(nestedRan);
}

TEST(SerialQueueTest, QueueLivesUntilItsWorkHasRun) {
  std::atomic<bool> ran{false};
  {
    // The only handle goes out of scope at the end of this block, yet the 1s timer still fires.
    auto queue = SerialQueue::create("short-lived");
    queue->after(1s, [&] { ran = true; });
  }
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return ran.load(); }, 1s));
}
