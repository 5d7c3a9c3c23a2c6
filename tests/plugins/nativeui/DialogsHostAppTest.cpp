// Native dialogs and action sheets end to end: hostapp shows them, the driver taps their buttons,
// and the answers the page receives are checked, on the modern and the legacy path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/plugins/nativeui/NativeUIScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;

enum class Path { Modern, Legacy };

std::string pathName(Path path) { return path == Path::Modern ? "modern" : "legacy"; }

struct DialogsScript : nativeui_test::Script {
  void waitFor(const std::string& cb) { wait(cb, 30); }
};

// On the real clock; the legacy path on OS class 2, the legacy system views.
HostRun playDialogs(const DialogsScript& script, Path path) {
  return script.play({.manualClock = false,
                      .device = path == Path::Legacy ? Json{{"systemVersion", "7.1"}} : Json()});
}

Json success(const Json& message) {
  return Json{{"status", 1}, {"message", message}, {"keepCallback", false}};
}

const Json kSheet = {{"title", "Pick one"},
                     {"cancel", "Never mind"},
                     {"buttons",
                      {{{"title", "A"}},
                       {{"title", 42}},
                       {{"title", "D"}, {"style", "DESTRUCTIVE"}},
                       {{"title", "B"}, {"style", "default"}}}}};

class DialogPaths : public ::testing::TestWithParam<Path> {};

TEST_P(DialogPaths, ActionSheetNumbersCancelAndPageButtonsTheSameWay) {
  // The button whose title is no text is skipped and does not count.
  const std::vector<std::pair<std::string, long>> cases = {
      {"Never mind", 0}, {"A", 1}, {"D", 2}, {"B", 3}};
  DialogsScript script;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string cb = "sheet" + std::to_string(i);
    script.exec("actionSheet", Json::array({nullptr, {kSheet, cb}}));
    script.tap(cases[i].first);
    script.waitFor(cb);
  }
  HostRun run = playDialogs(script, GetParam());
  ASSERT_EQ(run.status, 0) << run.errors;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto answers = run.answers("sheet" + std::to_string(i));
    ASSERT_EQ(answers.size(), 1u) << cases[i].first;
    EXPECT_EQ(answers[0], success(cases[i].second)) << cases[i].first;
  }
}

TEST_P(DialogPaths, ClosingAnOpenSheetByIdAnswersMinusOneAndTakesItAway) {
  DialogsScript script;
  script.exec("actionSheet", Json::array({nullptr, {kSheet, "open", "sheetId"}}));
  // An id that names nothing does nothing.
  script.exec("_NativeObj_close", Json::array({"noSuchId"}));
  script.line({{"find", "Never mind"}});
  script.exec("_NativeObj_close", Json::array({"sheetId"}));
  script.waitFor("open");
  script.line({{"advance", 1}});
  script.line({{"wait", "idle"}});
  script.line({{"find", "Never mind"}});
  HostRun run = playDialogs(script, GetParam());
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = run.answers("open");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], success(-1));
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 2u) << run.errors;
  EXPECT_FALSE(found[0]["found"].empty());
  EXPECT_TRUE(found[1]["found"].empty()) << found[1].dump();
}

TEST_P(DialogPaths, PromptAnswersTheTypedTextWithOkAndCancel) {
  DialogsScript script;
  script.exec("prompt", Json::array({nullptr, {"Your name?", "p1", "Hello", "Name here"}}));
  script.tap("Name here");
  script.line({{"type", "Ada"}});
  script.tap("OK");
  script.waitFor("p1");
  script.exec("prompt", Json::array({nullptr, {"Your name?", "p2", "Hello", "Name here"}}));
  script.tap("Cancel");
  script.waitFor("p2");
  script.exec("prompt",
              Json::array({nullptr, {"Your name?", "p3", "Hello", nullptr, {"One", "Two"}}}));
  script.tap("Two");
  script.waitFor("p3");
  HostRun run = playDialogs(script, GetParam());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answers("p1"), std::vector<Json>{success({{"message", "Ada"}, {"index", 0}})});
  EXPECT_EQ(run.answers("p2"), std::vector<Json>{success({{"message", ""}, {"index", 1}})});
  EXPECT_EQ(run.answers("p3"), std::vector<Json>{success({{"message", ""}, {"index", 1}})});
}

