// Native dialogs and action sheets end to end: hostapp shows them, the driver taps their buttons,
// and the answers the page receives are checked, on the modern and the legacy path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

INSTANTIATE_TEST_SUITE_P(BothPaths, DialogPaths, ::testing::Values(Path::Modern, Path::Legacy),
                         [](const auto& info) { return pathName(info.param); });

}  // namespace
