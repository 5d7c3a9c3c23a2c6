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

// Selects which device the host app runs as; see playDialogs.
enum class Path { Modern, Legacy };

std::string pathName(Path path) { return path == Path::Modern ? "modern" : "legacy"; }

struct DialogsScript : nativeui_test::Script {
  // Waits for callback cb with a limit of 30.
  void waitFor(const std::string& cb) { wait(cb, 30); }
};

// On the real clock; the legacy path on OS class 2, the legacy system views.
HostRun playDialogs(const DialogsScript& script, Path path) {
  // Legacy passes a device with systemVersion "7.1"; Modern passes a null Json as device.
  return script.play({.manualClock = false,
                      .device = path == Path::Legacy ? Json{{"systemVersion", "7.1"}} : Json()});
}

// Success shape of a dialog answer, with the callback not kept.
Json success(const Json& message) {
  return Json{{"status", 1}, {"message", message}, {"keepCallback", false}};
}

// Four buttons besides cancel: one titled by the number 42 and two carrying a style, to show what
// the numbering skips and what it keeps.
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
  // Worked through: cancel "Never mind" is 0, A is 1, 42 gets no number, D is 2 despite its
  // destructive style, B is 3.
  DialogsScript script;
  // Each round opens kSheet under its own callback sheet0 to sheet3, taps one title and waits for
  // that answer before the next round.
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
    // Each sheet callback is answered exactly once, with the index of its case.
    ASSERT_EQ(answers.size(), 1u) << cases[i].first;
    EXPECT_EQ(answers[0], success(cases[i].second)) << cases[i].first;
  }
}

TEST_P(DialogPaths, ClosingAnOpenSheetByIdAnswersMinusOneAndTakesItAway) {
  DialogsScript script;
  // The third element gives the sheet the id "sheetId" that _NativeObj_close names below.
  script.exec("actionSheet", Json::array({nullptr, {kSheet, "open", "sheetId"}}));
  // An id that names nothing does nothing.
  script.exec("_NativeObj_close", Json::array({"noSuchId"}));
  // This first find shows the sheet is up before it is closed.
  script.line({{"find", "Never mind"}});
  script.exec("_NativeObj_close", Json::array({"sheetId"}));
  script.waitFor("open");
  // After the close, one clock step and idle let the sheet leave, so the second find must come
  // back empty.
  script.line({{"advance", 1}});
  script.line({{"wait", "idle"}});
  script.line({{"find", "Never mind"}});
  HostRun run = playDialogs(script, GetParam());
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = run.answers("open");
  ASSERT_EQ(answers.size(), 1u);
  // Closing by id answers the sheet's callback once with -1.
  EXPECT_EQ(answers[0], success(-1));
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 2u) << run.errors;
  EXPECT_FALSE(found[0]["found"].empty());
  EXPECT_TRUE(found[1]["found"].empty()) << found[1].dump();
}

TEST_P(DialogPaths, PromptAnswersTheTypedTextWithOkAndCancel) {
  DialogsScript script;
  // After the message come the callback, the title and the placeholder tapped below; with no
  // button list, OK answers index 0 and Cancel index 1.
  script.exec("prompt", Json::array({nullptr, {"Your name?", "p1", "Hello", "Name here"}}));
  script.tap("Name here");
  script.line({{"type", "Ada"}});
  script.tap("OK");
  script.waitFor("p1");
  script.exec("prompt", Json::array({nullptr, {"Your name?", "p2", "Hello", "Name here"}}));
  script.tap("Cancel");
  script.waitFor("p2");
  // With no placeholder and buttons One and Two, tapping Two answers index 1 with an empty
  // message, since nothing was typed.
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
  // An alert answers an object with index 0, while a confirm answers the bare index: "Later" is 2
  // of Yes, No, Later.
  EXPECT_EQ(run.answers("a1"), std::vector<Json>{success({{"index", 0}})});
  EXPECT_EQ(run.answers("c1"), std::vector<Json>{success(2)});
  // With an empty button list the box shows OK and Cancel, and Cancel is index 1.
  EXPECT_EQ(run.answers("c2"), std::vector<Json>{success(1)});
  // The aligned box sits in the upper part of the screen.
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_FALSE(found[0]["found"].empty()) << found[0].dump();
}