TEST_P(DialogPaths, AlertAndConfirmAnswerTheTappedButton) {
  DialogsScript script;
  script.exec("alert", Json::array({nullptr, {"Saved", "a1", "Note", "Fine"}}));
  script.tap("Fine");
  script.waitFor("a1");
  script.exec("confirm", Json::array({nullptr, {"Sure?", "c1", "Ask", {"Yes", "No", "Later"}}}));
  script.tap("Later");
  script.waitFor("c1");
  // Aligned at the top with an empty list: "OK" and "Cancel" in the placed box.
  script.exec(
      "confirm",
      Json::array({nullptr,
                   {"Sure?",
                    "c2",
                    {{"title", "Ask"}, {"buttons", Json::array()}, {"verticalAlign", "top"}}}}));
  script.line({{"find", "OK"}});
  script.tap("Cancel");
  script.waitFor("c2");
  HostRun run = playDialogs(script, GetParam());
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answers("a1"), std::vector<Json>{success({{"index", 0}})});
  EXPECT_EQ(run.answers("c1"), std::vector<Json>{success(2)});
  EXPECT_EQ(run.answers("c2"), std::vector<Json>{success(1)});
  // The aligned box sits in the upper part of the screen.
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_FALSE(found[0]["found"].empty()) << found[0].dump();
}

TEST_P(DialogPaths, ACallbackIdNamedAgainIsAnsweredAgainAndAnEmptyOneNever) {
  DialogsScript script;
  for (const char* button : {"First", "Second"}) {
    script.exec("alert", Json::array({nullptr, {"Saved", "same", "Note", button}}));
    script.tap(button);
    script.waitFor("same");
  }
  script.exec("prompt", Json::array({nullptr, {"Name?", "same", "Ask", "", {"Go", "Stop"}}}));
  script.tap("Stop");
  script.waitFor("same");
  // No usable id: the dialogs still work and nobody is answered.
  script.exec("alert", Json::array({nullptr, {"Quiet", "", "Note", "Hush"}}));
  script.tap("Hush");
  script.exec("confirm", Json::array({nullptr, {"Quiet?", 12, "Ask", {"Yep"}}}));
  script.tap("Yep");
  script.line({{"wait", "idle"}});
  HostRun run = playDialogs(script, GetParam());
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = run.answers("same");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], success({{"index", 0}}));
  EXPECT_EQ(answers[1], success({{"index", 0}}));
  EXPECT_EQ(answers[2]["message"]["index"], 1);
  for (const auto& line : run.lines) {
    if (!line.contains("callback")) continue;
    EXPECT_EQ(line["callback"], "same") << line.dump();
  }
  EXPECT_EQ(run.errors.find("dropped a second answer"), std::string::npos);
}

// One kind of dialog for the pair tables: how a page opens it under a callback id, the button
// that answers it, and the answer.
struct DialogKind {
  const char* name;
  const char* action;
  std::function<Json(const std::string& cb)> args;
  const char* button;
  std::function<Json()> answer;
};

std::vector<DialogKind> dialogKinds() {
  auto aligned = [](const char* align, const char* button) {
    return [align, button](const std::string& cb) {
      return Json::array(
          {nullptr,
           {"Aligned?", cb, {{"title", align}, {"buttons", {button}}, {"verticalAlign", align}}}});
    };
  };
  auto pick = [](const std::string& cb) {
    return Json::array({"request-" + cb, {cb, {{"title", "When?"}}}});
  };
  return {
      {"alert", "alert",
       [](const std::string& cb) {
         return Json::array({nullptr, {"Saved", cb, "Note", "Alert-OK"}});
       },
       "Alert-OK",
       [] {
         return Json{{"index", 0}};
       }},
      {"confirm", "confirm",
       [](const std::string& cb) {
         return Json::array({nullptr, {"Sure?", cb, "Ask", {"Confirm-Yes"}}});
       },
       "Confirm-Yes", [] { return Json(0); }},
      {"confirm top", "confirm", aligned("top", "Top-Yes"), "Top-Yes", [] { return Json(0); }},
      {"confirm bottom", "confirm", aligned("bottom", "Bottom-Yes"), "Bottom-Yes",
       [] { return Json(0); }},
      {"prompt", "prompt",
       [](const std::string& cb) {
         return Json::array({nullptr, {"Name?", cb, "Ask", nullptr, {"Prompt-Go"}}});
       },
       "Prompt-Go",
       [] {
         return Json{{"message", ""}, {"index", 0}};
       }},
      {"action sheet", "actionSheet",
       [](const std::string& cb) {
         return Json::array(
             {nullptr,
              {{{"title", "Share"}, {"buttons", {{{"title", "Sheet-Pick"}}}}}, cb, "sheet-" + cb}});
       },
       "Sheet-Pick", [] { return Json(1); }},
      {"date pick", "pickDate", pick, "OK", [] { return Json(); }},
      {"time pick", "pickTime", pick, "OK", [] { return Json(); }},
  };
}

