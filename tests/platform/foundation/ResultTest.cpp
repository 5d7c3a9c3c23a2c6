/*
 * Checks how ns::Result carries either a value or an ns::Error. Small helpers build the results:
 * `number` fails with its own value as the error code, and `step` counts every call through `ran`.
 * The tests cover four things: how OMVI_TRY and OMVI_TRY_ASSIGN hand the first failure back and
 * skip later steps, how reportError and valueOr write the error only on failure, and how reading
 * the wrong side of a Result stops the process.
 */
#include "platform/foundation/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Every test error shares one domain, so errors compare by code alone; number(false, 4) gives
// failure(4).
ns::Error failure(long code) { return ns::Error("omvi.test", code); }

ns::Result<int> number(bool ok, int value) {
  // An Error returned here becomes a failed Result, and the value passed in doubles as its code.
  if (!ok) return failure(value);
  return value;
}

ns::Result<void> step(bool ok, int* ran) {
  // The count goes up before `ok` is checked, so a failing step is still counted as having run.
  ++*ran;
  if (!ok) return failure(1);
  return {};
}

// Runs two steps; the second must not run once the first failed.
ns::Result<void> twoSteps(bool first, bool second, int* ran) {
  // In the case (false, true), this line already returns the error, so `ran` stays at 1.
  OMVI_TRY(step(first, ran));
  OMVI_TRY(step(second, ran));
  return {};
}

// Adds two numbers, each of which may fail; a move-only value passes through too.
ns::Result<std::unique_ptr<int>> sum(bool firstOk, bool secondOk) {
  // On success `a` holds 2; when the first number fails, sum returns failure(2) and the second
  // number is never asked for.
  OMVI_TRY_ASSIGN(int a, number(firstOk, 2));
  OMVI_TRY_ASSIGN(auto b, number(secondOk, 3));
  // With both numbers present the value is 2 + 3 = 5, moved out inside a unique_ptr.
  return std::make_unique<int>(a + b);
}

TEST(ResultTest, TryHandsBackTheFirstFailureAndStopsThere) {
  struct Case {
    bool first, second;
    bool ok;
    int ran;
  };
  // Both failing cases expect failure(1), since step always fails with code 1. Only a first
  // failure cuts `ran` to 1.
  for (const Case& c :
       {Case{true, true, true, 2}, Case{false, true, false, 1}, Case{true, false, false, 2}}) {
    SCOPED_TRACE(std::to_string(c.first) + std::to_string(c.second));
    int ran = 0;
    auto result = twoSteps(c.first, c.second, &ran);
    EXPECT_EQ(result.ok(), c.ok);
    EXPECT_EQ(ran, c.ran);
    if (!c.ok) EXPECT_EQ(result.error(), failure(1));
  }
}

TEST(ResultTest, TryAssignDeclaresTheValueOrHandsBackTheError) {
  auto both = sum(true, true);
  ASSERT_TRUE(both);
  EXPECT_EQ(**both, 5);
  auto first = sum(false, true);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), failure(2));
  auto second = sum(true, false);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), failure(3));
}

TEST(ResultTest, OutParameterFormsCopyTheErrorOnlyOnFailure) {
  // The sentinel error makes a write on success visible.
  ns::Error out("untouched", 0);
  EXPECT_TRUE(ns::reportError(number(true, 4), &out));
  EXPECT_EQ(out, ns::Error("untouched", 0));
  EXPECT_FALSE(ns::reportError(number(false, 4), &out));
  EXPECT_EQ(out, failure(4));
  // With no out-parameter the failure is still reported as false.
  EXPECT_FALSE(ns::reportError(number(false, 4), nullptr));

  ns::Error other("untouched", 0);
  EXPECT_EQ(ns::valueOr(number(true, 7), -1, &other), 7);
  EXPECT_EQ(other, ns::Error("untouched", 0));
  // The fallback -1 comes back, and the error code 8 lands in `other`.
  EXPECT_EQ(ns::valueOr(number(false, 8), -1, &other), -1);
  EXPECT_EQ(other, failure(8));
  EXPECT_EQ(ns::valueOr(number(false, 8), -1, nullptr), -1);
}

}  // namespace

// Asking a success for its error, or a failure for its value, is a mistake every build stops,
// the optimised one too.
TEST(ResultDeathTest, TheWrongSideOfAResultStopsEveryBuild) {
  // The "threadsafe" style re-runs the test binary in the child, so no thread state is shared with
  // it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int ran = 0;
  EXPECT_DEATH((void)step(true, &ran).error(), "error\\(\\) of a successful Result");
  EXPECT_DEATH((void)number(true, 1).error(), "error\\(\\) of a successful Result");
  EXPECT_DEATH((void)number(false, 1).value(), "value\\(\\) of a failed Result");
  // Both the dereference here and the `->` below are checked like value().
  EXPECT_DEATH((void)*number(false, 1), "value\\(\\) of a failed Result");
  const ns::Result<std::string> text = ns::Error("omvi.test", 1);
  EXPECT_DEATH((void)text->size(), "value\\(\\) of a failed Result");
}
