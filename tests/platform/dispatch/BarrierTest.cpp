/*
 * Exercises a string dispatch::Barrier, which calls exactly one of two completions on a given
 * queue: the fill completion with every value in slot order once the last empty slot is filled, or
 * the failure completion with the first failure text. BarrierOutcome builds main-queue barriers
 * whose completions count into its fields, play feeds scripted fills and failures, and
 * MainLoopDriver::drain runs completions posted to the main queue so the counts can be checked.
 */
#include "platform/dispatch/Barrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"

using dispatch::MainLoopDriver;
using dispatch::MainQueue;

namespace {

using Words = dispatch::Barrier<std::string>;

// What a barrier's completions saw.
struct BarrierOutcome {
  int filled = 0;
  int failed = 0;
  std::vector<std::string> values;
  std::string failure;

  // The completions capture this, so each test drains the main loop while its outcome is still in
  // scope.
  std::shared_ptr<Words> barrier(std::size_t slots) {
    return std::make_shared<Words>(
        slots, MainQueue::shared(),
        [this](std::vector<std::string> got) {
          ++filled;
          values = std::move(got);
        },
        [this](std::string got) {
          ++failed;
          failure = std::move(got);
        });
  }
};

// One step of a run: fill a slot, or fail when `slot` is negative.
struct Step {
  int slot;
  std::string text;
};

void play(Words& barrier, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    if (step.slot < 0) {
      barrier.fail(step.text);
    } else {
      barrier.fill(static_cast<std::size_t>(step.slot), step.text);
    }
  }
}

}  // namespace

TEST(BarrierTest, CompletesOnceWithEverySlotInSlotOrderAfterTheLastFill) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // Steps before the last slot is filled: nothing may complete during them.
    std::size_t open;
  };
  // In the duplicate case, b, x and a leave slot 2 empty, so open is 3; the expected a, b, c then
  // shows that x was dropped.
  const std::vector<Case> cases = {
      {"in order", {{0, "a"}, {1, "b"}, {2, "c"}}, 2},
      {"backwards", {{2, "c"}, {1, "b"}, {0, "a"}}, 2},
      {"a slot filled twice keeps its first value", {{1, "b"}, {1, "x"}, {0, "a"}, {2, "c"}}, 3},
      {"fills and failures after the end are ignored",
       {{2, "c"}, {0, "a"}, {1, "b"}, {0, "x"}, {-1, "late"}, {2, "y"}},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BarrierOutcome outcome;
    auto barrier = outcome.barrier(3);
    // Nothing may complete, even after a drain, while a slot is still empty.
    std::vector<Step> open(c.steps.begin(), c.steps.begin() + static_cast<long>(c.open));
    play(*barrier, open);
    MainLoopDriver::drain();
    EXPECT_EQ(outcome.filled, 0);
    EXPECT_FALSE(barrier->settled());

    std::vector<Step> rest(c.steps.begin() + static_cast<long>(c.open), c.steps.end());
    play(*barrier, rest);
    MainLoopDriver::drain();
    EXPECT_EQ(outcome.filled, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(outcome.values, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(barrier->settled());
  }
}

TEST(BarrierTest, TheFirstFailureWinsAndCompletesOnce) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // With two slots, every case fills both after the first failure, so a fill completion would show
  // up in filled.
  const std::vector<Case> cases = {
      {"before any fill", {{-1, "first"}, {0, "a"}, {1, "b"}}},
      {"between fills", {{1, "b"}, {-1, "first"}, {0, "a"}}},
      {"a second failure", {{0, "a"}, {-1, "first"}, {-1, "second"}, {1, "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BarrierOutcome outcome;
    auto barrier = outcome.barrier(2);
    play(*barrier, c.steps);
    MainLoopDriver::drain();
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.failure, "first");
    EXPECT_EQ(outcome.filled, 0);
    EXPECT_TRUE(barrier->settled());
  }

  // No slots: full at once, on the queue.
  BarrierOutcome empty;
  // Zero slots makes the barrier full from construction, yet the fill completion is posted, not
  // run inline: filled stays 0 until the drain, and the fail call changes nothing.
  auto barrier = empty.barrier(0);
  barrier->fail("ignored");
  EXPECT_EQ(empty.filled, 0);
  MainLoopDriver::drain();
  EXPECT_EQ(empty.filled, 1);
  EXPECT_EQ(empty.failed, 0);
}

TEST(BarrierTest, TheCompletionRunsOnItsQueueAtOnceWhenSettledThere) {
  // Settled on the completion's own thread: it runs before the call returns.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed" : "filled");
    BarrierOutcome outcome;
    // One slot, so the first call settles it on the main thread, and the count is checked without
    // draining.
    auto barrier = outcome.barrier(1);
    if (fails) {
      barrier->fail("gone");
    } else {
      barrier->fill(0, "a");
    }
    EXPECT_EQ(outcome.filled + outcome.failed, 1);
  }

  // Settled elsewhere, for another queue: posted there.
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed elsewhere" : "filled elsewhere");
    auto queue = dispatch::SerialQueue::create("barrier-completion");
    std::atomic<int> onQueue{0};
    std::atomic<int> offQueue{0};
    // Atomic counters, since the completion runs on a thread other than the test's.
    auto count = [&] { ++(queue->isCurrent() ? onQueue : offQueue); };
    auto barrier = std::make_shared<Words>(
        2, queue, [count](std::vector<std::string>) { count(); },
        [count](std::string) { count(); });
    barrier->fill(0, "a");
    // From the main thread, a completion bound for the serial queue is not run inline.
    if (fails) {
      barrier->fail("gone");
    } else {
      // The second fill runs on a global-queue thread, not the serial queue's, so here too the
      // completion is posted to the serial queue.
      dispatch::globalQueue()->async([barrier] { barrier->fill(1, "b"); });
    }
    EXPECT_TRUE(MainLoopDriver::pumpUntil([&] { return onQueue + offQueue > 0; }));
    EXPECT_EQ(onQueue, 1);
    EXPECT_EQ(offQueue, 0);
  }
}
