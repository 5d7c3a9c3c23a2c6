/*
 * Drives PageBridge with scripts of JSON lines and checks what it prints: answers to asynchronous
 * and synchronous calls, evaluated scripts, per-line errors naming the failing line, waits on
 * callbacks, clock advances, taps, typing, finds and drags on views, and reports of callbacks left
 * open. BridgeTestPlugin is registered under the feature name Bridge in SetUp and offers
 * operations that answer at once, later, never, by script, with large text, or by throwing. The
 * fixture gathers printed lines as parsed JSON in out_ and diagnostic lines in diagnostics_. play
 * feeds one script to run and returns its failure count.
 */
#include "runtime/bridge/PageBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SplitReply.h"
#include "testing/PluginHarness.h"

using omvi::bridge::PageBridge;

namespace {

// Each operation answers in one way a test needs: at once, after a delay, never, by evaluating
// script, with large text, or by throwing from queued work.
class BridgeTestPlugin : public PGPlugin {
 public:
  void ping(const std::shared_ptr<PGMethod>& command) {
    // Argument 0 is the callback id and argument 1 is echoed under pong, so args ["cb1", 7] answer
    // {"pong": 7} with status 1.
    toSucessCallback_withJSON(command->getArgumentAtIndex(0).get<std::string>(),
                              Json{{"pong", command->getArgumentAtIndex(1)}});
  }
  void pingLater(const std::shared_ptr<PGMethod>& command) {
    std::string cb = command->getArgumentAtIndex(0).get<std::string>();
    // A weak reference keeps the timer from holding the plugin alive; if the plugin is gone when 5
    // s have passed, the late answer is skipped.
    std::weak_ptr<PGPlugin> weak = std::static_pointer_cast<PGPlugin>(shared_from_this());
    dispatch::MainQueue::shared()->after(std::chrono::seconds(5), [weak, cb] {
      if (auto self = weak.lock()) self->toSucessCallback(cb, std::string("late"));
    });
  }
  // Lets its reply go unanswered once 5 s have passed.
  void dropLater(const std::shared_ptr<PGMethod>& command) {
    // Taking the callback leaves this reply as its only holder; after 5 s the mutable lambda
    // overwrites its copy with an empty reply, releasing the callback with no answer sent.
    omvi::core::SplitReply reply(command->takeCallback());
    dispatch::MainQueue::shared()->after(std::chrono::seconds(5),
                                         [reply]() mutable { reply = {}; });
  }
  void say(const std::shared_ptr<PGMethod>& command) {
    if (auto frame = JSFrameContext()) {
      // The evaluated text comes out as an eval line, as the third expected output of
      // PrintsAnswersSyncResultsAndScripts shows.
      frame->evaluateJavaScript(command->getArgumentAtIndex(0).get<std::string>());
    }
  }
  // Returned rather than called back: execSync prints it under sync as JSON text, so the expected
  // value is the quoted string "\"1.0\"".
  std::string version(const std::shared_ptr<PGMethod>&) { return resultWithString("1.0"); }
  // Answers with 2 MiB of text written as the answer's JSON, as a file read does.
  void bigText(const std::shared_ptr<PGMethod>& command) {
    if (auto frame = JSFrameContext()) {
      // 2u << 20 is 2,097,152 characters, which the large-answer test expects to arrive through
      // the large output rather than the line output.
      frame->toCallbackText(command->getArgumentAtIndex(0).get<std::string>(),
                            SLXPluginResult::okStringJSONText({}, std::string(2u << 20, 'a')));
    }
  }
  // Leaves work on the main queue that throws: the library's error at once, another once 5 s
  // have passed.
  void throwLater(const std::shared_ptr<PGMethod>&) {
    // Reading the number 1 as a string makes the JSON library throw its type error at once; the
    // runtime_error queued for 5 s is raised later, when an advance passes that time.
    dispatch::MainQueue::shared()->async([] { (void)Json(1).get<std::string>(); });
    dispatch::MainQueue::shared()->after(std::chrono::seconds(5),
                                         [] { throw std::runtime_error("late fault"); });
  }
  // Opens the callback at argument 1 only once time passes, as a sheet shown after its
  // animation does.
  void openLater(const std::shared_ptr<PGMethod>& command) {
    // Argument 0 stays the callback the base class finds; the id at argument 1 is opened only
    // after 1 s, so the report says it was opened while a later line played.
    std::string cb = command->getArgumentAtIndex(1).get<std::string>();
    std::weak_ptr<PGPlugin> weak = std::static_pointer_cast<PGPlugin>(shared_from_this());
    dispatch::MainQueue::shared()->after(std::chrono::seconds(1), [weak, cb] {
      if (auto self = weak.lock()) self->openCallback(cb);
    });
  }
  // An entry point that takes a sub-operation by name and its arguments, a callback id first.
  void ToolExecMethod(const std::shared_ptr<PGMethod>& command) {
    // The callback id is the first element of the array at argument 1; argument 0 is the
    // sub-operation name the open-callback report shows.
    openCallback(command->getArgumentAtIndex(1).at(0).get<std::string>());
  }
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override {
    // No index for ToolExecMethod, so its argument 0, a sub-operation name, is not taken as a
    // callback id; other operations keep the base class's index.
    if (operation == "ToolExecMethod") return std::nullopt;
    return PGPlugin::callbackArgumentIndex(operation);
  }
};

class PageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<omvi::testing::PluginHarness>();
    // The selectors with trailing colons map onto the member functions above; the class is
    // registered for each test before the feature name is bound to it.
    objc::ClassBuilder<BridgeTestPlugin>("BridgeTestPlugin")
        .superclass("PGPlugin")
        .method("ping:", &BridgeTestPlugin::ping)
        .method("pingLater:", &BridgeTestPlugin::pingLater)
        .method("dropLater:", &BridgeTestPlugin::dropLater)
        .method("say:", &BridgeTestPlugin::say)
        .method("version:", &BridgeTestPlugin::version)
        .method("bigText:", &BridgeTestPlugin::bigText)
        .method("throwLater:", &BridgeTestPlugin::throwLater)
        .method("openLater:", &BridgeTestPlugin::openLater)
        .method("ToolExecMethod:", &BridgeTestPlugin::ToolExecMethod)
        .registerClass();
    // Scripts name this feature as Bridge; an unknown name such as NoSuchFeature fails with error
    // code -3.
    harness_->app()->featureList()->setPuginInfo("Bridge", "BridgeTestPlugin");
    // The output callback parses every printed line, so each must be valid JSON; the second
    // callback collects diagnostics as plain text.
    bridge_ =
        PageBridge::create([this](const std::string& line) { out_.push_back(Json::parse(line)); },
                           [this](const std::string& line) { diagnostics_.push_back(line); });
  }
  void TearDown() override {
    // The bridge is reset before the harness holding the app and page it worked with, so it never
    // outlives them.
    bridge_.reset();
    harness_.reset();
  }

  int play(const std::string& script) {
    std::istringstream in(script);
    // The returned count is what the tests compare with the number of failing lines.
    return bridge_->run(in);
  }

  std::unique_ptr<omvi::testing::PluginHarness> harness_;
  std::shared_ptr<PageBridge> bridge_;
  std::vector<Json> out_;
  std::vector<std::string> diagnostics_;
};

