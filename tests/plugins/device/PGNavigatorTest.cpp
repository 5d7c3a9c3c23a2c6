/*
 * Exercises the Navigator device plug-in in-process through a plugin harness. Each call goes
 * through sync, which returns the call's sync text or "<nil>" when there is none, and is checked
 * against device profiles, app settings and simulated system events. FakeShell acts as the core
 * delegate and keeps whatever status bar style and full-screen flag the engine sets. Fake
 * PGCamera, PGGallery and PGPush classes answer permission queries from file-level globals. The
 * harness is built on first use with the shell as delegate, registers the device classes at that
 * point, and is destroyed in TearDown.
 */
#include "plugins/device/PGNavigator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Object.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/DeviceProfile.h"
#include "plugins/device/Registration.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXCoreDelegate.h"
#include "runtime/core/SLXSysEvent.h"
#include "testing/PluginHarness.h"

namespace {

using omvi::testing::PluginHarness;

// Stand-ins for the plug-in classes the navigator asks for permission states.
std::optional<std::string> g_cameraStatus;
std::optional<std::string> g_galleryStatus;
std::optional<std::string> g_pushStatus;

// An empty optional gives a null object, so the navigator gets no status from the class. A set
// value is returned as an objc string.
objc::Id statusObject(const std::optional<std::string>& status) {
  if (!status) return nullptr;
  return std::make_shared<objc::String>(*status);
}

struct FakeCamera : objc::Object {};
struct FakeGallery : objc::Object {};
struct FakePush : objc::Object {};

// The class methods read the globals each time they are called, so a test can change the answers
// per case without registering again.
void registerPermissionClasses() {
  objc::ClassBuilder<FakeCamera>("PGCamera")
      .classMethod("authorizationStatusForVideoType", [] { return statusObject(g_cameraStatus); })
      .registerClass();
  objc::ClassBuilder<FakeGallery>("PGGallery")
      .classMethod("authorizationStatus", [] { return statusObject(g_galleryStatus); })
      .registerClass();
  // The push class answers a number: not one of the status texts.
  objc::ClassBuilder<FakePush>("PGPush")
      .classMethod("notificationAuthorized", [] { return 1L; })
      .registerClass();
}

// Plays the shell: keeps what the engine sets of the status bar and full screen.
class FakeShell : public SLXCoreDelegate {
 public:
  // The status bar counts as hidden exactly when full screen was last requested through
  // wantsFullScreen.
  bool getStatusBarHidden() override { return fullScreen_; }
  ui::StatusBarStyle getStatusBarStyle() override { return style_; }
  void setStatusBarStyle(ui::StatusBarStyle style) override { style_ = style; }
  void wantsFullScreen(bool fullScreen) override { fullScreen_ = fullScreen; }

 private:
  bool fullScreen_ = false;
  ui::StatusBarStyle style_ = ui::StatusBarStyle::Default;
};

class PGNavigatorTest : public ::testing::Test {
 protected:
  // The harness is created lazily with the shell as its delegate. The device classes are
  // registered only after it exists, once per test.
  PluginHarness& harness() {
    if (!harness_) {
      PluginHarness::Options options;
      options.delegate = shell_;
      harness_ = std::make_unique<PluginHarness>(options);
      plugins::device::registerClasses();
    }
    return *harness_;
  }
  void TearDown() override { harness_.reset(); }

  std::string sync(const std::string& action, const Json& args = Json::array()) {
    auto result = harness().execSync("Navigator", action, args);
    // A failed call records a test failure naming the action and its error, but still returns its
    // text, or "<nil>", so the test goes on.
    EXPECT_TRUE(result.ok()) << action << ": " << result.errorMessage;
    return result.syncText.value_or("<nil>");
  }
  Json syncJson(const std::string& action, const Json& args = Json::array()) {
    return Json::parse(sync(action, args), nullptr, false);
  }
  void rotate(ui::InterfaceOrientation orientation) {
    // Rotation reaches the navigator as a rotation system event on the core, with the
    // orientation's enum value cast to long.
    SLXCore::Instance()->instanceHandleSysEvent(SLXSysEventRotation,
                                                static_cast<long>(orientation));
  }

