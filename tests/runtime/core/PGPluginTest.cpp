/*
 * Tests the plug-in contract through a harness that sends calls by feature and action and records
 * every answer by callback id and page. Before each test, SetUp clears a shared hook log, builds a
 * fresh harness and registers the test classes by name. It maps "Echo" and "EchoToo" to the echo
 * plug-in, "Broken" to a class that is not a plug-in, and "Missing" to a class name nobody
 * registers. The plug-in's operations answer through the base class's callback helpers or through
 * the call's own reply object. The tests then check answer counts, keep-callback flags, threads
 * and the order of lifecycle hooks in the log.
 */
#include "runtime/core/PGPlugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/objc/ClassBuilder.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PageStream.h"
#include "runtime/core/PluginDispatcher.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SplitReply.h"
#include "testing/PluginHarness.h"

namespace {

using omvi::testing::PluginHarness;

// A function-local static, so every plug-in instance and every test append to one log. SetUp
// clears it, and tests compare it line for line, so the order of hooks matters.
std::vector<std::string>& hookLog() {
  static std::vector<std::string> log;
  return log;
}

// A plug-in whose operations exercise the contract.
class TestEchoPlugin : public PGPlugin {
 public:
  // The "init" line is written only after the base init succeeds, so a refused init leaves no
  // trace. HooksFollowThePageAndTheApp expects this line before "onCreate".
  bool initWithWebView(const std::shared_ptr<SLXCoreAppFrame>& webView,
                       const std::shared_ptr<omvi::core::CoreApp>& appContxt) override {
    if (!PGPlugin::initWithWebView(webView, appContxt)) return false;
    hookLog().push_back("init " + webView->frameID());
    return true;
  }