TEST_F(PageBridgeTest, PrintsAnswersSyncResultsAndScripts) {
  int failures = play(R"({"exec": "Bridge", "action": "ping", "args": ["cb1", 7]})"
                      "\n"
                      R"({"execSync": "Bridge", "action": "version"})"
                      "\n"
                      R"({"exec": "Bridge", "action": "say", "args": ["window.x = 1"]})"
                      "\n");
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(out_.size(), 3u);
  EXPECT_EQ(
      out_[0],
      (Json{{"page", "omviapp"},
            {"callback", "cb1"},
            {"result", {{"status", 1}, {"message", {{"pong", 7}}}, {"keepCallback", false}}}}));
  // The sync value is the JSON text of the returned string, hence the escaped quotes.
  EXPECT_EQ(out_[1], (Json{{"page", "omviapp"}, {"sync", "\"1.0\""}}));
  EXPECT_EQ(out_[2], (Json{{"page", "omviapp"}, {"eval", "window.x = 1"}}));
}

// With a buffered output, the answers of synchronous calls in a row go out together; any other
// line's output goes out as it is printed, and what came before it goes out before it plays.
TEST_F(PageBridgeTest, SyncAnswersInARowShareOneSendingAndOtherLinesGoOutAtOnce) {
  std::size_t sent = 0;
  // Per line printed: how many lines had been sent on by then.
  std::vector<std::size_t> sentWhenPrinted;
  bridge_ = PageBridge::create(
      [&](const std::string& line) {
        // For each printed line, records how many lines the last flush had marked as sent.
        sentWhenPrinted.push_back(sent);
        out_.push_back(Json::parse(line));
      },
      nullptr);
  // Each flush marks every line printed so far as sent.
  bridge_->setOutputFlush([&] { sent = out_.size(); });
  EXPECT_EQ(play(R"({"execSync": "Bridge", "action": "version"})"
                 "\n"
                 R"({"execSync": "Bridge", "action": "version"})"
                 "\n"
                 R"({"exec": "Bridge", "action": "ping", "args": ["cb1", 7]})"
                 "\n"
                 R"({"execSync": "Bridge", "action": "version"})"
                 "\n"),
            0);
  ASSERT_EQ(out_.size(), 4u);
  EXPECT_TRUE(out_[2].contains("callback"));
  // {0, 0, 2, 3}: the two sync answers print with nothing flushed, and both are flushed before the
  // exec line plays (2). The exec's answer is flushed at once (3), so the last sync answer sees 3,
  // and the end of the run flushes it (4).
  EXPECT_EQ(sentWhenPrinted, (std::vector<std::size_t>{0, 0, 2, 3}));
  EXPECT_EQ(sent, 4u);
}

