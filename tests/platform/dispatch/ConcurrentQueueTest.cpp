/*
 * Tests ConcurrentQueue and the shared global queues: that tasks run in parallel, that the pool
 * keeps making progress when tasks block on work queued behind them, that isCurrent is true only
 * inside a queue's own tasks, and that there is one global queue per priority. The test thread
 * waits with MainLoopDriver::pumpUntil, which keeps the main loop running while it waits.
 */
#include "platform/dispatch/ConcurrentQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/dispatch/Group.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Semaphore.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

using namespace std::chrono_literals;
using dispatch::ConcurrentQueue;
using dispatch::MainQueue;
using omvi::testing::waitOnWall;

TEST(ConcurrentQueueTest, RunsTasksSideBySide) {
  auto queue = ConcurrentQueue::create("parallel");
  std::atomic<int> arrived{0};
  std::atomic<int> metTheOther{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < 2; ++i) {
    // The tasks capture locals by reference, so the test waits through pumpUntil until both have
    // finished.
    queue->async([&] {
      ++arrived;
      // Each task waits for the other: only true parallelism lets both through.
      if (waitOnWall([&] { return arrived.load() == 2; })) ++metTheOther;
      ++finished;
    });
  }
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return finished.load() == 2; }));
  // Each task counts only if it saw both tasks arrive within waitOnWall's limit.
  EXPECT_EQ(metTheOther, 2);
}

// Tasks blocked waiting for tasks queued behind them get extra threads instead of a deadlock.
TEST(ConcurrentQueueTest, TasksWaitingOnLaterTasksDoNotStarveThePool) {
  // At least four more waiters than hardware threads, for example 12 on an 8-thread machine, all
  // blocking on the semaphore until the signaller queued after them runs.
  const int waiters = static_cast<int>(std::max(2u, std::thread::hardware_concurrency())) + 4;
  auto semaphore = std::make_shared<dispatch::Semaphore>();
  auto group = std::make_shared<dispatch::Group>();
  bool allDone = false;
  for (int i = 0; i < waiters; ++i) {
    group->enter();
    dispatch::globalQueue()->async([semaphore, group] {
      semaphore->wait();
      group->leave();
    });
  }
  dispatch::globalQueue(dispatch::Priority::Low)->async([semaphore, waiters] {
    for (int i = 0; i < waiters; ++i) semaphore->signal();
  });
  // Runs on the main queue once every waiter has left the group.
  group->notify(MainQueue::shared(), [&] { allDone = true; });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return allDone; }));
}

TEST(ConcurrentQueueTest, IsCurrentOnlyInsideItsOwnTasks) {
  auto queue = ConcurrentQueue::create("mine");
  auto other = ConcurrentQueue::create("other");
  std::atomic<int> checks{0};
  std::atomic<bool> wrong{false};
  queue->async([&] {
    if (!queue->isCurrent() || other->isCurrent()) wrong = true;
    // sync on a concurrent queue runs right here, with that queue current for its duration.
    other->sync([&] {
      if (!other->isCurrent() || queue->isCurrent()) wrong = true;
    });
    if (!queue->isCurrent()) wrong = true;
    ++checks;
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return checks.load() == 1; }));
  EXPECT_FALSE(wrong);
  // The test thread itself runs no task of the queue.
  EXPECT_FALSE(queue->isCurrent());
}

TEST(ConcurrentQueueTest, GlobalQueuesAreOnePerPriority) {
  // With no argument, globalQueue gives the Default priority queue.
  EXPECT_EQ(dispatch::globalQueue(), dispatch::globalQueue(dispatch::Priority::Default));
  EXPECT_NE(dispatch::globalQueue(dispatch::Priority::High), dispatch::globalQueue());
  EXPECT_EQ(dispatch::globalQueue(dispatch::Priority::Background)->priority(),
            dispatch::Priority::Background);
}