  // Argument 0 is the callback id and argument 1 goes back unchanged as the message. The first
  // test expects the key order {"b","a"} to survive.
  void echo(const std::shared_ptr<PGMethod>& command) {
    toSucessCallback_withJSON(command->getArgumentAtIndex(0).get<std::string>(),
                              command->getArgumentAtIndex(1));
  }
  // Answers one id twice without keeping it. The tests expect only the 1 to reach the page,
  // because an answer that is not kept closes the callback.
  void twice(const std::shared_ptr<PGMethod>& command) {
    const std::string cb = command->getArgumentAtIndex(0).get<std::string>();
    toSucessCallback(cb, 1L);
    toSucessCallback(cb, 2L);
  }
  // Sends 0, 1 and 2 with keep set, then 3 and 4 without it. The test expects four answers: 3
  // closes the callback, so 4 is dropped.
  void stream(const std::shared_ptr<PGMethod>& command) {
    const std::string cb = command->getArgumentAtIndex(0).get<std::string>();
    for (long i = 0; i < 3; ++i) toSucessCallback(cb, i, true);
    toSucessCallback(cb, 3L, false);
    toSucessCallback(cb, 4L, false);
  }
  // Through the call's own reply as a stream: events from a worker, then the last answer, then
  // one too many.
  void replyStream(const std::shared_ptr<PGMethod>& command) {
    // The runners take copyable tasks; copies of a stream share its callback.
    omvi::core::PageStream reply(command->takeCallback());
    // A second take of the same call is expected to give a closed reply, because the first take
    // already holds the callback.
    replyTakenTwice = command->takeCallback().isOpen();
    // The lambda captures a copy of the stream; since copies share one callback, closing it inside
    // closes it for every copy.
    SLXCore::runInBackgroud([reply] {
      reply.send(*SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, 1));
      reply.close(
          *SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, 2));
      // Checked after close and before the extra send. The test spins until this changes from -1
      // and expects 0.
      replyOpenAfterLast = reply.isOpen() ? 1 : 0;
      // A send after close; the test expects exactly two answers, so this one must never reach the
      // page.
      reply.send(*SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, 3));
    });
  }
  // The callback comes second for this operation.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override {
    // Index of the callback among the call's arguments: 1 for replySecond and 0 for every other
    // operation. For replySecond, the text at index 0 is therefore plain page data.
    return operation == "replySecond" ? 1 : 0;
  }
  void replySecond(const std::shared_ptr<PGMethod>& command) {
    auto reply = command->takeCallback();
    const std::string callbackId = reply.callbackId();
    // Answers with the id the reply took, so the test can see which argument was treated as the
    // callback. The rvalue call consumes the reply.
    std::move(reply).answer(*SLXPluginResult::resultWithStatus_messageAsString(
        omvi::core::CommandStatus::OK, callbackId));
  }
  // Replies let go: never answered (from a worker), closed on purpose, and a stream that ends
  // without a last answer; one kept until the plug-in goes.
  void dropReply(const std::shared_ptr<PGMethod>& command) {
    // The worker's copy is reset to an empty reply, so the last holder lets go without an answer,
    // and off the main thread. Debug builds are expected to report it as ("lost",
    // "Echo.dropReply").
    omvi::core::SplitReply reply(command->takeCallback());
    SLXCore::runInBackgroud([reply]() mutable { reply = {}; });
  }
  // Closes the reply without answering; the test expects no answer and no dropped report.
  void dismissReply(const std::shared_ptr<PGMethod>& command) { command->takeCallback().dismiss(); }
  // One event is sent, then the stream goes out of scope without a last answer. The test expects
  // one answer and no dropped report.
  void streamThenDrop(const std::shared_ptr<PGMethod>& command) {
    omvi::core::PageStream stream(command->takeCallback());
    stream.send(*SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, 1));
  }
  // The reply lives in the field until the plug-in goes. Closing its page must release it without
  // a dropped report.
  void holdReply(const std::shared_ptr<PGMethod>& command) { held_ = command->takeCallback(); }
  omvi::core::PageCallback held_;
  // Static, so the test can read what the instance wrote without holding the instance.
  static inline bool replyTakenTwice = false;
  // Written by the worker after the page has its last answer: -1 until then.
  static inline std::atomic<int> replyOpenAfterLast{-1};

  // The test expects the call to count as dispatched, its error text to contain "kaboom", and the
  // plug-in to answer normally afterwards.
  void boom(const std::shared_ptr<PGMethod>&) { throw std::runtime_error("kaboom"); }
  void later(const std::shared_ptr<PGMethod>& command) {
    const std::string cb = command->getArgumentAtIndex(0).get<std::string>();
    // A weak pointer, so a worker that outlives the plug-in (for example after its page closes)
    // finds nothing to answer through.
    std::weak_ptr<PGPlugin> weak = std::static_pointer_cast<PGPlugin>(shared_from_this());
    SLXCore::runInBackgroud([weak, cb] {
      // A task that ran on the main thread answers nothing, so the test that waits for "from a
      // worker" passes only if the task really ran on a worker.
      if (dispatch::isMainThread()) return;
      if (auto self = weak.lock()) self->toSucessCallback(cb, std::string("from a worker"));
    });
  }
  void fail(const std::shared_ptr<PGMethod>& command) {
    const std::string cb = command->getArgumentAtIndex(0).get<std::string>();
    // Argument 1 is the error code; errorMsgWithCode picks the text that goes with it.
    long code = command->getArgumentAtIndex(1).get<long>();
    toErrorCallback(cb, code);
  }
  // The error's code and its localized description become the answer's "code" and "message".
  void failWithError(const std::shared_ptr<PGMethod>& command) {
    toErrorCallback_withNSError(
        command->getArgumentAtIndex(0).get<std::string>(),
        ns::Error("test", 513, Json{{"NSLocalizedDescription", "no permission"}}));
  }
  // Argument 1 names the target page by frame id. The message carries the calling page's id, and
  // keep is false.
  void toOtherPage(const std::shared_ptr<PGMethod>& command) {
    toSucessCallback_inWebview_withJSON_keepCallback(
        command->getArgumentAtIndex(0).get<std::string>(),
        command->getArgumentAtIndex(1).get<std::string>(), Json{{"from", command->htmlID()}},
        false);
  }
  // A synchronous operation: its return value is script text, not a callback answer.
  std::string syncEcho(const std::shared_ptr<PGMethod>& command) {
    return resultWithJSON(Json{{"args", command->arguments()}, {"page", command->htmlID()}});
  }
  std::string syncNil(const std::shared_ptr<PGMethod>&) { return resultWithNull(); }
  // Reports the thread the operation ran on; called from a script thread, the test expects
  // "script".
  void whereAmI(const std::shared_ptr<PGMethod>& command) {
    toSucessCallback(command->getArgumentAtIndex(0).get<std::string>(),
                     std::string(dispatch::isMainThread() ? "main" : "script"));
  }

  // Only 77 gets its own text; every other code falls through to the base, which gives "User
  // cancelled", "Not supported" or "Unknown error" in the error test.
  std::string errorMsgWithCode(long code) override {
    if (code == 77) return "seventy-seven";
    return PGPlugin::errorMsgWithCode(code);
  }

  void onCreate() override { hookLog().push_back("onCreate"); }
  void onDestroy() override { hookLog().push_back("onDestroy"); }
  // The line is logged first, then the base's handling runs. After the close, the test expects the
  // plug-in's page and app to be null.
  void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) override {
    hookLog().push_back("onAppFrameWillClose " + frame->frameID());
    PGPlugin::onAppFrameWillClose(frame);
  }
  void onAppStarted(const Json&) override { hookLog().push_back("onAppStarted"); }
  void onAppClose() override { hookLog().push_back("onAppClose"); }
  void onAppEnterBackground() override { hookLog().push_back("onAppEnterBackground"); }
  void onAppEnterForeground() override { hookLog().push_back("onAppEnterForeground"); }
  void onNeedLayout() override { hookLog().push_back("onNeedLayout"); }
};

