// Calls on several threads while other code replaces the operation they read: every call answers
// a whole operation's text, and no context is freed while a call uses it (the sanitizers watch).
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "tests/widget-module/WidgetModule.h"

namespace {

using omvi::testing::CountedContext;
using omvi::testing::kPinText;
using omvi::testing::take;
using omvi::testing::WidgetModule;

// A caller may see the module's fixed pin text or any replacement's "replacement N"; a torn or
// mixed text fails this check.
bool isWholeAnswer(const std::string& text) {
  return text == kPinText || text.starts_with("replacement ");
}

TEST(WidgetModuleConcurrencyTest, CallsRunWhileAnotherThreadReplacesTheOperation) {
  const WidgetModule& m = WidgetModule::shared();
  // The class methods of this class and requestPinByJs read the same slot, so callers alternate
  // between the two paths by the parity of i + caller.
  objc::Class* entry = objc::getClass("KRXSDKModulesOstrandBusinessWidgetIndexSwift");
  ASSERT_NE(entry, nullptr);
  const OBWTextOperation original = m.getRequestPin();
  constexpr int kCallers = 4;
  constexpr int kCalls = 400;
  constexpr int kReplacements = 300;

  std::atomic<int> freed{0};
  std::atomic<int> badAnswers{0};
  // The count kCallers + 1 covers every caller and the replacing thread, so all of them begin at
  // once and the calls overlap the replacements.
  std::latch start(kCallers + 1);
  std::vector<std::thread> threads;
  for (int caller = 0; caller < kCallers; ++caller) {
    threads.emplace_back([&, caller] {
      start.arrive_and_wait();
      for (int i = 0; i < kCalls; ++i) {
        std::string answer =
            (i + caller) % 2 == 0
                ? objc::send<std::string>(entry, objc::sel("s_requestPinBusinessWidgetByJs"))
                      .value_or("")
                : take(m.requestPinByJs());
        if (!isWholeAnswer(answer)) ++badAnswers;
      }
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int i = 0; i < kReplacements; ++i) {
      // Each context starts with one reference; setRequestPin takes its own, and releaseOwn then
      // drops the creator's, leaving the slot as the only holder.
      auto* context = CountedContext::make("replacement " + std::to_string(i), freed);
      m.setRequestPin(context->textOperation());
      context->releaseOwn();
    }
  });
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(badAnswers, 0);
  // Every replacement but the last has been superseded and then released once no call held it:
  // with 300 replacements, 299 are freed.
  EXPECT_EQ(freed, kReplacements - 1) << "only the operation in force is still held";
  // Putting the original back drops the slot's reference to the last replacement, which brings
  // freed to 300.
  ASSERT_TRUE(m.setRequestPin(original));
  EXPECT_EQ(freed, kReplacements);
}

// Blocks a call inside its operation until the test lets it go.
struct SlowContext : CountedContext {
  using CountedContext::CountedContext;
  // entered tells the test that the call is inside the operation; mayReturn keeps it there until
  // the test counts down.
  std::latch entered{1};
  std::latch mayReturn{1};
};

TEST(WidgetModuleConcurrencyTest, AReplacementNeitherWaitsForASlowCallNorFreesItsContext) {
  const WidgetModule& m = WidgetModule::shared();
  const OBWTextOperation original = m.getRequestPin();
  std::atomic<int> freed{0};
  auto* slow = new SlowContext("slow", freed);
  // The lambda captures nothing, so it converts to the operation's plain function pointer.
  ASSERT_TRUE(m.setRequestPin({[](OBWContext* context) {
                                 auto* self = static_cast<SlowContext*>(context);
                                 self->entered.count_down();
                                 self->mayReturn.wait();
                                 return omvi::testing::ownedText(self->answer);
                               },
                               slow}));
  // From here the slot holds slow's only reference, besides any reference the call takes.
  slow->releaseOwn();

  std::string answer;
  std::thread caller([&] { answer = take(m.requestPinByJs()); });
  // Waits until the call is inside the function, so the replacement below certainly overlaps it.
  slow->entered.wait();
  // Would deadlock if a replacement waited for the call.
  ASSERT_TRUE(m.setRequestPin(original));
  // The call holds its own reference, so dropping the slot's reference does not free slow.
  EXPECT_EQ(freed, 0) << "the call still uses the replaced context";
  slow->mayReturn.count_down();
  caller.join();
  EXPECT_EQ(answer, "slow");
  // The call's release after the function returns is the last one, so slow is deleted only now.
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(take(m.requestPinByJs()), kPinText);
}

}  // namespace
