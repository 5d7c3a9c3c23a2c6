// The navigator played through hostapp: the real shell answers the status bar and full screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::execSyncLine;

TEST(NavigatorHostAppTest, ShellStateThroughPageCalls) {
  const auto work = omvi::testing::sandbox() / "run";
  fs::create_directories(work);
  const auto profile = work / "device.json";
  std::ofstream(profile) << Json{{"deviceType", 20}}.dump();
  const std::string script = execSyncLine("Navigator", "getStatusbarHeight", Json::array()) +
                             execSyncLine("Navigator", "hasNotchInScreen", Json::array()) +
                             execSyncLine("Navigator", "setStatusBarStyle", {"light"}) +
                             execSyncLine("Navigator", "getStatusBarStyle", Json::array()) +
                             execSyncLine("Navigator", "setFullscreen", {1}) +
                             execSyncLine("Navigator", "isFullScreen", Json::array()) +
                             execSyncLine("Navigator", "getOrientation", Json::array()) +
                             execSyncLine("Navigator", "setUserAgent", {"Agent/2"}) +
                             execSyncLine("Navigator", "getUserAgent", Json::array()) +
                             execSyncLine("Navigator", "checkPermission", {"camera"}) +
                             execSyncLine("Navigator", "hasSplashscreen", Json::array()) +
                             execSyncLine("Navigator", "closeSplashscreen", Json::array()) +
                             "{\"advance\": 0.2}\n" +
                             execSyncLine("Navigator", "hasSplashscreen", Json::array());
  auto run = omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, work / "data", work,
                                       {true, "--device '" + profile.string() + "'"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> expected = {"44",   "true",  "<nil>", "\"light\"", "<nil>",
                                             "true", "0",     "null",  "Agent/2",   "\"authorized\"",
                                             "true", "<nil>", "false"};
  // The camera plug-in answers the camera question; the profile leaves the camera authorised.
  EXPECT_EQ(run.syncAnswers(), expected);
}

TEST(NavigatorHostAppTest, FullScreenFromTheScriptThreadChangesTheShellOnTheMainThread) {
  // The debug build stops on the status bar or the page host touched off the main thread.
  const auto work = omvi::testing::sandbox() / "run";
  fs::create_directories(work);
  auto onScript = [](const std::string& action, const Json& args) {
    Json line = Json::parse(execSyncLine("Navigator", action, args));
    line["thread"] = "script";
    return line.dump() + "\n";
  };
  const std::string script =
      onScript("setFullscreen", {1}) + onScript("isFullScreen", Json::array()) +
      execSyncLine("Navigator", "isFullScreen", Json::array()) + onScript("setFullscreen", {0}) +
      execSyncLine("Navigator", "isFullScreen", Json::array());
  auto run = omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, work / "data", work);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> expected = {"<nil>", "true", "true", "<nil>", "false"};
  EXPECT_EQ(run.syncAnswers(), expected);
}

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
    const auto work = omvi::testing::sandbox() / ("record" + std::to_string(++n));
    fs::create_directories(work);
    const auto profile = work / "device.json";
    std::ofstream(profile) << Json{{"permissions", permissions}}.dump();
    const std::string script = execSyncLine("Navigator", "checkPermission", {"RECORD"}) +
                               execSyncLine("Navigator", "checkPermission", {"record"});
    auto run = omvi::testing::runHostApp(OMVI_HOSTAPP_PATH, script, work / "data", work,
                                         {true, "--device '" + profile.string() + "'"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{answer, answer}));
  }
}

}  // namespace
