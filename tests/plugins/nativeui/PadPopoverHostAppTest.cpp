// Pop-ups on a pad end to end: the date picker and action sheets show as popovers, and a tap
// outside one takes it away as the page expects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugins/nativeui/NativeUIScript.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;

// Each step advances the clock by 1 and then waits until idle, so a popover's animation has ended
// before the next step runs.
struct PadPopoverScript : nativeui_test::Script {
  void settle() {
    line({{"advance", 1}});
    line({{"wait", "idle"}});
  }
  void tap(const Json& target) {
    line({{"tap", target}});
    settle();
  }
};

// Plays the script on a 768 by 1024-point pad at scale 2. The legacy flag adds a systemVersion of
// "7.1", which the sheet test uses for its second path.
HostRun playOnPad(const PadPopoverScript& script, bool legacy = false) {
  Json device = {{"idiom", "pad"}, {"screen", {{"width", 768}, {"height", 1024}, {"scale", 2}}}};
  if (legacy) device["systemVersion"] = "7.1";
  return script.play({.device = device});
}

// This point lies near the top right of the 768-point-wide screen, away from the popovers.
const Json kOutside = Json::array({700, 80});

TEST(PadPopoverHostAppTest, TheDatePickerPointsAtItsRectangleAndATapOutsideCancels) {
  PadPopoverScript script;
  // The rectangle's centre is x 320 (300 + 40/2) and its bottom is y 230 (200 + 30), the values
  // the bounds below are measured from.
  const Json popover = {{"left", 300}, {"top", 200}, {"width", 40}, {"height", 30}};
  script.exec("pickDate", {"r1", {"cancelled", {{"popover", popover}}}});
  script.settle();
  script.find("Cancel");
  script.find("OK");
  // The tap outside must answer "cancelled", and the next find of OK must come back empty.
  script.tap(kOutside);
  script.find("OK");
  script.exec(
      "pickDate",
      {"r2",
       {"chosen", {{"popover", popover}, {"setYear", 2021}, {"setMonth", 2}, {"setDay", 3}}}});
  script.settle();
  script.tap("OK");
  // Three finds are expected: Cancel and OK in the first popover, then OK after the tap outside.
  const HostRun run = playOnPad(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.values("found");
  ASSERT_EQ(found.size(), 3u);
  ASSERT_EQ(found[0].size(), 1u);
  ASSERT_EQ(found[1].size(), 1u);
  // The 320-point box hangs under the rectangle, centred on it: x from 160 to 480.
  const Json cancel = found[0][0], ok = found[1][0];
  EXPECT_GE(cancel[1].get<double>(), 230 + 10);
  EXPECT_LT(cancel[1].get<double>(), 300);
  EXPECT_GE(cancel[0].get<double>(), 160);
  EXPECT_LE(ok[0].get<double>() + ok[2].get<double>(), 480);
  EXPECT_GT(ok[0].get<double>(), 320);
  EXPECT_TRUE(found[2].empty());
  const auto cancelled = run.answers("cancelled");
  ASSERT_EQ(cancelled.size(), 1u);
  // Status 2 with code -2 is how the cancelled answer is shaped.
  EXPECT_EQ(cancelled[0]["status"], 2);
  EXPECT_EQ(cancelled[0]["message"]["code"], -2);
  const auto chosen = run.answers("chosen");
  ASSERT_EQ(chosen.size(), 1u);
  // setMonth 2 must show as month 03 in the answer, so months count from 0 here.
  EXPECT_EQ(chosen[0]["message"].get<std::string>().substr(0, 10), "2021/03/03");
}

class PadSheetPaths : public ::testing::TestWithParam<bool> {};

TEST_P(PadSheetPaths, ATapOutsideASheetCancelsItOrDropsIt) {
  const Json withCancel = {{"cancel", "Never mind"}, {"buttons", {{{"title", "A"}}}}};
  const Json withoutCancel = {{"title", "No way out"}, {"buttons", {{{"title", "B"}}}}};
  PadPopoverScript script;
  script.exec("actionSheet", {nullptr, {withCancel, "first", "one"}});
  script.find("A");
  script.tap(kOutside);
  // Both sheets must be gone after the tap outside, whether or not they have a cancel button.
  script.find("A");
  script.exec("actionSheet", {nullptr, {withoutCancel, "second", "two"}});
  script.find("B");
  script.tap(kOutside);
  script.find("B");
  // Its records went with it: closing it by id answers nothing.
  script.exec("_NativeObj_close", {"two"});
  script.exec("_NativeObj_close", {"one"});
  const HostRun run = playOnPad(script, GetParam());
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto found = run.values("found");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].size(), 1u);
  EXPECT_TRUE(found[1].empty());
  EXPECT_EQ(found[2].size(), 1u);
  EXPECT_TRUE(found[3].empty());
  // The sheet with a cancel button answers exactly once, with message 0 and keepCallback false.
  // The sheet without one is dropped unanswered.
  EXPECT_EQ(run.answers("first"),
            std::vector<Json>{Json({{"status", 1}, {"message", 0}, {"keepCallback", false}})});
  EXPECT_TRUE(run.answers("second").empty());
}

// Runs the test once on each path, named by its parameter.
INSTANTIATE_TEST_SUITE_P(BothPaths, PadSheetPaths, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "legacy" : "modern"; });

}  // namespace