 private:
  std::shared_ptr<FakeShell> shell_ = std::make_shared<FakeShell>();
  std::unique_ptr<PluginHarness> harness_;
};

// Nine cases vary orientation, notch, the app's safe-area setting, idiom and immersive mode, and
// compare all eight inset values. An edges value of 2 zeroes the app's four values but leaves the
// device's four as they are. The upside-down notched case keeps the app's 44 and 34 while every
// device value is 0.
TEST_F(PGNavigatorTest, SafeAreaInsetsFollowOrientationNotchSettingsIdiomAndImmersion) {
  using O = ui::InterfaceOrientation;
  struct Case {
    const char* name;
    O orientation;
    bool notched;
    int edges;  // the app's safe-area value on every edge (2 gives it up)
    bool pad;
    bool immersive;
    Json expected;  // top, left, bottom, right, deviceTop, deviceLeft, deviceBottom, deviceRight
  };
  const Case cases[] = {
      {"portrait notched", O::Portrait, true, 0, false, false, {44, 0, 34, 0, 44, 0, 34, 0}},
      {"portrait notched immersive kept",
       O::Portrait,
       true,
       0,
       false,
       true,
       {44, 0, 34, 0, 44, 0, 34, 0}},
      {"portrait notched immersive given up",
       O::Portrait,
       true,
       2,
       false,
       true,
       {0, 0, 0, 0, 44, 0, 34, 0}},
      {"portrait plain", O::Portrait, false, 0, false, false, {20, 0, 0, 0, 20, 0, 0, 0}},
      {"upside down notched",
       O::PortraitUpsideDown,
       true,
       0,
       false,
       false,
       {44, 0, 34, 0, 0, 0, 0, 0}},
      {"landscape notched",
       O::LandscapeLeft,
       true,
       0,
       false,
       false,
       {0, 44, 21, 44, 0, 44, 21, 44}},
      {"landscape notched given up",
       O::LandscapeRight,
       true,
       2,
       false,
       false,
       {0, 0, 0, 0, 0, 44, 21, 44}},
      {"landscape pad appending",
       O::LandscapeLeft,
       false,
       0,
       true,
       false,
       {20, 0, 0, 0, 20, 0, 0, 0}},
      {"landscape plain", O::LandscapeLeft, false, 0, false, false, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  auto& h = harness();
  // Set once before the loop. Under it the pad in landscape reports a top of 20 where the phone in
  // landscape, with the same zero insets, reports 0.
  h.page()->setTitleNViewAppendStatusbarHeight(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json profile = Json{{"idiom", c.pad ? "pad" : "phone"}};
    // Profiles without a notch override the insets: 20 at the top in both portrait orientations
    // and 0 everywhere in landscape. Notched cases keep the profile's own insets.
    if (!c.notched) {
      profile["safeAreaInsets"] = {
          {"portrait", {{"top", 20}, {"bottom", 0}}},
          {"portraitUpsideDown", {{"top", 20}, {"bottom", 0}}},
          {"landscapeLeft", {{"top", 0}, {"left", 0}, {"bottom", 0}, {"right", 0}}},
          {"landscapeRight", {{"top", 0}, {"left", 0}, {"bottom", 0}, {"right", 0}}}};
    }
    // The profile, the app's safe area and the status bar mode are all set before the rotation, so
    // the rotation event is the last change before the query.
    ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(profile));
    h.app()->appInfo()->setSafearea({c.edges, c.edges, c.edges, c.edges});
    h.app()->setStatusBarMode(c.immersive ? omvi::core::CoreApp::kStatusBarModeImmersive : 0);
    rotate(c.orientation);
    const Json got = syncJson("getSafeAreaInsets");
    const char* keys[] = {"top",       "left",       "bottom",       "right",
                          "deviceTop", "deviceLeft", "deviceBottom", "deviceRight"};
    // Values are matched by index against the key list, so each expected array must follow the
    // same key order.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[keys[i]], c.expected[i]) << keys[i];
  }
}

TEST_F(PGNavigatorTest, StatusBarHeightOrientationAndNotch) {
  // The harness is built only for its side effects; the reference is not used afterwards.
  auto& h = harness();
  (void)h;
  struct Case {
    int deviceType;
    double statusBar;  // the profile's status bar height, which the root view leaves free
    const char* height;
  };
  // A zero profile height gives 44 for device types 16 and 30, and 20 for 31 and 8. A nonzero
  // profile height replaces that value: 24 gives "24", and 47.5 gives "47", cut down rather than
  // rounded.
  for (const Case& c : {Case{16, 0, "44"}, Case{30, 0, "44"}, Case{31, 0, "20"}, Case{8, 0, "20"},
                        Case{8, 47.5, "47"}, Case{16, 24, "24"}}) {
    SCOPED_TRACE(c.deviceType);
    ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(
        Json{{"deviceType", c.deviceType}, {"statusBarHeight", {{"portrait", c.statusBar}}}}));
    EXPECT_EQ(sync("getStatusbarHeight"), c.height);
  }
  ui::Device::currentDevice()->setProfile(ui::DeviceProfile::fromJson(Json{{"deviceType", 8}}));
  EXPECT_EQ(sync("hasNotchInScreen"), "true");  // the default profile's bottom safe area
  using O = ui::InterfaceOrientation;
  // Orientations map to degrees: LandscapeRight 90, LandscapeLeft -90, PortraitUpsideDown 180,
  // Portrait 0.
  for (auto [orientation, degrees] :
       {std::pair{O::LandscapeRight, "90"}, std::pair{O::LandscapeLeft, "-90"},
        std::pair{O::PortraitUpsideDown, "180"}, std::pair{O::Portrait, "0"}}) {
    rotate(orientation);
    EXPECT_EQ(sync("getOrientation"), degrees);
  }
  EXPECT_EQ(sync("isSimulator"), "false");
}

// A URL with no cookies answers "null", and so does a non-string argument. a=1 has no Max-Age, so
// removeSessionCookie drops it while b=2 stays. removeCookie clears only example.com, and
// other.org keeps c=3 until removeAllCookie.
TEST_F(PGNavigatorTest, CookiesOfTheSharedJar) {
  harness();
  EXPECT_EQ(sync("getCookie", {"http://example.com/"}), "null");
  sync("setCookie", {"http://example.com/a", "a=1; Path=/"});
  sync("setCookie", {"http://example.com/a", "b=2; Path=/; Max-Age=3600"});
  sync("setCookie", {"http://other.org/", "c=3; Max-Age=3600"});
  EXPECT_EQ(sync("getCookie", {"http://example.com/x"}), "a=1; b=2");
  sync("removeSessionCookie");
  EXPECT_EQ(sync("getCookie", {"http://example.com/x"}), "b=2");
  sync("removeCookie", {"http://example.com/"});
  EXPECT_EQ(sync("getCookie", {"http://example.com/"}), "null");
  EXPECT_EQ(sync("getCookie", {"http://other.org/"}), "c=3");
  sync("removeAllCookie");
  EXPECT_EQ(sync("getCookie", {"http://other.org/"}), "null");
  EXPECT_EQ(sync("getCookie", {42}), "null");
}

// With a stream app and the app setting set, createShortcut answers status 2 with result "unknown"
// and sure false. It starts the shortcut server once and opens exactly one URL, which carries the
// options as percent-encoded JSON.
TEST_F(PGNavigatorTest, ShortcutURLCarriesTheOptions) {
  auto& h = harness();
  h.app()->setStreamApp(true);
  h.app()->setAppSetting(omvi::core::CoreApp::AppSetting{true});
  h.exec("Navigator", "createShortcut", {{{"name", "Mine"}, {"extra", "x y&z"}}, "cb"});
  auto answer = h.waitForAnswer("cb");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 2);
  EXPECT_EQ(answer->message(), (Json{{"result", "unknown"}, {"sure", false}}));
  auto core = SLXCore::Instance();
  EXPECT_EQ(core->shortcutServerStarts(), 1);
  EXPECT_TRUE(core->isCreateShortCut());
  const auto& opened = ui::Application::sharedApplication()->openedURLs();
  ASSERT_EQ(opened.size(), 1u);
  const std::string prefix = "http://127.0.0.1:13131/mKsHotCut.html?";
  // rfind from position 0 matches only at the start, so this checks that the URL begins with the
  // prefix.
  ASSERT_EQ(opened[0].rfind(prefix, 0), 0u);
  const std::string query = opened[0].substr(prefix.size());
  // None of these reserved characters or spaces may appear raw, so the whole JSON, including "x
  // y&z", must arrive percent-encoded.
  EXPECT_EQ(query.find_first_of("!*'();:@&=+$,/?#[] {}\""), std::string::npos);
  // The decoded options keep the page's name and extra and add appid, stream, an icon path under
  // the work root, and testver.
  const Json options = Json::parse(*ns::str::removingPercentEncoding(query));
  EXPECT_EQ(options["name"], "Mine");
  EXPECT_EQ(options["extra"], "x y&z");
  EXPECT_EQ(options["appid"], h.app()->appInfo()->appID());
  EXPECT_EQ(options["stream"], true);
  EXPECT_EQ(options["icon"], h.app()->workRootPath() + "icon.png");
  EXPECT_EQ(options["testver"], true);

