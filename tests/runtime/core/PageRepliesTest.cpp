/*
 * Checks how a plug-in call's reply reaches the page in each way a reply can be held: once only,
 * as a stream, as a success/fail pair, and through the two helpers that do work off the main
 * thread and answer on it. SetUp registers ReplyKindsPlugin under the service name "Replies". Each
 * test then runs a call through the harness with its callback id as the first argument, drains the
 * main loop, and reads what the harness recorded: the answers for that id, the double answers and
 * the dropped callbacks. The plug-in reports how its reply looked mid-call through static flags,
 * because the tests hold no plug-in object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/objc/ClassBuilder.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageCallback.h"
#include "runtime/core/PageStream.h"
#include "runtime/core/PostAndReply.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SplitReply.h"
#include "testing/PluginHarness.h"

using omvi::testing::PluginHarness;

namespace {

// Builds an OK result whose message is the given number, so a test can trace each answer back to
// the step that sent it.
std::shared_ptr<SLXPluginResult> okNumber(long value) {
  return SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, value);
}

// Answers its call's reply in each of the three ways a reply can be held.
class ReplyKindsPlugin : public PGPlugin {
 public:
  // Once only: the final answer consumes the reply, even with a result that would keep the
  // callback; what follows reaches nobody.
  void once(const std::shared_ptr<PGMethod>& command) {
    auto reply = command->takeCallback();
    auto kept = okNumber(1);
    // Asking to keep the callback must not matter: the test still expects one message, 1, and
    // openAfterAnswer false.
    kept->setKeepCallback(true);
    std::move(reply).answer(*kept);
    // NOLINTNEXTLINE(bugprone-use-after-move): a consumed reply is what this looks at.
    openAfterAnswer = reply.isOpen();
    // This second answer must reach nobody: the test sees only message 1 and no dropped callback.
    std::move(reply).answer(*okNumber(2));
  }
  // A stream: its events keep the callback whatever their results say, until it is closed (with
  // a last answer when the call's second argument says so); events after that reach nobody.
  void stream(const std::shared_ptr<PGMethod>& command) {
    omvi::core::PageStream events(command->takeCallback());
    // The tests pass "quiet" or "last" here, and only "last" gives a closing answer.
    const bool withLast = command->getArgumentAtIndex(1) == "last";
    // Sends messages 1, 2 and 3 with default results; the test still expects keepCallback on each
    // of them.
    for (long i = 1; i <= 3; ++i) events.send(*okNumber(i));
    openBeforeClose = events.isOpen();
    if (withLast) {
      // The closing answer 4 is the only one whose keepCallback is false.
      events.close(*okNumber(4));
    } else {
      // Closing without a result adds no message, so in the "quiet" case all three answers keep
      // the callback.
      events.close();
    }
    openAfterClose = events.isOpen();
    // Message 5 must not appear in either case.
    events.send(*okNumber(5));
  }
  // A success/fail pair: the halves named by the call's second argument fire in order ('s' the
  // success half, 'f' the failure half).
  void split(const std::shared_ptr<PGMethod>& command) {
    // Both lambdas capture copies of the same SplitReply. The tests show that only the first half
    // to fire answers, with status 1 for 's' and 2 for 'f'. A later half is reported as answered
    // twice, and firing no half at all reports the reply as dropped.
    omvi::core::SplitReply reply(command->takeCallback());
    auto success = [this, reply] { toSucessCallback(reply.take(), 1L); };
    auto failure = [this, reply] { toErrorCallback(reply.take(), 5, "failed"); };
    // Any character other than 's' or 'f' is skipped, and an empty argument fires no half.
    for (char half : command->getArgumentAtIndex(1).get<std::string>()) {
      if (half == 's') success();
      if (half == 'f') failure();
    }
  }

  // Each flag starts at the opposite of what its test expects, so a method that never sets it
  // makes the test fail.
  static inline bool openAfterAnswer = true;
  static inline bool openBeforeClose = false;
  static inline bool openAfterClose = true;
};

class PageRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<PluginHarness>();
    // Registers the class with the Objective-C style selectors that the harness's method names
    // resolve to.
    objc::ClassBuilder<ReplyKindsPlugin>("TestReplyKindsPlugin")
        .superclass("PGPlugin")
        .method("once:", &ReplyKindsPlugin::once)
        .method("stream:", &ReplyKindsPlugin::stream)
        .method("split:", &ReplyKindsPlugin::split)
        .registerClass();
    // Maps the service name "Replies" to the registered class name, so exec("Replies", "once",
    // ...) reaches once:.
    harness_->app()->featureList()->setPuginInfo("Replies", "TestReplyKindsPlugin");
  }

  // Collects the message of each answer for the id, in the order the harness recorded them.
  std::vector<Json> messagesOf(const std::string& callbackId) const {
    std::vector<Json> out;
    for (const auto& answer : harness_->answers(callbackId)) out.push_back(answer.message());
    return out;
  }

  std::unique_ptr<PluginHarness> harness_;
};

TEST_F(PageRepliesTest, AOnceOnlyReplyIsConsumedByItsAnswer) {
  // The single argument is the callback id that answers are filed under.
  harness_->exec("Replies", "once", Json{"once"});
  harness_->drain();
  EXPECT_FALSE(ReplyKindsPlugin::openAfterAnswer);
  EXPECT_EQ(messagesOf("once"), std::vector<Json>{1});
  EXPECT_TRUE(harness_->droppedCallbacks().empty());
}

TEST_F(PageRepliesTest, AStreamKeepsTheCallbackUntilItIsClosed) {
  struct Case {
    const char* closing;
    std::vector<Json> messages;
  };
  // "quiet" closes with no last answer; "last" closes with 4.
  const Case cases[] = {{"quiet", {1, 2, 3}}, {"last", {1, 2, 3, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.closing);
    // A separate id per case keeps one case's answers out of the next case's checks.
    const std::string callbackId = std::string("stream-") + c.closing;
    // The flags are static and outlive each call, so they are reset before every case.
    ReplyKindsPlugin::openBeforeClose = false;
    ReplyKindsPlugin::openAfterClose = true;
    harness_->exec("Replies", "stream", Json{callbackId, c.closing});
    harness_->drain();
    EXPECT_TRUE(ReplyKindsPlugin::openBeforeClose);
    EXPECT_FALSE(ReplyKindsPlugin::openAfterClose);
    EXPECT_EQ(messagesOf(callbackId), c.messages);
    const auto answers = harness_->answers(callbackId);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      // Only a last answer lets the page's callback go.
      EXPECT_EQ(answers[i].keepCallback(), i < 3) << "answer " << i;
    }
  }
  EXPECT_TRUE(harness_->droppedCallbacks().empty());
}

TEST_F(PageRepliesTest, ASplitReplyAnswersOnceAndReportsBothHalvesFiring) {
  using Calls = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* halves;
    // The one answer's status; 0 for none.
    int status;
    bool reportedTwice;
    bool dropped;
  };
  // For example, "fs" fires the failure half first, giving one answer with status 2, and then
  // reports the success half as a second answer. "" fires neither half, so the reply is dropped
  // and reported.
  const Case cases[] = {
      {"s", 1, false, false}, {"f", 2, false, false}, {"sf", 1, true, false},
      {"fs", 2, true, false}, {"ss", 1, true, false}, {"", 0, false, true},
  };
  // Each case's reports, of its own callback id.
  auto reportsOf = [](const Calls& calls, const std::string& callbackId) {
    Calls out;
    for (const auto& call : calls) {
      if (call.first == callbackId) out.push_back(call);
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("halves \"") + c.halves + "\"");
    const std::string callbackId = std::string("pair-") + c.halves;
    harness_->exec("Replies", "split", Json{callbackId, c.halves});
    harness_->drain();
    const auto answers = harness_->answers(callbackId);
    // Using ASSERT stops the case before front() is read on an empty list.
    ASSERT_EQ(answers.size(), c.status ? 1u : 0u);
    if (c.status) EXPECT_EQ(answers.front().status(), c.status);
#ifndef NDEBUG
    const Calls reported{{callbackId, "Replies.split"}};
    EXPECT_EQ(reportsOf(harness_->answeredTwice(), callbackId),
              c.reportedTwice ? reported : Calls{});
    EXPECT_EQ(reportsOf(harness_->droppedCallbacks(), callbackId), c.dropped ? reported : Calls{});
#else
    (void)reportsOf;
#endif
  }
}

TEST_F(PageRepliesTest, PostAndReplyAnswersOnceOnTheMainThreadOrDropsTheReplyOfAPluginGone) {
  // What the helper calls back: any object a plug-in's work answers through.
  struct Owner {
    bool answeredOnMain = false;
  };
  struct Case {
    const char* callbackId;
    bool ownerStays;
  };
  const Case cases[] = {{"later-kept", true}, {"later-gone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callbackId);
    auto owner = std::make_shared<Owner>();
    auto queue = dispatch::SerialQueue::create("replies.work");
    std::atomic<bool> workOffMain{false};
    // The work lambda runs on the serial queue and returns 6. The second lambda then gets the
    // owner and the reply on the main thread and answers with that value.
    omvi::core::postAndReply(
        queue, owner, omvi::core::PageCallback(harness_->page(), c.callbackId, "Replies.later"),
        [&workOffMain] {
          workOffMain = !dispatch::isMainThread();
          return 6L;
        },
        [](Owner& self, omvi::core::PageCallback reply, long value) {
          self.answeredOnMain = dispatch::isMainThread();
          std::move(reply).answer(*okNumber(value));
        });
    // A weak_ptr lets the test see whether the helper kept the owner alive.
    const std::weak_ptr<Owner> watched = owner;
    // The answer waits for the main loop, which has not turned yet.
    if (!c.ownerStays) owner.reset();
    std::atomic<bool> workPassed{false};
    // The queue is serial, so this marker runs only after the work finished. By then the
    // main-thread step has been handed off.
    queue->async([&workPassed] { workPassed = true; });
    ASSERT_TRUE(harness_->pumpUntil([&] { return workPassed.load(); }));
    // Draining runs the main-thread step: it answers if the owner is alive, and otherwise drops
    // the reply.
    harness_->drain();
    EXPECT_TRUE(workOffMain);
    EXPECT_TRUE(harness_->answeredTwice().empty());
    if (c.ownerStays) {
      ASSERT_TRUE(harness_->waitForAnswer(c.callbackId));
      EXPECT_EQ(messagesOf(c.callbackId), std::vector<Json>{6});
      EXPECT_TRUE(owner->answeredOnMain);
      EXPECT_TRUE(harness_->droppedCallbacks().empty());
    } else {
      // The owner was freed, so the helper held it only weakly.
      EXPECT_TRUE(watched.expired());
      EXPECT_TRUE(messagesOf(c.callbackId).empty());
#ifndef NDEBUG
      using Calls = std::vector<std::pair<std::string, std::string>>;
      // The drop is reported with the callback id and the name given to PageCallback.
      EXPECT_EQ(harness_->droppedCallbacks(), (Calls{{c.callbackId, "Replies.later"}}));
#endif
    }
  }
}

TEST_F(PageRepliesTest,
       AnswerOnMainHandsWhatTheWorkGaveToTheMainThreadOrDropsTheReplyOfAPluginGone) {
  struct Owner {
    bool answeredOnMain = false;
  };
  struct Case {
    const char* callbackId;
    bool ownerStays;
  };
  const Case cases[] = {{"loaded-kept", true}, {"loaded-gone", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callbackId);
    auto owner = std::make_shared<Owner>();
    // The returned completion takes a long and a move-only unique_ptr, which it must forward to
    // the answer lambda. 4 + 3 gives the expected message 7.
    auto done = omvi::core::answerOnMain<long, std::unique_ptr<long>>(
        owner, omvi::core::PageCallback(harness_->page(), c.callbackId, "Replies.loaded"),
        [](Owner& self, omvi::core::PageCallback reply, long value, std::unique_ptr<long> more) {
          self.answeredOnMain = dispatch::isMainThread();
          std::move(reply).answer(*okNumber(value + *more));
        });
    const std::weak_ptr<Owner> watched = owner;
    if (!c.ownerStays) owner.reset();
    // The completion is called off the main thread, as a framework's loader calls it.
    auto queue = dispatch::SerialQueue::create("replies.loader");
    std::atomic<bool> called{false};
    // The completion is moved into the task and called once, by rvalue, off the main thread.
    queue->async([&called, done = std::move(done)]() mutable {
      std::move(done)(4L, std::make_unique<long>(3));
      called = true;
    });
    // Waiting for the flag means the completion has already been called and has posted its
    // main-thread step.
    ASSERT_TRUE(harness_->pumpUntil([&] { return called.load(); }));
    harness_->drain();
    EXPECT_TRUE(harness_->answeredTwice().empty());
    if (c.ownerStays) {
      ASSERT_TRUE(harness_->waitForAnswer(c.callbackId));
      EXPECT_EQ(messagesOf(c.callbackId), std::vector<Json>{7});
      EXPECT_TRUE(owner->answeredOnMain);
      EXPECT_TRUE(harness_->droppedCallbacks().empty());
    } else {
      EXPECT_TRUE(watched.expired());
      EXPECT_TRUE(messagesOf(c.callbackId).empty());
#ifndef NDEBUG
      using Calls = std::vector<std::pair<std::string, std::string>>;
      EXPECT_EQ(harness_->droppedCallbacks(), (Calls{{c.callbackId, "Replies.loaded"}}));
#endif
    }
  }
}

}  // namespace
