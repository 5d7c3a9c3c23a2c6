// The navigator played through hostapp: the real shell answers the status bar and full screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::execSync;
using omvi::testing::PageScript;

// Plays one script of thirteen sync Navigator calls plus one clock line through the host app. The
// answers are compared in order; the advance line adds no entry, so the list has one entry per
// execSync.
TEST(NavigatorHostAppTest, ShellStateThroughPageCalls) {
  const auto work = omvi::testing::sandbox() / "run";
  fs::create_directories(work);
  const PageScript script = execSync("Navigator", "getStatusbarHeight", Json::array()) +
                            execSync("Navigator", "hasNotchInScreen", Json::array()) +
                            execSync("Navigator", "setStatusBarStyle", {"light"}) +
                            execSync("Navigator", "getStatusBarStyle", Json::array()) +
                            execSync("Navigator", "setFullscreen", {1}) +
                            execSync("Navigator", "isFullScreen", Json::array()) +
                            execSync("Navigator", "getOrientation", Json::array()) +
                            execSync("Navigator", "setUserAgent", {"Agent/2"}) +
                            execSync("Navigator", "getUserAgent", Json::array()) +
                            execSync("Navigator", "checkPermission", {"camera"}) +
                            execSync("Navigator", "hasSplashscreen", Json::array()) +
                            execSync("Navigator", "closeSplashscreen", Json::array()) +
                            omvi::testing::line({{"advance", 0.2}}) +
                            execSync("Navigator", "hasSplashscreen", Json::array());
  // The clock runs on its own here, and the device profile sets deviceType 20. The status bar
  // height answer of 44 comes under that profile.
  auto run = script.play(
      {.data = work / "data", .work = work, .manualClock = false, .device = {{"deviceType", 20}}});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> expected = {
      "44",   "true",    "<nil>",          "\"light\"", "<nil>", "true", "0",
      "null", "Agent/2", "\"authorized\"", "true",      "<nil>", "false"};
  // The camera plug-in answers the camera question; the profile leaves the camera authorised.
  EXPECT_EQ(run.syncAnswers(), expected);
}

// Interleaves setFullscreen calls run on the script thread with isFullScreen queries from both the
// script thread and the default thread.
TEST(NavigatorHostAppTest, FullScreenFromTheScriptThreadChangesTheShellOnTheMainThread) {
  // The debug build stops on the status bar or the page host touched off the main thread.
  const auto work = omvi::testing::sandbox() / "run";
  fs::create_directories(work);
  auto onScript = [](const std::string& action, const Json& args) {
    // Tags a single sync call to run on the script thread; untagged calls run on the default
    // thread.
    return execSync("Navigator", action, args).with({{"thread", "script"}});
  };
  const PageScript script =
      onScript("setFullscreen", {1}) + onScript("isFullScreen", Json::array()) +
      execSync("Navigator", "isFullScreen", Json::array()) + onScript("setFullscreen", {0}) +
      execSync("Navigator", "isFullScreen", Json::array());
  auto run = script.play({.data = work / "data", .work = work, .manualClock = false});
  ASSERT_EQ(run.status, 0) << run.errors;
  // Both queries after setFullscreen 1 report true, whichever thread asks, and the query after
  // setFullscreen 0 reports false. The setters answer nothing.
  const std::vector<std::string> expected = {"<nil>", "true", "true", "<nil>", "false"};
  EXPECT_EQ(run.syncAnswers(), expected);
}

// Each case runs with a different microphone entry in the profile's permissions. "RECORD" and
// "record" must give the same answer. An empty permissions object counts as authorized, and
// notDetermined is reported as "undetermined".
TEST(NavigatorHostAppTest, RecordPermissionFollowsTheProfilesMicrophone) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(), "\"authorized\""},
      {{{"microphone", "authorized"}}, "\"authorized\""},
      {{{"microphone", "denied"}}, "\"denied\""},
      {{{"microphone", "notDetermined"}}, "\"undetermined\""},
  };
  int n = 0;
  for (const auto& [permissions, answer] : cases) {
    SCOPED_TRACE(permissions.dump());
    // Each case plays in its own numbered work folder, record1 to record4, so runs do not share
    // data.
    const auto work = omvi::testing::sandbox() / ("record" + std::to_string(++n));
    fs::create_directories(work);
    const PageScript script = execSync("Navigator", "checkPermission", {"RECORD"}) +
                              execSync("Navigator", "checkPermission", {"record"});
    auto run = script.play({.data = work / "data",
                            .work = work,
                            .manualClock = false,
                            .device = {{"permissions", permissions}}});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{answer, answer}));
  }
}

}  // namespace
