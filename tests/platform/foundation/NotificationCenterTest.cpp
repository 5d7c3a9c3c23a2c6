/*
 * Tests that NotificationCenter::defaultCenter() picks observers by name and by sender identity,
 * delivers userInfo and the sender, and drops observers by token or by owner pointer, also from
 * inside a callback. Each test registers callbacks that capture locals by reference, posts, and
 * checks the result as soon as post returns. The last two tests show that
 * base::ProcessState::resetAll() empties the center and that concurrent posts run callbacks on the
 * thread that posted.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/ProcessState.h"

namespace {

using ns::Notification;
using ns::NotificationCenter;

TEST(NotificationCenterTest, FiltersByNameAndBySenderIdentity) {
  auto& center = NotificationCenter::defaultCenter();
  auto frameA = std::make_shared<int>(1);
  auto frameB = std::make_shared<int>(2);
  std::vector<std::string> heard;
  // Trace: this observer wants close from any sender, the next wants close from frameA only, and
  // the third wants any name (the empty string) from frameB only. So close/frameA gives any:close
  // then A, close/frameB gives any:close then B:close, show/frameB gives only B:show, close with
  // no sender reaches only the first, and other/frameA reaches none.
  center.addObserver("close", [&](const Notification& n) { heard.push_back("any:" + n.name); });
  center.addObserver("close", frameA, [&](const Notification&) { heard.push_back("A"); });
  center.addObserver("", frameB, [&](const Notification& n) { heard.push_back("B:" + n.name); });

  center.post("close", frameA);
  center.post("close", frameB);
  center.post("show", frameB);
  center.post("close");
  center.post("other", frameA);
  EXPECT_EQ(heard, (std::vector<std::string>{"any:close", "A", "any:close", "B:close", "B:show",
                                             "any:close"}));
}

TEST(NotificationCenterTest, SenderIdentityIgnoresTheStaticTypeOfThePointer) {
  struct Base {
    virtual ~Base() = default;
    int a = 0;
  };
  struct Other {
    virtual ~Other() = default;
    int b = 0;
  };
  struct Both : Base, Other {};
  auto both = std::make_shared<Both>();
  std::shared_ptr<Other> asOther = both;  // a different address, the same object
  int calls = 0;
  // The observer is registered through Base and the post comes through Other, so the two pointers
  // hold different addresses; the single call shows that matching goes by the object they share.
  NotificationCenter::defaultCenter().addObserver("n", std::shared_ptr<Base>(both),
                                                  [&](const Notification&) { ++calls; });
  NotificationCenter::defaultCenter().post("n", asOther);
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, TheFilterDoesNotKeepTheSenderAlive) {
  auto sender = std::make_shared<std::string>("frame");
  std::weak_ptr<std::string> watch = sender;
  int calls = 0;
  NotificationCenter::defaultCenter().addObserver("n", sender,
                                                  [&](const Notification&) { ++calls; });
  // Freeing the string here shows the registration holds no owning reference to its sender.
  sender.reset();
  EXPECT_TRUE(watch.expired());
  // A new object, even at the same address, is another sender.
  NotificationCenter::defaultCenter().post("n", std::make_shared<std::string>("frame"));
  EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, DeliversUserInfoAndTheSender) {
  auto sender = std::make_shared<int>(7);
  Json received;
  std::shared_ptr<void> from;
  NotificationCenter::defaultCenter().addObserver("push", [&](const Notification& n) {
    received = n.userInfo;
    from = n.object;
  });
  NotificationCenter::defaultCenter().post("push", sender, Json{{"payload", "hi"}});
  EXPECT_EQ(received["payload"], "hi");
  EXPECT_EQ(*std::static_pointer_cast<int>(from), 7);
}

TEST(NotificationCenterTest, RemovalDuringDeliveryStopsLaterCallbacks) {
  auto& center = NotificationCenter::defaultCenter();
  std::vector<std::string> heard;
  NotificationCenter::Token second;
  NotificationCenter::Token self;
  center.addObserver("n", [&](const Notification&) {
    heard.push_back("first");
    center.removeObserver(second);
  });
  second = center.addObserver("n", [&](const Notification&) { heard.push_back("second"); });
  self = center.addObserver("n", [&](const Notification&) {
    heard.push_back("self");
    center.removeObserver(self);
    // Added during a post: first hears the next one.
    center.addObserver("n", [&](const Notification&) { heard.push_back("late"); });
  });
  // Trace: in the first post, first removes second before second is reached, so the removal takes
  // effect within that delivery; then self removes itself and adds late, which this post skips. In
  // the second post, first runs and removes the spent token again harmlessly, and late runs.
  center.post("n");
  center.post("n");
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "self", "first", "late"}));
}

TEST(NotificationCenterTest, RemovesEveryRegistrationOfAnObserver) {
  auto& center = NotificationCenter::defaultCenter();
  int owner = 0;
  int other = 0;
  int calls = 0;
  center.addObserver(
      "a", [&](const Notification&) { ++calls; }, &owner);
  center.addObserver(
      "b", [&](const Notification&) { ++calls; }, &owner);
  center.addObserver(
      "a", [&](const Notification&) { calls += 100; }, &other);
  center.removeObserver(&owner, "b");
  center.post("b");
  EXPECT_EQ(calls, 0);
  // Removing by owner with a name dropped only the b registration; without a name, owner's a
  // registration goes too, leaving only other's +100.
  center.removeObserver(&owner);
  center.post("a");
  EXPECT_EQ(calls, 100);
}

TEST(NotificationCenterTest, ResetDropsAllObservers) {
  int calls = 0;
  NotificationCenter::defaultCenter().addObserver("n", [&](const Notification&) { ++calls; });
  base::ProcessState::resetAll();
  NotificationCenter::defaultCenter().post("n");
  EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, PostsFromManyThreadsAreDeliveredOnThePostingThread) {
  auto& center = NotificationCenter::defaultCenter();
  std::atomic<int> calls{0};
  std::atomic<int> wrongThread{0};
  // Each thread has its own marker, so a mismatch appears only if a callback runs off the posting
  // thread.
  thread_local int marker = 0;
  center.addObserver("tick", [&](const Notification& n) {
    if (n.userInfo["thread"].get<int>() != marker) ++wrongThread;
    ++calls;
  });
  std::vector<std::thread> threads;
  for (int t = 1; t <= 4; ++t) {
    threads.emplace_back([&center, t] {
      marker = t;
      for (int i = 0; i < 200; ++i) {
        center.post("tick", nullptr, Json{{"thread", t}});
        // Churn registrations while others post.
        auto token = center.addObserver("tick", [](const Notification&) {});
        center.removeObserver(token);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads × 200 posts = 800: each post reached the counting observer exactly once while the
  // empty observers came and went.
  EXPECT_EQ(calls.load(), 800);
  EXPECT_EQ(wrongThread.load(), 0);
}

}  // namespace