  // A URL that cannot be opened answers code -1; a stream app that may not make shortcuts
  // answers nothing.
  ui::Application::sharedApplication()->setCanOpenURLHandler(
      [](const std::string&) { return false; });
  // A null options argument is accepted. With the handler refusing every URL, the answer's code is
  // -1.
  h.exec("Navigator", "createShortcut", {nullptr, "cb2"});
  answer = h.waitForAnswer("cb2");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->message()["code"], -1);
  core->setCanCreateShortCut(false);
  h.exec("Navigator", "createShortcut", {nullptr, "cb3"});
  // Draining runs every queued step first, so an empty cb3 shows that no answer was ever sent.
  h.drain();
  EXPECT_TRUE(h.answers("cb3").empty());
}

TEST_F(PGNavigatorTest, SplashFullScreenBackgroundAndUserAgent) {
  auto& h = harness();
  // closeSplashscreen does not take effect at once: the answer stays "true" after a drain. It
  // turns "false" only once the app reports the splash closed, which is pumped for up to 100 ms.
  EXPECT_EQ(sync("hasSplashscreen"), "true");
  sync("closeSplashscreen");
  h.drain();
  EXPECT_EQ(sync("hasSplashscreen"), "true");
  h.pumpUntil([&] { return h.app()->splashClosed(); }, std::chrono::milliseconds(100));
  EXPECT_EQ(sync("hasSplashscreen"), "false");

  sync("setFullscreen", {1});
  EXPECT_EQ(sync("isFullScreen"), "true");
  // setFullscreen also raises a full-screen system event on the core, and its object is the long
  // value 1.
  const auto& events = SLXCore::Instance()->receivedSysEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, SLXSysEventFullScreen);
  EXPECT_EQ(std::any_cast<long>(events.back().object), 1);
  sync("setFullscreen", {"yes"});  // not a number: nothing
  EXPECT_EQ(sync("isFullScreen"), "true");
  // A page's boolean is the device's number.
  sync("setFullscreen", {false});
  EXPECT_EQ(sync("isFullScreen"), "false");
  sync("setFullscreen", {true});
  EXPECT_EQ(sync("isFullScreen"), "true");

  // isBackground answers "true" once the enter-background system event has been handled.
  EXPECT_EQ(sync("isBackground"), "false");
  SLXCore::handleSysEvent(SLXSysEventEnterBackground);
  EXPECT_EQ(sync("isBackground"), "true");

  const std::string agent = sync("getUserAgent");
  EXPECT_FALSE(agent.empty());
  // setUserAgent answers "null". An empty agent with the text "true" as second argument leaves
  // MyAgent/1 in place, while an empty agent with false sets the agent to "".
  EXPECT_EQ(sync("setUserAgent", {"MyAgent/1"}), "null");
  EXPECT_EQ(sync("getUserAgent"), "MyAgent/1");
  sync("setUserAgent", {"", "true"});
  EXPECT_EQ(sync("getUserAgent"), "MyAgent/1");
  sync("setUserAgent", {"", false});
  EXPECT_EQ(sync("getUserAgent"), "");
}

