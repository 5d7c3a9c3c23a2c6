/*
 * Checks that a Group counts enters against leaves. Notify callbacks reach the given queue only
 * once the count is back at zero. A wait returns Success on the last leave, or TimedOut when the
 * test clock reaches its bound.
 */
#include "platform/dispatch/Group.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "tests/platform/dispatch/DispatchTestSupport.h"

using namespace std::chrono_literals;
using base::Clock;
using dispatch::Group;
using dispatch::MainQueue;
using dispatch::WaitResult;

TEST(GroupTest, NotifiesOnceAfterTheLastLeave) {
  auto group = std::make_shared<Group>();
  int notified = 0;
  // Three enters need three leaves before the notify below may run, so after two leaves the count
  // is still one and the drain runs nothing.
  for (int i = 0; i < 3; ++i) group->enter();
  group->notify(MainQueue::shared(), [&] { ++notified; });

  group->leave();
  group->leave();
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(notified, 0);

  // The last leave comes from a worker, yet the notify still lands on the main queue, so pumpUntil
  // has to wait for that post back.
  dispatch::globalQueue()->async([group] { group->leave(); });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return notified > 0; }));
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(notified, 1);

  // An empty group notifies at once.
  group->notify(MainQueue::shared(), [&] { ++notified; });
  dispatch::MainLoopDriver::drain();
  EXPECT_EQ(notified, 2);
}

TEST(GroupTest, WaitEndsOnTheLastLeaveOrTimesOutOnTheClock) {
  auto group = std::make_shared<Group>();
  group->enter();
  std::optional<WaitResult> first;
  dispatch::globalQueue()->async([group, &first] {
    // Nobody leaves during this wait, so it ends TimedOut once the pump steps the test clock to
    // 5s, inside the 10s bound.
    auto result = group->wait(5s);
    MainQueue::shared()->async([&first, result] { first = result; });
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return first.has_value(); }, 10s));
  EXPECT_EQ(first, WaitResult::TimedOut);
  EXPECT_EQ(Clock::now(), 5s);

  std::optional<WaitResult> second;
  dispatch::globalQueue()->async([group, &second] {
    auto result = group->wait(5s);
    MainQueue::shared()->async([&second, result] { second = result; });
  });
  // The leave ends the second wait with Success before any deadline, so the clock stays at 5s.
  group->leave();
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return second.has_value(); }));
  EXPECT_EQ(second, WaitResult::Success);
  EXPECT_EQ(Clock::now(), 5s);
  // The count is zero here, so even a zero timeout succeeds at once.
  EXPECT_EQ(group->wait(0s), WaitResult::Success);
}