TEST_F(PageBridgeTest, EveryBadLineIsAnsweredAndCounted) {
  int failures = play(R"({"exec": "NoSuchFeature", "action": "ping", "args": ["a"]})"
                      "\n"
                      R"({"exec": "Bridge", "action": "noSuchOperation", "args": ["b"]})"
                      "\n"
                      "{this is not json\n"
                      R"({"exec": "Bridge", "action": "ping", "args": ["c", 1], "page": "nowhere"})"
                      "\n"
                      R"({"exec": "Bridge", "action": "ping", "args": ["d", 2]})"
                      "\n");
  // There are four bad lines: unknown feature, unknown operation, unparsable text and an unknown
  // page. Each gives one output line and one diagnostic.
  EXPECT_EQ(failures, 4);
  EXPECT_EQ(bridge_->failures(), 4);
  ASSERT_EQ(out_.size(), 5u);
  EXPECT_EQ(out_[0]["exec"], "NoSuchFeature");
  EXPECT_EQ(out_[0]["error"]["code"], -3);
  EXPECT_EQ(out_[1]["action"], "noSuchOperation");
  EXPECT_TRUE(out_[1]["error"]["message"].get<std::string>().find("noSuchOperation") !=
              std::string::npos);
  EXPECT_EQ(out_[2]["line"], 3);
  EXPECT_EQ(out_[3]["line"], 4);
  // The line after the bad ones still plays.
  EXPECT_EQ(out_[4]["callback"], "d");
  EXPECT_EQ(diagnostics_.size(), 4u);
}

