/*
 * Checks the per-test process state: the home directory is the test sandbox, exists and starts
 * empty, and named reset hooks run newest first, with a repeated name replacing the earlier hook.
 */
#include "platform/base/ProcessState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSandbox.h"

TEST(ProcessStateTest, EachTestGetsItsOwnEmptyHome) {
  auto home = base::ProcessState::homeDirectory();
  EXPECT_EQ(home, omvi::testing::sandbox());
  EXPECT_TRUE(std::filesystem::is_directory(home));
  EXPECT_TRUE(std::filesystem::is_empty(home));
}

TEST(ProcessStateTest, ResetHooksRunNewestFirstAndReplaceByName) {
  std::vector<std::string> order;
  base::ProcessState::addResetHook("test.lower", [&] { order.push_back("lower"); });
  base::ProcessState::addResetHook("test.upper", [&] { order.push_back("upper"); });
  base::ProcessState::addResetHook("test.lower", [&] { order.push_back("lower2"); });
  base::ProcessState::resetAll();
  // The second "test.lower" hook keeps the first one's older place, so "upper", added later, still
  // runs before it.
  EXPECT_EQ(order, (std::vector<std::string>{"upper", "lower2"}));
  // Leave no hook behind that points into this stack frame.
  base::ProcessState::addResetHook("test.lower", [] {});
  base::ProcessState::addResetHook("test.upper", [] {});
}
