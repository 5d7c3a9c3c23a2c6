/*
 * Checks which threads count as main. The process's main thread does, while a plain std::thread
 * and a global queue worker do not. syncOnMain runs inline on main but blocks a worker until the
 * main loop runs the task. In debug builds the main-thread assertion stops the process when it
 * runs off main.
 */
#include "platform/dispatch/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"

using dispatch::MainQueue;

TEST(MainThreadTest, OnlyTheProcessMainThreadIsMain) {
  EXPECT_TRUE(dispatch::isMainThread());
  EXPECT_TRUE(MainQueue::shared()->isCurrent());

  std::atomic<bool> plainThread{true};
  std::thread([&] { plainThread = dispatch::isMainThread(); }).join();
  EXPECT_FALSE(plainThread);

  std::atomic<int> checked{0};
  std::atomic<bool> onWorker{true};
  dispatch::globalQueue()->async([&] {
    // A worker must fail both checks: neither isMainThread nor the main queue's isCurrent may
    // report true.
    onWorker = dispatch::isMainThread() || MainQueue::shared()->isCurrent();
    ++checked;
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return checked == 1; }));
  EXPECT_FALSE(onWorker);
}

TEST(MainThreadTest, SyncOnMainRunsInlineOnMainAndWaitsFromAWorker) {
  bool ranInline = false;
  dispatch::syncOnMain([&] { ranInline = true; });
  EXPECT_TRUE(ranInline);  // no pumping happened in between

  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> sawResultAfterReturn{false};
  std::atomic<bool> workerDone{false};
  auto queue = dispatch::SerialQueue::create("worker");
  queue->async([&] {
    int value = 0;
    dispatch::syncOnMain([&] {
      ranOnMain = dispatch::isMainThread();
      value = 42;
    });
    // value is written on main, so seeing 42 here shows that syncOnMain returned only after the
    // task had run.
    sawResultAfterReturn = value == 42;
    workerDone = true;
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return workerDone.load(); }));
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(sawResultAfterReturn);
}

TEST(MainThreadTest, AssertionPassesOnMain) {
  dispatch::assertMainThread();
  DISPATCH_ASSERT_MAIN_THREAD();
}

#ifndef NDEBUG
TEST(MainThreadDeathTest, AssertionStopsTheProcessOffMain) {
  // The threadsafe style reruns the test in a fresh process, which suits a death raised from a
  // thread spawned inside the statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([] { DISPATCH_ASSERT_MAIN_THREAD(); }).join(),
               "must be called on the main thread");
}
#endif