// A class of the table that is not a plug-in.
class NotAPlugin : public objc::Object {};

// Runs in every SetUp. Selectors end in ':' while calls name actions without it; the error test
// expects "syncEcho:" written with the colon to be refused.
void registerTestClasses() {
  objc::ClassBuilder<TestEchoPlugin>("TestEchoPlugin")
      .superclass("PGPlugin")
      .method("echo:", &TestEchoPlugin::echo)
      .method("twice:", &TestEchoPlugin::twice)
      .method("stream:", &TestEchoPlugin::stream)
      .method("boom:", &TestEchoPlugin::boom)
      .method("replyStream:", &TestEchoPlugin::replyStream)
      .method("replySecond:", &TestEchoPlugin::replySecond)
      .method("dropReply:", &TestEchoPlugin::dropReply)
      .method("dismissReply:", &TestEchoPlugin::dismissReply)
      .method("streamThenDrop:", &TestEchoPlugin::streamThenDrop)
      .method("holdReply:", &TestEchoPlugin::holdReply)
      .method("later:", &TestEchoPlugin::later)
      .method("fail:", &TestEchoPlugin::fail)
      .method("failWithError:", &TestEchoPlugin::failWithError)
      .method("toOtherPage:", &TestEchoPlugin::toOtherPage)
      .method("syncEcho:", &TestEchoPlugin::syncEcho)
      .method("syncNil:", &TestEchoPlugin::syncNil)
      .method("whereAmI:", &TestEchoPlugin::whereAmI)
      .registerClass();
  // Registered without PGPlugin as superclass, so the "Broken" feature resolves to a class that
  // cannot serve calls.
  objc::ClassBuilder<NotAPlugin>("TestNotAPlugin").registerClass();
}

class PGPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hookLog().clear();
    harness_ = std::make_unique<PluginHarness>();
    registerTestClasses();
    // Feature names are bound to class names in the app's feature list; the bindings are set after
    // the classes are registered.
    auto features = harness_->app()->featureList();
    features->setPuginInfo("Echo", "TestEchoPlugin");
    features->setPuginInfo("EchoToo", "TestEchoPlugin");
    features->setPuginInfo("Broken", "TestNotAPlugin");
    features->setPuginInfo("Missing", "TestNoSuchClass");
  }
  // Resetting the harness tears down its plug-ins before the next test; their hook lines are
  // cleared by the next SetUp.
  void TearDown() override { harness_.reset(); }

  std::unique_ptr<PluginHarness> harness_;
};