TEST_F(PGNavigatorTest, StatusBarStylesAndColours) {
  auto& h = harness();
  // The style name is trimmed and matched without regard to case, so "  LiGhT \n" reads back as
  // "light" and sets LightContent on the app.
  sync("setStatusBarStyle", {"  LiGhT \n"});
  EXPECT_EQ(sync("getStatusBarStyle"), "\"light\"");
  EXPECT_EQ(h.app()->statusBarStyle(), ui::StatusBarStyle::LightContent);
  // "UIStatusBarStyleDefault" reads back as "dark". "purple" is not a known name, and the answer
  // stays "dark".
  sync("setStatusBarStyle", {"UIStatusBarStyleDefault"});
  EXPECT_EQ(sync("getStatusBarStyle"), "\"dark\"");
  sync("setStatusBarStyle", {"purple"});
  EXPECT_EQ(sync("getStatusBarStyle"), "\"dark\"");
  // While the core window bar is visible, "light" does not change the answer, and the status bar
  // is not immersed.
  SLXCore::Instance()->setCoreWindowBarVisible(true);
  sync("setStatusBarStyle", {"light"});
  EXPECT_EQ(sync("getStatusBarStyle"), "\"dark\"");
  EXPECT_EQ(sync("isImmersedStatusbar"), "false");
  SLXCore::Instance()->setCoreWindowBarVisible(false);
  h.app()->setStatusBarMode(omvi::core::CoreApp::kStatusBarModeImmersive);
  EXPECT_EQ(sync("isImmersedStatusbar"), "true");

  EXPECT_EQ(sync("getUiStyle"), "\"light\"");
  sync("setStatusBarBackground", {"#FF8000"});
  // Hex colours read back in lower case, and rgba values read back without spaces.
  EXPECT_EQ(sync("getStatusBarBackground"), "\"#ff8000\"");
  ASSERT_TRUE(h.app()->appWindow()->statusbarColor());
  sync("setStatusBarBackground", {"rgba(0, 0, 255, 0.5)"});
  EXPECT_EQ(sync("getStatusBarBackground"), "\"rgba(0,0,255,0.5)\"");
}