// An exception out of a line's work fails that line, with what it says; the app goes on, and
// answers made before it go out.
TEST_F(PageBridgeTest, AnExceptionOfALinesWorkFailsTheLineAndTheNextLinePlays) {
  std::size_t sent = 0;
  bridge_ = PageBridge::create([&](const std::string& line) { out_.push_back(Json::parse(line)); },
                               [&](const std::string& line) { diagnostics_.push_back(line); });
  bridge_->setOutputFlush([&] { sent = out_.size(); });
  int failures = -1;
  // The exceptions thrown by queued work must not escape run.
  EXPECT_NO_THROW(failures = play(R"({"execSync": "Bridge", "action": "version"})"
                                  "\n"
                                  R"({"exec": "Bridge", "action": "throwLater", "args": []})"
                                  "\n"
                                  R"({"advance": 10})"
                                  "\n"
                                  R"({"exec": "Bridge", "action": "ping", "args": ["next", 1]})"
                                  "\n"));
  EXPECT_EQ(failures, 2);
  ASSERT_EQ(out_.size(), 4u);
  EXPECT_EQ(out_[0]["sync"], "\"1.0\"");
  EXPECT_EQ(out_[1], (Json{{"line", 2},
                           {"error",
                            "stopped by an exception: type must be string, but is "
                            "number"}}));
  EXPECT_EQ(out_[2], (Json{{"line", 3}, {"error", "stopped by an exception: late fault"}}));
  EXPECT_EQ(out_[3]["callback"], "next");
  // The version answer printed before the exceptions was still sent, along with every line after
  // it.
  EXPECT_EQ(sent, 4u);
  EXPECT_NE(std::find(diagnostics_.begin(), diagnostics_.end(),
                      "line 3: stopped by an exception: late fault"),
            diagnostics_.end());
}

TEST_F(PageBridgeTest, WaitsForCallbacksOnTheClock) {
  int failures = play(R"({"exec": "Bridge", "action": "pingLater", "args": ["slow"]})"
                      "\n"
                      R"({"wait": "callback", "callback": "slow", "timeout": 2})"
                      "\n"
                      R"({"wait": "callback", "callback": "slow", "timeout": 10})"
                      "\n");
  // The first wait gives up after 2 s; the second gets the answer at 5 s.
  EXPECT_EQ(failures, 1);
  ASSERT_EQ(out_.size(), 2u);
  EXPECT_EQ(out_[0]["line"], 2);
  EXPECT_EQ(out_[1]["callback"], "slow");
  EXPECT_EQ(out_[1]["result"]["message"], "late");
}