void expectAnsweredOnceBy(const HostRun& run, const std::string& cb, const DialogKind& kind) {
  SCOPED_TRACE(cb);
  const auto answers = run.answers(cb);
  ASSERT_EQ(answers.size(), 1u) << run.output();
  EXPECT_EQ(answers[0]["status"], 1) << answers[0].dump();
  EXPECT_EQ(answers[0]["keepCallback"], false);
  const Json expected = kind.answer();
  if (expected.is_null()) {
    // A pick answers the chosen date as text.
    EXPECT_TRUE(answers[0]["message"].is_string()) << answers[0].dump();
  } else {
    EXPECT_EQ(answers[0]["message"], expected);
  }
}

TEST(DialogsHostAppTest, EveryPairOfDialogKindsOpenedOneOverTheOtherIsAnsweredOnceEach) {
  const auto kinds = dialogKinds();
  omvi::testing::PageScript script;
  for (const auto& under : kinds) {
    for (const auto& over : kinds) {
      const std::string pair = std::string(under.name) + " > " + over.name;
      script.exec("NativeUI", under.action, under.args(pair + ": under"));
      script.advance(0.5);
      script.exec("NativeUI", over.action, over.args(pair + ": over"));
      script.advance(0.5);
      // The one on top answers first; then the one it covered is free again.
      script.tap(over.button);
      script.wait(pair + ": over");
      script.advance(0.5);
      script.tap(under.button);
      script.wait(pair + ": under");
      script.advance(0.5);
    }
  }
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const auto& under : kinds) {
    for (const auto& over : kinds) {
      const std::string pair = std::string(under.name) + " > " + over.name;
      expectAnsweredOnceBy(run, pair + ": under", under);
      expectAnsweredOnceBy(run, pair + ": over", over);
    }
  }
  EXPECT_EQ(run.errors.find("dropped a second answer"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("already presenting"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("still open"), std::string::npos) << run.errors;
}

TEST(DialogsHostAppTest, EachDialogKindOpenedRightAfterASheetIsClosedByIdIsAnswered) {
  const auto kinds = dialogKinds();
  omvi::testing::PageScript script;
  for (const auto& kind : kinds) {
    const std::string closed = std::string("closed before ") + kind.name;
    script.exec(
        "NativeUI", "actionSheet",
        Json::array(
            {nullptr,
             {{{"title", "Going"}, {"buttons", {{{"title", "Gone"}}}}}, closed, "closing-sheet"}}));
    script.advance(0.5);
    // The sheet is still leaving when the next dialog comes.
    script.exec("NativeUI", "_NativeObj_close", Json::array({"closing-sheet"}));
    script.exec("NativeUI", kind.action, kind.args(kind.name));
    script.advance(0.5);
    script.tap(kind.button);
    script.wait(kind.name);
    script.advance(0.5);
  }
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const auto& kind : kinds) {
    expectAnsweredOnceBy(run, kind.name, kind);
    const auto closed = run.answers(std::string("closed before ") + kind.name);
    ASSERT_EQ(closed.size(), 1u) << kind.name;
    EXPECT_EQ(closed[0], success(-1)) << kind.name;
  }
  EXPECT_EQ(run.errors.find("still open"), std::string::npos) << run.errors;
}

TEST(DialogsHostAppTest, ADialogThatCannotBeShownAnswersAnErrorAtOnce) {
  omvi::testing::PageScript script;
  // A sheet with nothing to show.
  script.exec("NativeUI", "actionSheet", Json::array({nullptr, {Json::object(), "empty"}}));
  script.waitIdle();
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json refused = {
      {"status", 2},
      {"message", {{"code", -1}, {"message", "Operation failed: the dialog could not be shown"}}},
      {"keepCallback", false}};
  EXPECT_EQ(run.answers("empty"), std::vector<Json>{refused});
}

INSTANTIATE_TEST_SUITE_P(BothPaths, DialogPaths, ::testing::Values(Path::Modern, Path::Legacy),
                         [](const auto& info) { return pathName(info.param); });

}  // namespace
