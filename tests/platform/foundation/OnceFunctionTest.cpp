/*
 * Tests ns::OnceFunction, a wrapper whose callable is invoked once through an rvalue and which is
 * empty after that call. It accepts move-only callables and arguments. It frees what its callable
 * held once the call is made, and moving it hands the callable to the new wrapper. A std::function
 * is copied in, and the wrapper aborts with different messages for a second call and for a call
 * while empty.
 */
#include "platform/foundation/OnceFunction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

TEST(OnceFunctionTest, RunsItsCallableOnceWithTheArgumentsAndGivesItsResult) {
  auto owned = std::make_unique<int>(5);
  ns::OnceFunction<int(int, std::unique_ptr<int>)> add =
      [owned = std::move(owned)](int more, std::unique_ptr<int> extra) mutable {
        return *owned + more + *extra;
      };
  ASSERT_TRUE(add);
  // 5 held plus 2 plus 3 gives 10; the call uses up the callable, so afterwards the wrapper tests
  // false and equals nullptr.
  EXPECT_EQ(std::move(add)(2, std::make_unique<int>(3)), 10);
  EXPECT_FALSE(add);
  EXPECT_TRUE(add == nullptr);
}

TEST(OnceFunctionTest, ReleasesWhatItHoldsOnceCalled) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  ns::OnceFunction<void()> done = [held = std::move(held)] {};
  std::move(done)();
  EXPECT_TRUE(watch.expired());
}

TEST(OnceFunctionTest, MovingHandsTheCallOver) {
  std::string heard;
  ns::OnceFunction<void(std::string)> first = [&heard](std::string text) { heard = text; };
  ns::OnceFunction<void(std::string)> second = std::move(first);
  EXPECT_FALSE(first);
  std::move(second)("done");
  EXPECT_EQ(heard, "done");
}

TEST(OnceFunctionTest, TakesACopyableStdFunction) {
  int calls = 0;
  std::function<void()> copyable = [&calls] { ++calls; };
  ns::OnceFunction<void()> once = copyable;
  std::move(once)();
  EXPECT_EQ(calls, 1);
  // The std::function was copied, not moved, so it keeps its target.
  EXPECT_TRUE(copyable);
}

TEST(OnceFunctionTest, AnEmptyStdFunctionOrNullPointerGivesAnEmptyOne) {
  std::function<void()> nothing;
  ns::OnceFunction<void()> fromFunction = nothing;
  EXPECT_FALSE(fromFunction);
  void (*none)() = nullptr;
  ns::OnceFunction<void()> fromPointer = none;
  EXPECT_FALSE(fromPointer);
}

TEST(OnceFunctionDeathTest, ASecondCallOrAnEmptyOneStopsEveryBuild) {
  // The threadsafe style runs each death statement in a fresh run of the test binary rather than a
  // plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ns::OnceFunction<void()> done = [] {};
        std::move(done)();
        std::move(done)();
      },
      "ns::OnceFunction called a second time");
  EXPECT_DEATH(
      {
        ns::OnceFunction<void()> empty;
        std::move(empty)();
      },
      "ns::OnceFunction called while empty");
  // A moved-from wrapper reports empty, not a second call, so the two messages tell the cases
  // apart.
  EXPECT_DEATH(
      {
        ns::OnceFunction<void()> done = [] {};
        auto taken = std::move(done);
        std::move(done)();
      },
      "ns::OnceFunction called while empty");
}

}  // namespace
