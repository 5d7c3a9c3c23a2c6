// What the device profile and the script's turns of the device tell a page through Navigator:
// the interface's orientation, the safe areas of it, the status bar and the user agent.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::HostRun;
using omvi::testing::PageScript;

// An app that turns to every orientation but upside down.
constexpr const char* kAppThatTurns = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>UISupportedInterfaceOrientations</key>
  <array><string>UIInterfaceOrientationPortrait</string>
    <string>UIInterfaceOrientationLandscapeLeft</string>
    <string>UIInterfaceOrientationLandscapeRight</string></array>
</dict></plist>
)";

// Appends one synchronous Navigator call with an empty argument array to a copy of the script and
// returns the copy. Taking the script by value lets calls nest, so
// navigatorCall(navigatorCall(PageScript(), "getOrientation"), "getSafeAreaInsets") yields two
// answers in that order.
PageScript navigatorCall(PageScript script, const char* operation) {
  return script.execSync("Navigator", operation, Json::array());
}

// Builds the insets the page is expected to read when the page's insets equal the device's: each
// side appears twice, plain and with the "device" prefix. The pad case writes its object out in
// full because its top (0) differs from deviceTop (24).
Json pageInsets(double top, double left, double bottom, double right) {
  return Json{
      {"top", top},       {"left", left},       {"bottom", bottom},       {"right", right},
      {"deviceTop", top}, {"deviceLeft", left}, {"deviceBottom", bottom}, {"deviceRight", right}};
}

// A synchronous answer as the page reads it: JSON text is compared as JSON.
Json answerAsRead(const std::string& answer) {
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  Json parsed = Json::parse(answer, nullptr, false);
  // Only objects are kept as parsed JSON. A bare answer such as "-90" or "47" stays a string even
  // though it is valid JSON, so it matches the string in the case's answers. Text such as
  // {"top":0,...} becomes an object and is compared against pageInsets field by field.
  return parsed.is_discarded() || !parsed.is_object() ? Json(answer) : parsed;
}

// Each case plays its own script on a fresh data folder with its device profile. Every synchronous
// answer is then compared, in order, with the case's list.
TEST(DeviceGeometryHostAppTest, TheProfileAndTheDevicesTurnsReachThePage) {
  // profile is passed as the device option. turningApp puts kAppThatTurns in as the app's
  // Info.plist. answers holds the expected synchronous answers in call order.
  struct Case {
    const char* name;
    Json profile;
    bool turningApp;
    PageScript script;
    std::vector<Json> answers;
  };
  // Shared by the cases that read the orientation and then the insets, so each of them expects two
  // answers: an angle, then an inset object.
  const PageScript orientationAndInsets =
      navigatorCall(navigatorCall(PageScript(), "getOrientation"), "getSafeAreaInsets");
  // The part of the user agent that every profile shares. Only the device name and the system
  // version differ, with the version's dots turned to underscores: 16.4 becomes 16_4 and 14.8.1
  // becomes 14_8_1.
  const std::string agentTail =
      " like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 omvi";
  // The expected angles are -90 for landscapeLeft, 90 for landscapeRight and 0 for portrait.
  const Case cases[] = {
      {"a landscape profile with its own insets",
       {{"orientation", "landscapeLeft"},
        {"safeAreaInsets",
         {{"landscapeLeft", {{"top", 0}, {"left", 48}, {"bottom", 20}, {"right", 40}}}}}},
       false,
       orientationAndInsets,
       {"-90", pageInsets(0, 48, 20, 40)}},
      {"a pad in landscape under its status bar: the page's top is 0, the device's stays",
       {{"idiom", "pad"},
        {"orientation", "landscapeLeft"},
        {"safeAreaInsets",
         {{"landscapeLeft", {{"top", 24}, {"left", 0}, {"bottom", 20}, {"right", 0}}}}}},
       false,
       orientationAndInsets,
       {"-90", Json{{"top", 0},
                    {"left", 0},
                    {"bottom", 20},
                    {"right", 0},
                    {"deviceTop", 24},
                    {"deviceLeft", 0},
                    {"deviceBottom", 20},
                    {"deviceRight", 0}}}},
      {"landscape right, the default insets",
       {{"orientation", "landscapeRight"}},
       false,
       orientationAndInsets,
       {"90", pageInsets(0, 44, 21, 44)}},
      {"the profile's status bar",
       {{"statusBarHeight", {{"portrait", 47}}}},
       false,
       navigatorCall(PageScript(), "getStatusbarHeight"),
       {"47"}},
      {"a phone without a notch, its status bar 24 high",
       {{"safeAreaInsets", {{"portrait", {{"top", 20}, {"bottom", 0}}}}},
        {"statusBarHeight", {{"portrait", 24}}}},
       false,
       navigatorCall(PageScript(), "getStatusbarHeight"),
       {"24"}},
      {"turned to landscape right, then back upright",
       {{"safeAreaInsets",
         {{"landscapeRight", {{"top", 0}, {"left", 30}, {"bottom", 21}, {"right", 50}}}}}},
       true,
       navigatorCall(
           navigatorCall(PageScript().event("rotate", {{"orientation", "landscapeRight"}}),
                         "getOrientation"),
           "getSafeAreaInsets")
           .event("rotate", {{"orientation", "portrait"}})
           .execSync("Navigator", "getOrientation", Json::array()),
       {"90", pageInsets(0, 30, 21, 50), "0"}},
      {"a pad on iOS 16.4",
       {{"idiom", "pad"}, {"systemVersion", "16.4"}},
       false,
       navigatorCall(PageScript(), "getUserAgent"),
       {"Mozilla/5.0 (iPad; CPU OS 16_4" + agentTail}},
      {"a phone of another model and system",
       {{"model", "iPod touch"}, {"systemVersion", "14.8.1"}},
       false,
       navigatorCall(PageScript(), "getUserAgent"),
       {"Mozilla/5.0 (iPod touch; CPU iPhone OS 14_8_1" + agentTail}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbers each case's folder under the sandbox (case1, case2, ...), so no case sees another
    // case's files.
    const fs::path work = omvi::testing::sandbox() / ("case" + std::to_string(++n));
    // The app bundle folder is created even when no Info.plist is written into it.
    fs::create_directories(work / "data" / "App.app");
    // Only the case with turningApp set gets an Info.plist. The other cases leave the bundle
    // without one.
    if (c.turningApp) std::ofstream(work / "data" / "App.app" / "Info.plist") << kAppThatTurns;
    const HostRun run = c.script.play({.data = work / "data", .work = work, .device = c.profile});
    // ASSERT returns from the whole test, so a run that fails also skips every case after it.
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Json> answers;
    // Each raw answer is converted to what the page reads before the whole list is compared.
    for (const auto& answer : run.syncAnswers()) answers.push_back(answerAsRead(answer));
    EXPECT_EQ(answers, c.answers);
  }
}

}  // namespace