TEST_F(PageBridgeTest, ADeeplyNestedLineIsALineErrorAndTheNextLinePlays) {
  // There are 100,000 opening brackets inside args. The error names a limit of 256 levels, and the
  // line after it still plays.
  const std::string deep = R"({"exec": "Bridge", "action": "ping", "args": ["deep", )" +
                           std::string(100'000, '[') + std::string(100'000, ']') + "]}\n";
  int failures = play(deep + R"({"exec": "Bridge", "action": "ping", "args": ["next", 1]})"
                             "\n");
  EXPECT_EQ(failures, 1);
  ASSERT_EQ(out_.size(), 2u);
  EXPECT_EQ(out_[0], (Json{{"line", 1}, {"error", "nested deeper than 256 levels"}}));
  EXPECT_EQ(out_[1]["callback"], "next");
}

// A large answer's text goes to the large output as it was made, its head apart: putting the
// head before it would move the whole text on the main thread. Lines printed before it go first.
TEST_F(PageBridgeTest, ALargeTextAnswerGoesOutWithItsHeadApart) {
  std::vector<std::string> heads;
  std::vector<std::string> bodies;
  std::size_t sentBeforeLarge = 0;
  std::size_t sent = 0;
  bridge_->setOutputFlush([&] { sent = out_.size(); });
  // Head and body arrive as two strings; joined, they form the same JSON line the line output
  // would carry.
  bridge_->setLargeOutput([&](std::string head, std::string body) {
    sentBeforeLarge = sent;
    heads.push_back(std::move(head));
    bodies.push_back(std::move(body));
  });
  EXPECT_EQ(play(R"({"execSync": "Bridge", "action": "version"})"
                 "\n"
                 R"({"exec": "Bridge", "action": "bigText", "args": ["big"]})"
                 "\n"),
            0);
  ASSERT_EQ(bodies.size(), 1u);
  // The head ends at "result":, so the body is the result object alone.
  EXPECT_EQ(heads[0], R"({"page":"omviapp","callback":"big","result":)");
  EXPECT_TRUE(bodies[0].starts_with(R"({"status":1,"message":"aaaa)"));
  const Json line = Json::parse(heads[0] + bodies[0]);
  EXPECT_EQ(line["result"]["message"], std::string(2u << 20, 'a'));
  // Only the version answer went through the line output; the large answer did not.
  ASSERT_EQ(out_.size(), 1u);
  // 1: the version answer was flushed before the large answer was handed over.
  EXPECT_EQ(sentBeforeLarge, 1u);
}

TEST_F(PageBridgeTest, CallbackIdsAreForgottenOnlyBeyondTheBound) {
  // Fresh ids past the bound: the oldest is forgotten by the bridge (its wait no longer sees the
  // answer) and by the page (a second answer to it is no longer refused); recent ones are kept.
  const std::size_t bound =
      std::max(PageBridge::kMaxCallbacksRemembered, SLXCoreAppFrame::kMaxClosedCallbacks);
  std::string script;
  for (std::size_t i = 0; i <= bound; ++i) {
    script += R"({"exec": "Bridge", "action": "ping", "args": ["id)" + std::to_string(i) +
              R"(", 0]})"
              "\n";
  }
  EXPECT_EQ(play(script), 0);
  auto page = harness_->page();
  // id0 is the oldest of bound + 1 ids, so the page no longer lists it as closed, while the newest
  // still is.
  EXPECT_FALSE(page->isCallbackClosed("id0"));
  EXPECT_TRUE(page->isCallbackClosed("id" + std::to_string(bound)));
  out_.clear();
  EXPECT_EQ(play(R"({"wait": "callback", "callback": "id)" + std::to_string(bound) +
                 R"(", "timeout": 1})"
                 "\n"
                 R"({"wait": "callback", "callback": "id0", "timeout": 1})"
                 "\n"),
            1);
  ASSERT_EQ(out_.size(), 1u);
  EXPECT_EQ(out_[0]["line"], 2);
}

TEST_F(PageBridgeTest, TextsCallsNamedAreForgottenOldestFirstBeyondTheBound) {
  // Two texts past the bound, passed to a call that opens nothing: a wait for either of the two
  // oldest fails at once, one for the next still waits for its answer.
  std::string script;
  // This writes kMaxCallbacksRemembered + 2 distinct texts from n0 on; naming n2 again at i == 5
  // must not count as a further text.
  for (std::size_t i = 0; i < PageBridge::kMaxCallbacksRemembered + 2; ++i) {
    script += R"({"execSync": "Bridge", "action": "version", "args": ["n)" + std::to_string(i) +
              R"("]})"
              "\n";
    // Named again while remembered: still one text.
    if (i == 5)
      script += R"({"execSync": "Bridge", "action": "version", "args": ["n2"]})"
                "\n";
  }
  EXPECT_EQ(play(script), 0);
  out_.clear();
  // n0 and n1 are pushed out and fail with "no call opened callback", while the waits on n2 and n3
  // fail with another message after their 1 s timeout.
  for (const std::string id : {"n0", "n1", "n2", "n3"}) {
    play(R"({"wait": "callback", "callback": ")" + id +
         R"(", "timeout": 1})"
         "\n");
  }
  ASSERT_EQ(out_.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string error = out_[i]["error"].get<std::string>();
    // True only for the first two outputs, those of n0 and n1.
    EXPECT_EQ(error.find("no call opened callback") != std::string::npos, i < 2) << error;
  }
}