// call sends the action and waits for an answer on the given id. It expects the answer on the
// calling page, with status OK and keep false.
TEST_F(PGPluginTest, OperationsAreFoundByNameAndAnswerTheirCallback) {
  auto answer = harness_->call("Echo", "echo", Json{"cb1", {{"b", 2}, {"a", 1}}}, "cb1");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->page, harness_->page()->frameID());
  EXPECT_EQ(answer->status(), static_cast<int>(omvi::core::CommandStatus::OK));
  EXPECT_EQ(answer->message(), (Json{{"b", 2}, {"a", 1}}));
  EXPECT_FALSE(answer->keepCallback());
}

// Each case fails without dispatch, both async and sync: unknown feature, unknown or empty
// operation, a class that is not a plug-in, a class never registered, and the selector spelling.
// No answer is recorded.
TEST_F(PGPluginTest, MissingFeaturesClassesAndOperationsAnswerErrors) {
  struct Case {
    const char* feature;
    const char* action;
  };
  const Case cases[] = {
      {"NoSuchFeature", "echo"}, {"Echo", "noSuchOperation"}, {"Echo", ""},
      {"Broken", "echo"},        {"Missing", "echo"},         {"Echo", "syncEcho:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.feature) + "." + c.action);
    // The sole argument "cb" would be the callback id if anything were dispatched.
    auto result = harness_->exec(c.feature, c.action, Json{"cb"});
    EXPECT_FALSE(result.dispatched);
    ASSERT_TRUE(result.errorCode.has_value());
    EXPECT_FALSE(result.errorMessage.empty());
    auto sync = harness_->execSync(c.feature, c.action, Json{"cb"});
    EXPECT_FALSE(sync.ok());
  }
  EXPECT_TRUE(harness_->answers().empty());
}

TEST_F(PGPluginTest, AnOperationThatThrowsIsAnsweredAsAnError) {
  auto result = harness_->exec("Echo", "boom", Json::array());
  EXPECT_TRUE(result.dispatched);
  ASSERT_TRUE(result.errorCode.has_value());
  EXPECT_NE(result.errorMessage.find("kaboom"), std::string::npos);
  // The plug-in still works afterwards.
  EXPECT_TRUE(harness_->call("Echo", "echo", Json{"cb2", Json::object()}, "cb2").has_value());
}

// Instances are keyed by page and class, not by feature name. "EchoToo" gets the same object; a
// second page gets its own, so onCreate is logged exactly twice.
TEST_F(PGPluginTest, OneInstancePerPageAndClass) {
  auto first = harness_->plugin<TestEchoPlugin>("Echo");
  ASSERT_TRUE(first);
  EXPECT_EQ(harness_->plugin<TestEchoPlugin>("Echo"), first);
  // Two features served by one class share the page's instance.
  EXPECT_EQ(harness_->plugin<TestEchoPlugin>("EchoToo"), first);
  auto other = harness_->openPage("second");
  auto second = harness_->plugin<TestEchoPlugin>("Echo", other);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(first->JSFrameContext(), harness_->page());
  EXPECT_EQ(second->JSFrameContext(), other);
  EXPECT_EQ(first->appContext(), harness_->app());
  int creates = 0;
  // Counts the "onCreate" lines, one for each instance made.
  for (const auto& line : hookLog()) creates += line == "onCreate";
  EXPECT_EQ(creates, 2);
}

// Trace: "twice" gives one answer, "stream" gives four, and a fresh "twice" on the closed id
// brings the total for "once" to two.
TEST_F(PGPluginTest, ACallbackIsAnsweredOnceUnlessKept) {
  harness_->exec("Echo", "twice", Json{"once"});
  harness_->drain();
  auto answers = harness_->answers("once");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].message(), 1);
  // The page reports the id closed after the single non-kept answer.
  EXPECT_TRUE(harness_->page()->isCallbackClosed("once"));

  harness_->exec("Echo", "stream", Json{"events"});
  harness_->drain();
  answers = harness_->answers("events");
  ASSERT_EQ(answers.size(), 4u);
  for (long i = 0; i < 3; ++i) {
    EXPECT_EQ(answers[i].message(), i);
    EXPECT_TRUE(answers[i].keepCallback());
  }
  EXPECT_EQ(answers[3].message(), 3);

  // A new call that names the id opens it again.
  harness_->exec("Echo", "twice", Json{"once"});
  // After the reopening call, the second "twice" adds one answer, not two.
  harness_->drain();
  EXPECT_EQ(harness_->answers("once").size(), 2u);
}

