/*
 * Checks that dispatch::once runs its body a single time per flag across eight threads, again
 * after flag.reset(), and again when an earlier body threw.
 */
#include "platform/dispatch/OnceFlag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(OnceFlagTest, RunsOnceAcrossThreadsUntilReset) {
  dispatch::OnceFlag flag;
  std::atomic<int> runs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { dispatch::once(flag, [&] { ++runs; }); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(runs, 1);

  flag.reset();
  dispatch::once(flag, [&] { ++runs; });
  dispatch::once(flag, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

TEST(OnceFlagTest, ThrowingSetUpRunsAgainNextTime) {
  dispatch::OnceFlag flag;
  // The throw leaves the flag unset, so the next call runs its body.
  EXPECT_THROW(dispatch::once(flag, [] { throw std::runtime_error("no"); }), std::runtime_error);
  int runs = 0;
  dispatch::once(flag, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}
