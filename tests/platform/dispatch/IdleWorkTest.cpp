#include "platform/dispatch/IdleWork.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/OutsideWork.h"

namespace {

// An idle work that only waits, counting its runs and the wakes it was given.
struct WaitingIdleWork {
  std::mutex mutex;
  std::condition_variable cv;
  int runs = 0;
  int wakes = 0;
  bool wakePending = false;
  std::optional<bool> mainThreadTurnsToIt;

  static WaitingIdleWork& shared() {
    static WaitingIdleWork work;
    return work;
  }

  // Waits past its deadline, so that the post surely comes while the main thread is in it.
  static bool wait(std::chrono::steady_clock::time_point, const std::function<bool()>& woken) {
    auto& work = shared();
    std::unique_lock lock(work.mutex);
    ++work.runs;
    work.mainThreadTurnsToIt = dispatch::turnsToIdleWork();
    work.cv.notify_all();
    work.cv.wait(lock, [&] { return work.wakePending || woken(); });
    work.wakePending = false;
    return true;
  }

  static void wake() {
    auto& work = shared();
    std::lock_guard lock(work.mutex);
    ++work.wakes;
    work.wakePending = true;
    work.cv.notify_all();
  }
};

}  // namespace

// Where the main loop would sleep it runs the idle work instead, and a task posted from another
// thread ends that work at once: whether the loop is a pump or the queue's own run loop.
TEST(IdleWorkTest, RunsWhereTheMainLoopWouldSleepAndEndsOnAPostFromAnotherThread) {
  auto& work = WaitingIdleWork::shared();
  for (const std::string loop : {"pump", "run"}) {
    SCOPED_TRACE(loop);
    {
      std::lock_guard lock(work.mutex);
      work.runs = work.wakes = 0;
      work.wakePending = false;
      work.mainThreadTurnsToIt.reset();
    }
    dispatch::setIdleWork({&WaitingIdleWork::wait, &WaitingIdleWork::wake});
    // Busy, so that the pump waits instead of moving the clock or ending.
    std::optional<dispatch::OutsideWork> busy{std::in_place};
    bool answered = false;
    std::thread poster([&] {
      {
        std::unique_lock lock(work.mutex);
        work.cv.wait(lock, [&] { return work.runs > 0; });
      }
      dispatch::MainQueue::shared()->async([&] {
        answered = true;
        busy.reset();
        if (loop == "run") dispatch::MainQueue::shared()->quit();
      });
    });
    if (loop == "pump") {
      EXPECT_TRUE(
          dispatch::MainLoopDriver::pumpUntil([&] { return answered; }, std::chrono::minutes(1)));
    } else {
      dispatch::MainQueue::shared()->run();
    }
    poster.join();
    dispatch::setIdleWork({});
    EXPECT_TRUE(answered);
    std::lock_guard lock(work.mutex);
    EXPECT_GE(work.runs, 1);
    EXPECT_GE(work.wakes, 1);
    EXPECT_EQ(work.mainThreadTurnsToIt, true);
  }
  EXPECT_FALSE(dispatch::turnsToIdleWork());
}