TEST_P(DialogPaths, ACallbackIdNamedAgainIsAnsweredAgainAndAnEmptyOneNever) {
  DialogsScript script;
  // Three dialogs in turn use the same callback id; each one is answered, and none is dropped as a
  // second answer.
  for (const char* button : {"First", "Second"}) {
    script.exec("alert", Json::array({nullptr, {"Saved", "same", "Note", button}}));
    script.tap(button);
    script.waitFor("same");
  }
  // An empty placeholder with buttons Go and Stop; Stop answers index 1.
  script.exec("prompt", Json::array({nullptr, {"Name?", "same", "Ask", "", {"Go", "Stop"}}}));
  script.tap("Stop");
  script.waitFor("same");
  // No usable id: the dialogs still work and nobody is answered.
  script.exec("alert", Json::array({nullptr, {"Quiet", "", "Note", "Hush"}}));
  script.tap("Hush");
  // The number 12 as callback id is not usable either.
  script.exec("confirm", Json::array({nullptr, {"Quiet?", 12, "Ask", {"Yep"}}}));
  script.tap("Yep");
  // With no callback to expect, the script waits for idle instead.
  script.line({{"wait", "idle"}});
  HostRun run = playDialogs(script, GetParam());
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = run.answers("same");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], success({{"index", 0}}));
  EXPECT_EQ(answers[1], success({{"index", 0}}));
  EXPECT_EQ(answers[2]["message"]["index"], 1);
  // Every callback line in the output must be "same", so neither "" nor 12 was answered.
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
  // Builds the exec args for one callback id.
  std::function<Json(const std::string& cb)> args;
  const char* button;
  // Expected message of the answer; a null Json means only that the message must be a string.
  std::function<Json()> answer;
};

// Eight kinds in all; most button titles carry their kind's name, so a tap in a pair meets one
// dialog, while both picks use OK.
std::vector<DialogKind> dialogKinds() {
  // Builds a confirm whose title and verticalAlign are the same word, with a single button.
  auto aligned = [](const char* align, const char* button) {
    return [align, button](const std::string& cb) {
      return Json::array(
          {nullptr,
           {"Aligned?", cb, {{"title", align}, {"buttons", {button}}, {"verticalAlign", align}}}});
    };
  };
  // A pick sends "request-" plus the callback id as request id, with only a title as option.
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
         // The sheet's id is "sheet-" plus cb; its only button answers 1, because cancel holds 0.
         return Json::array(
             {nullptr,
              {{{"title", "Share"}, {"buttons", {{{"title", "Sheet-Pick"}}}}}, cb, "sheet-" + cb}});
       },
       "Sheet-Pick", [] { return Json(1); }},
      {"date pick", "pickDate", pick, "OK", [] { return Json(); }},
      {"time pick", "pickTime", pick, "OK", [] { return Json(); }},
  };
}