TEST_F(PageBridgeTest, AdvancingTimeDeliversWhatIsDue) {
  // 4.9 s falls short of the 5 s delay, so nothing is printed; another 0.2 s reaches 5.1 s and
  // delivers the answer.
  int failures = play(R"({"exec": "Bridge", "action": "pingLater", "args": ["t"]})"
                      "\n"
                      R"({"advance": 4.9})"
                      "\n");
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(out_.empty());
  failures = play(R"({"advance": 0.2})");
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(out_.size(), 1u);
  EXPECT_EQ(out_[0]["callback"], "t");
}

TEST_F(PageBridgeTest, PlaysTheUserThroughTheDriver) {
  auto button = std::make_shared<ui::Button>(cg::Rect::make(20, 100, 120, 44));
  button->setTitle("Go on", ui::kControlStateNormal);
  int taps = 0;
  button->addTarget([&](ui::Control&) { ++taps; }, ui::kControlEventTouchUpInside);
  auto field = std::make_shared<ui::TextField>(cg::Rect::make(20, 200, 200, 40));
  auto view = harness_->hostController()->view();
  view->addSubview(button);
  view->addSubview(field);

  int failures = play(R"j({"tap": "Go on"})j"
                      "\n"
                      R"j({"tap": [80, 122]})j"
                      "\n"
                      R"j({"type": "nobody is listening"})j"
                      "\n"
                      R"j({"tap": "Not there"})j"
                      "\n"
                      R"j({"tap": [40, 220]})j"
                      "\n"
                      R"j({"type": "hello"})j"
                      "\n"
                      R"j({"dump": true})j"
                      "\n");
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(field->text(), "hello");
  EXPECT_EQ(failures, 2);
  ASSERT_EQ(out_.size(), 3u);
  EXPECT_EQ(out_[0]["line"], 3);
  EXPECT_EQ(out_[1]["line"], 4);
  ASSERT_TRUE(out_[2]["viewTree"].is_array());
  bool listed = false;
  for (const auto& line : out_[2]["viewTree"]) {
    listed |= line.get<std::string>().find("Go on") != std::string::npos;
  }
  EXPECT_TRUE(listed);
}

// {"in": {..., "index": N}} is the Nth of the views "find" lists, in its order; without an index
// the front-most one.
TEST_F(PageBridgeTest, AnIndexedTargetIsTheNthViewInTheOrderFindListsThem) {
  auto view = harness_->hostController()->view();
  std::vector<std::string> tapped;
  auto make = [&](double x, double y, const char* title, long tag) {
    auto button = std::make_shared<ui::Button>(cg::Rect::make(x, y, 60, 30));
    button->setTitle(title, ui::kControlStateNormal);
    button->setTag(tag);
    button->addTarget(
        [&tapped, x, y](ui::Control&) {
          tapped.push_back(std::to_string(int(x)) + "," + std::to_string(int(y)));
        },
        ui::kControlEventTouchUpInside);
    view->addSubview(button);
  };
  // Added out of reading order, the last one front-most.
  make(200, 300, "Cell", 7);
  make(20, 300, "Cell", 7);
  make(150, 100, "Cell", 7);

  int failures = play(R"({"tap": {"in": {"class": "UIButton", "index": 0}}})"
                      "\n"
                      R"({"tap": {"in": {"text": "Cell", "index": 2}}})"
                      "\n"
                      R"({"tap": {"in": {"index": 1, "tag": 7}, "at": [0.9, 0.1]}})"
                      "\n"
                      R"({"tap": {"in": {"class": "UIButton"}}})"
                      "\n"
                      R"({"tap": {"in": {"text": "Cell", "index": 3}}})"
                      "\n");
  EXPECT_EQ(tapped, (std::vector<std::string>{"150,100", "200,300", "20,300", "150,100"}));
  EXPECT_EQ(failures, 1);
  ASSERT_EQ(out_.size(), 1u);
  EXPECT_EQ(out_[0]["line"], 5);
  const std::string error = out_[0]["error"].get<std::string>();
  EXPECT_NE(error.find("\"index\" 3 is past the 3 views"), std::string::npos) << error;
}