// waitForAnswer waits for two answers on "r1". The worker then writes replyOpenAfterLast, so the
// test spins until it leaves -1.
TEST_F(PGPluginTest, TheCallsOwnReplyIsAnsweredOnceByConstruction) {
  harness_->exec("Echo", "replyStream", Json{"r1"});
  ASSERT_TRUE(harness_->waitForAnswer("r1", PluginHarness::kDefaultAdvance, 2));
  harness_->drain();
  auto answers = harness_->answers("r1");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].message(), 1);
  EXPECT_TRUE(answers[0].keepCallback());
  EXPECT_EQ(answers[1].message(), 2);
  EXPECT_FALSE(answers[1].keepCallback());
  // The worker looks at the reply just after the answer the page already has.
  while (TestEchoPlugin::replyOpenAfterLast == -1) std::this_thread::yield();
  // 0 means the stream read as closed after its last answer.
  EXPECT_EQ(TestEchoPlugin::replyOpenAfterLast, 0);
  EXPECT_FALSE(TestEchoPlugin::replyTakenTwice);

  // The operation says where its callback is; the other texts of the call are page data.
  auto answer = harness_->call("Echo", "replySecond", Json{"data", "r2"}, "r2");
  // The message is "r2", showing index 1 was used as the callback; "data" received nothing.
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->message(), "r2");
  EXPECT_TRUE(harness_->answers("data").empty());
}

#ifndef NDEBUG
// Built only without NDEBUG, where dropped replies are reported. The one-hour limit shows the
// report ends the wait, not the timeout.
TEST_F(PGPluginTest, AReplyDroppedUnansweredIsReportedAndEndsTheWait) {
  const auto start = base::Clock::now();
  EXPECT_FALSE(harness_->call("Echo", "dropReply", Json{"lost"}, "lost", std::chrono::hours(1)));
  // The wait ended on the report, not on the hour it was allowed.
  EXPECT_LT(base::Clock::now() - start, std::chrono::hours(1));
  using Dropped = std::vector<std::pair<std::string, std::string>>;
  // Each report pairs the callback id with "Feature.operation".
  EXPECT_EQ(harness_->droppedCallbacks(), (Dropped{{"lost", "Echo.dropReply"}}));
}

// Each operation gets its own name as both arguments, so the callback id equals the operation name
// whether the operation takes index 0 or index 1.
TEST_F(PGPluginTest, RepliesLetGoOnPurposeOrAfterAnAnswerAreNoFault) {
  for (const char* operation : {"dismissReply", "streamThenDrop", "replySecond"}) {
    SCOPED_TRACE(operation);
    harness_->exec("Echo", operation, Json{operation, operation});
    harness_->drain();
  }
  // A page that closes takes its pending replies with it.
  auto other = harness_->openPage("closing");
  // The reply is held by the plug-in on the page "closing"; closing the page must release it
  // without a report.
  harness_->exec("Echo", "holdReply", Json{"held"}, other);
  other->close();
  harness_->drain();
  EXPECT_TRUE(harness_->droppedCallbacks().empty());
  EXPECT_EQ(harness_->answers("streamThenDrop").size(), 1u);
  EXPECT_TRUE(harness_->answers("dismissReply").empty());
}
#endif

// Passes only if the worker ran off the main thread and its answer reached the page.
TEST_F(PGPluginTest, AnswersFromAWorkerArriveOnTheMainThread) {
  auto answer = harness_->call("Echo", "later", Json{"bg"}, "bg");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->message(), "from a worker");
}