// Permission names match without regard to case. Status texts map as follows: notDetermined
// becomes "undetermined", while restricted or no status becomes "unknown". "NOTIFITION",
// "CONTACTS" and "RECORD" answer "unknown", while "NOTIFICATION" and "bluetooth" answer
// "unsupported". requestPermission for CAMERA answers status 1 with result "unsupported".
TEST_F(PGNavigatorTest, PermissionsAskTheClassesByName) {
  harness();
  // The fake classes are registered after the harness and its device classes exist.
  registerPermissionClasses();
  struct Case {
    const char* name;
    std::optional<std::string> camera;
    std::optional<std::string> gallery;
    const char* answer;
  };
  const Case cases[] = {
      {"camera", "authorized", std::nullopt, "authorized"},
      {"CaMeRa", "denied", std::nullopt, "denied"},
      {"CAMERA", "notDetermined", std::nullopt, "undetermined"},
      {"camera", "restricted", std::nullopt, "unknown"},
      {"camera", std::nullopt, std::nullopt, "unknown"},
      {"gallery", std::nullopt, "authorized", "authorized"},
      {"NOTIFITION", std::nullopt, std::nullopt, "unknown"},
      {"NOTIFICATION", std::nullopt, std::nullopt, "unsupported"},
      {"CONTACTS", std::nullopt, std::nullopt, "unknown"},
      {"RECORD", std::nullopt, std::nullopt, "unknown"},
      {"bluetooth", std::nullopt, std::nullopt, "unsupported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_cameraStatus = c.camera;
    g_galleryStatus = c.gallery;
    EXPECT_EQ(sync("checkPermission", {c.name}), "\"" + std::string(c.answer) + "\"");
  }
  // call runs the action and returns the answer sent to the given callback id.
  auto answer = harness().call("Navigator", "requestPermission", {"CAMERA", "cb"}, "cb");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 1);
  EXPECT_EQ(answer->message(), (Json{{"result", "unsupported"}}));
}

}  // namespace