TEST_F(PageBridgeTest, FindsViewsInReadingOrderAndDragsAFinger) {
  auto view = harness_->hostController()->view();
  auto make = [&](double x, double y, const char* title) {
    auto button = std::make_shared<ui::Button>(cg::Rect::make(x, y, 60, 30));
    button->setTitle(title, ui::kControlStateNormal);
    view->addSubview(button);
    return button;
  };
  make(200, 300, "Later");
  make(20, 300, "Same");
  make(150, 100, "Same");
  make(20, 500, "Drag me");
  std::vector<cg::Point> moves;
  auto pan = std::make_shared<ui::PanGestureRecognizer>([&](ui::GestureRecognizer& g) {
    moves.push_back(static_cast<ui::PanGestureRecognizer&>(g).translationInView(nullptr));
  });
  view->addGestureRecognizer(pan);

  // find prints frames as [x, y, w, h] in reading order. The first drag moves up 100 and left 50
  // over 0.5 s, so the pan's last translation is (-50, -100). The second drag starts off screen
  // and is the one failure.
  int failures = play(R"({"find": "Same"})"
                      "\n"
                      R"({"find": "UIButton"})"
                      "\n"
                      R"({"find": "Nothing like it"})"
                      "\n"
                      R"({"drag": [[300, 700], [300, 600], [250, 600]], "seconds": 0.5})"
                      "\n"
                      R"({"drag": [[-50, -50], [10, 10]]})"
                      "\n");
  EXPECT_EQ(failures, 1) << "a drag that starts off screen";
  ASSERT_GE(out_.size(), 3u);
  EXPECT_EQ(out_[0]["found"], Json::parse("[[150, 100, 60, 30], [20, 300, 60, 30]]"))
      << "top to bottom, then left to right";
  EXPECT_EQ(out_[1]["found"].size(), 4u);
  EXPECT_EQ(out_[1]["found"][3], Json::parse("[20, 500, 60, 30]"));
  EXPECT_EQ(out_[2]["found"], Json::array());
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), (cg::Point{-50, -100})) << "the finger followed the whole path";
}

}  // namespace