// The script thread calls the dispatcher directly. The main thread keeps draining until that call
// returns or ten seconds pass, because making the plug-in needs the main thread.
TEST_F(PGPluginTest, CallsFromTheScriptThreadRunThereAndAnswerOnTheMainThread) {
  auto page = harness_->page();
  std::atomic<bool> done{false};
  omvi::core::ExecResult result;
  // Captures by reference; join comes before result is read.
  std::thread script([&] {
    result = omvi::core::PluginDispatcher::exec(*page, "Echo", "whereAmI", Json{"thread"});
    done = true;
  });
  // The script thread needs the main thread to make the plug-in; keep it turning until then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) harness_->drain();
  script.join();
  EXPECT_TRUE(result.ok());
  // The answer comes through the harness, and the message "script" shows where the operation ran.
  auto answer = harness_->waitForAnswer("thread");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->message(), "script");
  EXPECT_TRUE(harness_->plugin<TestEchoPlugin>("Echo"));
}

// The answer is recorded under page "other" and names the calling page's id in "from".
TEST_F(PGPluginTest, AnswersCanGoToAnotherPageOfTheApp) {
  auto other = harness_->openPage("other");
  harness_->exec("Echo", "toOtherPage", Json{"x", "other"});
  auto answer = harness_->waitForAnswer("x");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->page, "other");
  EXPECT_EQ(answer->message()["from"], harness_->page()->frameID());
  // A page that does not exist gets nothing.
  harness_->exec("Echo", "toOtherPage", Json{"y", "nowhere"});
  // Draining gives any answer time to arrive; an unknown page id must still get none.
  harness_->drain();
  EXPECT_TRUE(harness_->answers("y").empty());
}

// For each code the callback id is "err" plus the code, e.g. "err-2". The error message is
// {"code", "message"}, with the text from errorMsgWithCode.
TEST_F(PGPluginTest, ErrorAnswersCarryCodeAndText) {
  struct Case {
    long code;
    const char* text;
  };
  // 77 uses the plug-in's own text, -2 and -3 the generic texts, and any other code "Unknown
  // error".
  const Case cases[] = {{77, "seventy-seven"},
                        {-2, "User cancelled"},
                        {-3, "Not supported"},
                        {-99, "Unknown error"},
                        {12345, "Unknown error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string cb = "err" + std::to_string(c.code);
    auto answer = harness_->call("Echo", "fail", Json{cb, c.code}, cb);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status(), static_cast<int>(omvi::core::CommandStatus::Error));
    EXPECT_EQ(answer->message(), (Json{{"code", c.code}, {"message", c.text}}));
  }
  // The error's code and description pass through as they are.
  auto answer = harness_->call("Echo", "failWithError", Json{"ns"}, "ns");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->message(), (Json{{"code", 513}, {"message", "no permission"}}));
}

// A strings file in the app bundle's zh-Hans folder gives a translation for "User cancelled" only.
// With the preferred language set to zh-Hans-CN, -2 gets the translated text and -3 stays in
// English.
TEST_F(PGPluginTest, GenericErrorTextsAreLocalised) {
  auto lproj = ns::homeDirectory() / "App.app" / "zh-Hans.lproj";
  std::filesystem::create_directories(lproj);
  // Only the -2 text has an entry in this file.
  std::ofstream(lproj / "QNLocalizableDev.strings") << "\"User cancelled\" = \"用户取消\";\n";
  ns::Locale::setPreferredLanguages({"zh-Hans-CN"});
  EXPECT_EQ(PGPlugin::genericErrorMessage(-2), "用户取消");
  EXPECT_EQ(PGPlugin::genericErrorMessage(-3), "Not supported");
}

// syncText holds the JSON text of the return value. An async operation called synchronously still
// runs, but gives no text.
TEST_F(PGPluginTest, SynchronousOperationsAnswerScriptText) {
  auto result = harness_->execSync("Echo", "syncEcho", Json{1, "two"});
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result.syncText.has_value());
  EXPECT_EQ(Json::parse(*result.syncText),
            (Json{{"args", {1, "two"}}, {"page", harness_->page()->frameID()}}));
  EXPECT_EQ(harness_->execSync("Echo", "syncNil", Json::array()).syncText, "null");
  // An asynchronous operation called synchronously runs and answers nothing.
  auto async = harness_->execSync("Echo", "echo", Json{"cbs", 1});
  EXPECT_TRUE(async.ok());
  EXPECT_FALSE(async.syncText.has_value());
}

