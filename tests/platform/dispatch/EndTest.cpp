// The end of the process (base::ProcessState::end, before main returns): work blocked on the
// clock is woken, long work sees the end and gives up, and every worker is joined before the
// call returns, so no worker runs while statics are destroyed. Played in a child process, since
// a process ends once; forked only in a process with no other thread (a forked child has none of
// its parent's threads, so a pool made earlier would never run the child's work): a process of
// its own when others ran before it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/ThreadPool.h"
#include "tests/support/OwnProcess.h"

namespace {

TEST(EndTest, EndingTheProcessWakesClockWaitsAndJoinsEveryWorkerFirst) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  ASSERT_EQ(omvi::testing::threadCount(), 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto started = std::make_shared<std::atomic<int>>(0);
    auto ended = std::make_shared<std::atomic<int>>(0);
    auto never = std::make_shared<dispatch::Semaphore>(0);
    // One waits for a signal that never comes, one works until the process ends.
    dispatch::globalQueue()->async([=] {
      ++*started;
      (void)never->wait(base::Clock::forever());
      ++*ended;
    });
    dispatch::globalQueue()->async([=] {
      ++*started;
      while (!base::ProcessState::isEnding()) std::this_thread::yield();
      // Still working a while after the end began: the end waits for it.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ++*ended;
    });
    while (started->load() < 2) std::this_thread::yield();
    const bool stopped = base::ProcessState::end(std::chrono::seconds(20));
    // Both ended before end() returned; nothing more runs on the pool.
    const bool ok = stopped && ended->load() == 2 && base::ProcessState::isEnding();
    // The exit fallback shuts the pool down again: with every worker joined it has none to wait
    // for, so it must report them all ended at once (it used to wait out its whole limit at every
    // exit).
    const bool again = dispatch::ThreadPool::shared().shutdown(std::chrono::milliseconds(0));
    ::_exit(!ok ? 1 : !again ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: the end did not join every worker; 2: a second shutdown found workers left";
}

}  // namespace