namespace {

TEST_F(PageBridgeTest, AWaitForACallbackNoCallOpenedFailsAtOnceAndSaysSo) {
  int failures = play(R"({"exec": "Bridge", "action": "pingLater", "args": ["slow"]})"
                      "\n"
                      // Misspelt: nothing can answer it.
                      R"({"wait": "callback", "callback": "slwo", "timeout": 60})"
                      "\n"
                      R"({"advance": 1})"
                      "\n");
  // The only failure is the misspelt wait; the 1 s advance stays short of pingLater's 5 s answer.
  EXPECT_EQ(failures, 1);
  ASSERT_FALSE(out_.empty());
  EXPECT_EQ(out_[0]["line"], 2);
  const std::string error = out_[0]["error"].get<std::string>();
  EXPECT_NE(error.find("no call opened callback \"slwo\""), std::string::npos) << error;
  EXPECT_EQ(error.find("in time"), std::string::npos) << "not the message of a slow answer";
  // At once: the 60 s wait did not run the clock to the late answer at 5 s.
  for (const auto& line : out_) EXPECT_FALSE(line.contains("callback")) << line.dump();
}

#ifndef NDEBUG
TEST_F(PageBridgeTest, ACallbackDroppedUnansweredFailsTheRunAndEndsItsWait) {
  // Timed with base::Clock, so the check shows the wait ended well before its 60 s timeout.
  const auto start = base::Clock::now();
  int failures = play(R"({"exec": "Bridge", "action": "dropLater", "args": ["lost"]})"
                      "\n"
                      R"({"wait": "callback", "callback": "lost", "timeout": 60})"
                      "\n");
  // The drop, and the wait that can never be answered.
  EXPECT_EQ(failures, 2);
  EXPECT_LT(base::Clock::now() - start, std::chrono::seconds(60)) << "the wait ran to its end";
  ASSERT_FALSE(out_.empty());
  EXPECT_EQ(out_.back()["line"], 2);
  const std::string error = out_.back()["error"].get<std::string>();
  EXPECT_NE(error.find("\"lost\" will never be answered"), std::string::npos) << error;
  // The error names the operation and the line that opened the callback, not the line that waited.
  EXPECT_NE(error.find("(Bridge.dropLater, line 1)"), std::string::npos) << error;
  // Told as it happens, with the failing line; dropped, so not also listed as still open.
  int told = 0;
  for (const auto& line : diagnostics_) {
    if (line.find("Bridge.dropLater dropped callback \"lost\" unanswered") != std::string::npos) {
      ++told;
    }
    EXPECT_EQ(line.find("still open"), std::string::npos) << line;
  }
  EXPECT_EQ(told, 1);
}
#endif

TEST_F(PageBridgeTest, TheEndOfTheScriptListsCallbacksStillOpen) {
  int failures = play(R"({"exec": "Bridge", "action": "ping", "args": ["done", 1]})"
                      "\n"
                      R"({"exec": "Bridge", "action": "pingLater", "args": ["waiting"]})"
                      "\n"
                      R"({"execSync": "Bridge", "action": "version", "args": ["notACallback"]})"
                      "\n");
  EXPECT_EQ(failures, 0);
  // Exactly one diagnostic, the end-of-script report: ping's answer closed "done", and the
  // synchronous call opened no callback.
  ASSERT_EQ(diagnostics_.size(), 1u);
  const std::string& report = diagnostics_[0];
  EXPECT_NE(report.find("callbacks still open"), std::string::npos) << report;
  EXPECT_NE(report.find("\"waiting\" (Bridge.pingLater, line 2, never answered)"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("\"done\""), std::string::npos) << "answered and closed";
  EXPECT_EQ(report.find("notACallback"), std::string::npos) << "synchronous calls open none";
}

TEST_F(PageBridgeTest, OpenCallbacksNameTheSubOperationAndTheLineThatPlayedWhenOpenedLater) {
  int failures = play(R"({"exec": "Bridge", "action": "ToolExecMethod", "args": ["start", ["tl"]]})"
                      "\n"
                      R"({"exec": "Bridge", "action": "openLater", "args": ["now", "later"]})"
                      "\n"
                      R"({"advance": 2})"
                      "\n");
  EXPECT_EQ(failures, 0);
  ASSERT_EQ(diagnostics_.size(), 1u);
  const std::string& report = diagnostics_[0];
  for (const char* open : {R"("tl" (Bridge.ToolExecMethod start, line 1, never answered))",
                           R"("now" (Bridge.openLater, line 2, never answered))",
                           R"("later" (opened while line 3 played, never answered))"}) {
    EXPECT_NE(report.find(open), std::string::npos) << open << "\n" << report;
  }
}

TEST_F(PageBridgeTest, NothingIsReportedWhenEveryCallbackWasAnswered) {
  // A wait with no timeout field still receives the 5 s answer, leaving no open callback to
  // report.
  EXPECT_EQ(play(R"({"exec": "Bridge", "action": "pingLater", "args": ["t"]})"
                 "\n"
                 R"({"wait": "callback", "callback": "t"})"
                 "\n"),
            0);
  EXPECT_TRUE(diagnostics_.empty()) << diagnostics_.front();
}

}  // namespace