// The builders produce script literal text. A non-number passed to resultWithNubmer gives "null",
// strings are quoted and escaped, and object keys keep their insertion order.
TEST(PGPluginResultBuildersTest, BuildScriptText) {
  EXPECT_EQ(PGPlugin::resultWithNull(), "null");
  EXPECT_EQ(PGPlugin::resultWithUndefined(), "undefined");
  EXPECT_EQ(PGPlugin::resultWithBool(true), "true");
  EXPECT_EQ(PGPlugin::resultWithBool(false), "false");
  EXPECT_EQ(PGPlugin::resultWithInt(-42), "-42");
  EXPECT_EQ(PGPlugin::resultWithDouble(2.5), "2.5");
  EXPECT_EQ(PGPlugin::resultWithNubmer(Json(3)), "3");
  EXPECT_EQ(PGPlugin::resultWithNubmer(Json(0.25)), "0.25");
  EXPECT_EQ(PGPlugin::resultWithNubmer(Json("3")), "null");
  EXPECT_EQ(PGPlugin::resultWithString("say \"hi\"\n"), R"("say \"hi\"\n")");
  EXPECT_EQ(PGPlugin::resultWithArray(Json{1, "a"}), R"([1,"a"])");
  EXPECT_EQ(PGPlugin::resultWithJSON(Json{{"z", 1}, {"a", 2}}), R"({"z":1,"a":2})");
}

// A plug-in made in an app already running is logged as init, then "onCreate", then
// "onAppStarted". App events reach it in order, and rotation logs "onNeedLayout".
TEST_F(PGPluginTest, HooksFollowThePageAndTheApp) {
  auto other = harness_->openPage("other");
  auto plugin = harness_->plugin<TestEchoPlugin>("Echo", other);
  ASSERT_TRUE(plugin);
  // Made in a running app: created, then told the app runs.
  std::vector<std::string> expected = {"init other", "onCreate", "onAppStarted"};
  EXPECT_EQ(hookLog(), expected);

  hookLog().clear();
  // System events are passed through the core singleton to every plug-in.
  SLXCore::Instance()->instanceHandleSysEvent(SLXSysEventEnterBackground);
  SLXCore::Instance()->instanceHandleSysEvent(SLXSysEventEnterForeground);
  SLXCore::Instance()->instanceHandleSysEvent(SLXSysEventRotation, 3L);
  expected = {"onAppEnterBackground", "onAppEnterForeground", "onNeedLayout"};
  EXPECT_EQ(hookLog(), expected);

  hookLog().clear();
  other->close();
  expected = {"onAppFrameWillClose other", "onDestroy"};
  EXPECT_EQ(hookLog(), expected);
  EXPECT_EQ(plugin->JSFrameContext(), nullptr);
  EXPECT_EQ(plugin->appContext(), nullptr);
  EXPECT_EQ(harness_->app()->appWindow()->getFrameByID("other"), nullptr);

  // Makes a plug-in on the main page, so that destroying the engine has one to close.
  harness_->plugin<TestEchoPlugin>("Echo");
  hookLog().clear();
  SLXCore::destoryEngine();
  // The app is told it closes before the page "omviapp" closes and the plug-in is destroyed.
  expected = {"onAppClose", "onAppFrameWillClose omviapp", "onDestroy"};
  EXPECT_EQ(hookLog(), expected);
}

// "later" answers from a worker while the page closes; an answer to the closed page must be
// dropped.
TEST_F(PGPluginTest, AnswersToAClosedPageAreDropped) {
  auto other = harness_->openPage("closing");
  auto plugin = harness_->plugin<TestEchoPlugin>("Echo", other);
  harness_->exec("Echo", "later", Json{"late"}, other);
  other->close();
  // The predicate is never true, so the main loop runs for a full second, giving the worker time
  // to answer.
  harness_->pumpUntil([] { return false; }, std::chrono::seconds(1));
  EXPECT_TRUE(harness_->answers("late").empty());
}

}  // namespace
