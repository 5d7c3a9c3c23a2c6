// Window drags end to end: a page lets the user drag a window sideways; the script's finger
// drags it short of half its width (everything goes back) and past it (the bound view shows,
// the window hides or closes), and the answers and screenshots show each outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/plugins/window/WindowScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::HostRun;
using namespace window_test;

std::string dragPage(const char* colour) {
  return std::string("<html><body style=\"margin: 0; background-color: ") + colour +
         "\"></body></html>";
}

PageScript openWindow(const std::string& id, const char* colour) {
  return call("NWindow", {id, {nullptr, {{"id", id}}}}) +
         call("loadData", {id, {dragPage(colour)}}) + line({{"wait", "idle"}}) +
         call("show", {id, {"none", 0, nullptr, id + "-shown"}}) + waitFor(id + "-shown");
}

// A finger from x0 to x1 across the middle of the screen.
PageScript finger(double x0, double x1) {
  return line({{"drag", {{x0, 400}, {(x0 + x1) / 2, 400}, {x1, 400}}}, {"seconds", 0.3}}) +
         line({{"wait", "idle"}});
}

const cg::Pixel kDragRed{255, 0, 0, 255};
const cg::Pixel kDragBlue{0, 0, 255, 255};

TEST(WindowDragHostAppTest, ShortDragsGoBackAndLongOnesShowTheBoundWindow) {
  const fs::path afterShort = omvi::testing::sandbox() / "short.png";
  const fs::path afterLong = omvi::testing::sandbox() / "long.png";
  PageScript script = openWindow("under", "rgb(255, 0, 0)") + openWindow("over", "rgb(0, 0, 255)") +
                      call("drag", {"over",
                                    {{{"direction", "right"}, {"moveMode", "followFinger"}},
                                     {{"view", "under"}, {"moveMode", "silent"}},
                                     "over",
                                     "dragged"}}) +
                      // The wrong way, then a short way: nothing changes.
                      finger(300, 100) + finger(60, 140) +
                      line({{"screenshot", afterShort.string()}}) +
                      syncCall("isVisible", {"over"}) + finger(40, 330) + waitFor("dragged") +
                      line({{"screenshot", afterLong.string()}}) + syncCall("isVisible", {"over"}) +
                      syncCall("isVisible", {"under"});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<Json> ends;
  for (const Json& each : run.lines) {
    if (each.value("callback", "") == "dragged") ends.push_back(each["result"]);
  }
  // The drag the wrong way never began; the short one and the long one ended.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0]["message"]["result"], false);
  EXPECT_EQ(ends[0]["keepCallback"], true);
  EXPECT_EQ(ends[1]["message"]["result"], true);
  EXPECT_EQ(ends[1]["message"]["id"], "over");
  EXPECT_EQ(ends[1]["message"]["otherId"], "under");
  EXPECT_EQ(ends[1]["message"]["direction"], "right");
  EXPECT_GT(ends[1]["message"]["progress"].get<double>(), 0.5);
  EXPECT_EQ(middleOf(afterShort), kDragBlue);
  EXPECT_EQ(middleOf(afterLong), kDragRed);
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], "true");
  EXPECT_EQ(answers[1], "false");
  EXPECT_EQ(answers[2], "true");
}

TEST(WindowDragHostAppTest, AFinishedDragShowsABoundNativeViewAndClosesTheWindow) {
  const fs::path after = omvi::testing::sandbox() / "after.png";
  const Json full = {{"top", "0px"},
                     {"left", "0px"},
                     {"width", "100%"},
                     {"height", "100%"},
                     {"backgroundColor", "#00FF00"}};
  PageScript script =
      openWindow("w1", "rgb(0, 0, 255)") +
      omvi::testing::exec("NativeObj", "View", {"panel", "n-panel", full}) +
      call("drag",
           {"w1",
            {{{"direction", "left"}, {"action", "close"}}, {{"view", "panel"}}, "w1", "dragged"}}) +
      finger(340, 40) + waitFor("dragged") + line({{"screenshot", after.string()}}) +
      syncCall("isVisible", {"w1"}) +
      omvi::testing::execSync("NativeObj", "isVisible", {nullptr, "n-panel"});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.answer("dragged")["message"]["result"], true);
  EXPECT_EQ((middleOf(after)), (cg::Pixel{0, 255, 0, 255}));
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], "false");
  EXPECT_EQ(answers[1], "true");
}

}  // namespace