// SCOPED_TRACE labels failures with cb; the answer must be the only one, status 1, not kept, and
// match kind.answer().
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
  // 8 kinds give 64 ordered pairs, each kind also over itself, all in one script run, with 2 units
  // of clock advanced per pair.
  const auto kinds = dialogKinds();
  omvi::testing::PageScript script;
  for (const auto& under : kinds) {
    for (const auto& over : kinds) {
      // Callback ids name the pair, as in "alert > prompt: under", so each of the 128 answers can
      // be told apart.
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
  // None of these three host reports may show up in errors after all pairs.
  EXPECT_EQ(run.errors.find("dropped a second answer"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("already presenting"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("still open"), std::string::npos) << run.errors;
}

// For each kind, a sheet is opened, half a unit passes, and it is closed by id with the next
// dialog sent straight after, without the clock moving in between.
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
    // Each closed sheet still answers its own callback once with -1.
    EXPECT_EQ(closed[0], success(-1)) << kind.name;
  }
  EXPECT_EQ(run.errors.find("still open"), std::string::npos) << run.errors;
}

TEST(DialogsHostAppTest, ASheetClosedByIdUnderAnotherDialogLeavesOnceThatDialogIsAnswered) {
  const auto kinds = dialogKinds();
  omvi::testing::PageScript script;
  for (const auto& kind : kinds) {
    // Both picks are left out here; the other six kinds each go over a sheet that is closed while
    // covered.
    if (std::string(kind.action) == "pickDate" || std::string(kind.action) == "pickTime") {
      continue;
    }
    const std::string sheet = std::string("sheet under ") + kind.name;
    script.exec("NativeUI", "actionSheet",
                Json::array({nullptr,
                             {{{"title", "Covered"}, {"buttons", {{{"title", "Under"}}}}},
                              sheet,
                              "covered-sheet"}}));
    script.advance(0.5);
    script.exec("NativeUI", kind.action, kind.args(kind.name));
    script.advance(0.5);
    script.exec("NativeUI", "_NativeObj_close", Json::array({"covered-sheet"}));
    script.advance(0.5);
    // The dialog on top is still there to answer; then the closed sheet is gone.
    script.tap(kind.button);
    script.wait(kind.name);
    script.advance(0.5);
    // This find, once per kind, must come back empty, showing the closed sheet left after the top
    // dialog was answered.
    script.find("Under");
  }
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.with("found");
  std::size_t checked = 0;
  for (const auto& kind : kinds) {
    if (std::string(kind.action) == "pickDate" || std::string(kind.action) == "pickTime") {
      continue;
    }
    SCOPED_TRACE(kind.name);
    expectAnsweredOnceBy(run, kind.name, kind);
    EXPECT_EQ(run.answers(std::string("sheet under ") + kind.name), std::vector<Json>{success(-1)});
    // found holds one entry per checked kind, in the order of the loop.
    ASSERT_LT(checked, found.size());
    EXPECT_TRUE(found[checked++]["found"].empty()) << "the closed sheet has left";
  }
  EXPECT_EQ(run.errors.find("dropped a second answer"), std::string::npos) << run.errors;
}

TEST(DialogsHostAppTest, ADialogThatCannotBeShownAnswersAnErrorAtOnce) {
  omvi::testing::PageScript script;
  // A sheet with nothing to show.
  script.exec("NativeUI", "actionSheet", Json::array({nullptr, {Json::object(), "empty"}}));
  // There is no tap; the refusal must arrive on its own by the time the host is idle.
  script.waitIdle();
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // The refusal: status 2, code -1 and a fixed text, not kept.
  const Json refused = {
      {"status", 2},
      {"message", {{"code", -1}, {"message", "Operation failed: the dialog could not be shown"}}},
      {"keepCallback", false}};
  EXPECT_EQ(run.answers("empty"), std::vector<Json>{refused});
}

// What a page can leave open at exit: every dialog kind, and the plug-in's other pop-ups. The
// picker sheet and the waiting view come once a page (a second one on the same page is ignored);
// a later menu replaces an earlier one and closes its callbacks.
struct LeftOpenKind {
  std::string name;
  std::string action;
  std::function<Json(const std::string& cb)> args;
  // The callback ids the call opens, all still open at exit (empty: none stays open).
  std::function<std::vector<std::string>(const std::string& cb)> open;
  // True for kinds shown at most once a page.
  bool onePerPage = false;
};

std::vector<LeftOpenKind> leftOpenKinds() {
  // The eight dialog kinds each leave their one callback open; toast and menu leave none; the
  // waiting view and the picker sheet are one a page, making twelve kinds.
  std::vector<LeftOpenKind> kinds;
  for (const auto& dialog : dialogKinds()) {
    kinds.push_back({dialog.name, dialog.action, dialog.args,
                     [](const std::string& cb) { return std::vector<std::string>{cb}; }});
  }
  const auto none = [](const std::string&) { return std::vector<std::string>{}; };
  kinds.push_back({"toast", "toast",
                   [](const std::string& cb) {
                     return Json::array({nullptr, {"Toast " + cb, Json::object()}});
                   },
                   none});
  kinds.push_back({"menu", "showMenu",
                   [](const std::string& cb) {
                     return Json::array({nullptr, {{{"title", "Menu"}}, {{{"title", "One"}}}, cb}});
                   },
                   none});
  kinds.push_back({"waiting view", "WaitingView",
                   [](const std::string& cb) {
                     // The waiting view's request id is "waiting-" plus cb, and cb comes third.
                     return Json::array({"waiting-" + cb, {"Waiting", Json::object(), cb}});
                   },
                   [](const std::string& cb) { return std::vector<std::string>{cb}; }, true});
  kinds.push_back(
      {"picker sheet", "showPicker",
       [](const std::string& cb) {
         // Options with one range of two values and value 0, then three callback ids for cancel,
         // confirm and change.
         return Json::array({{{"range", {{"a", "b"}}}, {"value", {0}}},
                             cb + " cancel",
                             cb + " confirm",
                             cb + " change"});
       },
       [](const std::string& cb) {
         return std::vector<std::string>{cb + " cancel", cb + " confirm", cb + " change"};
       },
       true});
  return kinds;
}

// How the end of the run reported `cb`: the entry of the callbacks still open, or empty.
std::string stillOpenEntry(const std::string& errors, const std::string& cb) {
  // dump() quotes cb as JSON, so for cb x the search text is "x" (NativeUI. and the entry runs
  // from it to the next ')', or to the end when none follows.
  const std::string name = Json(cb).dump() + " (NativeUI.";
  const auto at = errors.find(name);
  if (at == std::string::npos) return {};
  return errors.substr(at, errors.find(')', at) - at + 1);
}

TEST(DialogsHostAppTest, AScriptEndingWithPopUpsOpenOverEachOtherExitsCleanly) {
  // A run for each kind at the bottom, each of its pairs on a page of its own (so on a plug-in
  // of its own), piled up over the pairs before.
  const auto kinds = leftOpenKinds();
  // Builds a line that calls an NWindow method through execMethod with the payload.
  auto window = [](const std::string& operation, const Json& payload) {
    return Json{{"exec", "NWindow"},
                {"action", "execMethod"},
                {"args", Json::array({"NWindow", operation, payload})}};
  };
  // Each kind at the bottom gets its own script run of 12 pages, one per kind on top.
  for (const auto& under : kinds) {
    SCOPED_TRACE("under " + under.name);
    omvi::testing::PageScript script;
    std::vector<std::string> expectedOpen;
    std::vector<std::string> expectedNotShown;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const auto& over = kinds[i];
      const std::string page = "page" + std::to_string(i);
      // A new window with id pageN is made for each pair, and both execs below are sent to that
      // page.
      script.line(window("NWindow", {page, {nullptr, {{"id", page}}}}));
      script.waitIdle();
      const std::string pair = under.name + " > " + over.name;
      script.exec("NativeUI", under.action, under.args(pair + ": under")).with({{"page", page}});
      script.advance(0.5);
      script.exec("NativeUI", over.action, over.args(pair + ": over")).with({{"page", page}});
      script.advance(0.5);
      // The under call is the first of its kind on its page, so its callbacks are always expected
      // open.
      for (const auto& cb : under.open(pair + ": under")) expectedOpen.push_back(cb);
      // A second of a kind a page has once is ignored; a second picker sheet answers that it
      // was not shown.
      if (!(over.onePerPage && over.name == under.name)) {
        for (const auto& cb : over.open(pair + ": over")) expectedOpen.push_back(cb);
      } else if (over.action == "showPicker") {
        for (const auto& cb : over.open(pair + ": over")) expectedNotShown.push_back(cb);
      }
    }
    const HostRun run = script.play();
    // The error text is cut at 6000 characters to keep failure messages short.
    EXPECT_EQ(run.status, 0) << run.errors.substr(0, 6000);
    // None of these crash or sanitizer reports may appear.
    for (const char* report :
         {"AddressSanitizer", "runtime error", "LeakSanitizer", "terminate called"}) {
      EXPECT_EQ(run.errors.find(report), std::string::npos) << run.errors.substr(0, 6000);
    }
    // Nobody tapped: nothing was answered but the sheets not shown, and each callback is
    // reported open, unanswered.
    std::vector<std::string> answered;
    for (const auto& line : run.with("callback")) {
      answered.push_back(line["callback"].get<std::string>());
      // value("code", 0) defaults to 0, so an answer without a code of -1 fails.
      EXPECT_EQ(line["result"]["message"].value("code", 0), -1) << line.dump();
    }
    // Answered callbacks must equal expectedNotShown, which is empty except in the picker sheet's
    // own run, where the second sheet's three callbacks answer.
    EXPECT_EQ(answered, expectedNotShown) << run.output();
    for (const auto& cb : expectedOpen) {
      const std::string entry = stillOpenEntry(run.errors, cb);
      // Each expected callback must be listed at exit with "never answered".
      EXPECT_NE(entry.find("never answered"), std::string::npos) << cb << ": " << entry;
    }
    // Stops after the first failing bottom kind to keep the output short.
    if (HasFailure()) return;
  }
}

// Names the two instances "modern" and "legacy".
INSTANTIATE_TEST_SUITE_P(BothPaths, DialogPaths, ::testing::Values(Path::Modern, Path::Legacy),
                         [](const auto& info) { return pathName(info.param); });

}  // namespace
