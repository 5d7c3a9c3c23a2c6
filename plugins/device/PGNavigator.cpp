/*
 * Implements the navigator operations a page calls: safe-area and status-bar queries and settings,
 * cookies in the shared cookie store, shortcut creation through a local HTTP URL, splash and
 * full-screen control, user agent, permission status and orientation. Getters return an objc
 * string holding a result text built by the plug-in's result helpers. Setters return nothing.
 * createShortcut and requestPermission answer through a callback at argument 1. Work that touches
 * the status bar, the key window or the app's agent is run through SLXCore::syncRunInMainThread.
 */
#include "plugins/device/PGNavigator.h"

#include <chrono>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Url.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Window.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SLXSysEvent.h"
#include "runtime/core/Strings.h"
#include "runtime/core/UIColorCSS.h"
#include "runtime/kit/PTDeviceOSInfo.h"
#include "runtime/kit/SLXLOG.h"

namespace {

constexpr int kShortcutPort = 13131;
constexpr const char* kShortcutPath = "/mKsHotCut.html";
// Wait between closeSplashscreen and the app's actual splash close.
constexpr auto kSplashCloseDelay = std::chrono::milliseconds(100);
// Safe-area edge value that gives the edge up to the page.
constexpr int kEdgeGivenUp = 2;

// Maps a permission name to the plug-in class and the class method asked for its status text.
struct Permission {
  const char* name;
  const char* className;
  const char* selector;
};

// Compared ignoring case, in this order. "NOTIFITION" is the runtime's spelling.
constexpr Permission kPermissions[] = {
    {"CAMERA", "PGCamera", "authorizationStatusForVideoType"},
    {"CONTACTS", "PGContacts", "authorizationStatus"},
    {"GALLERY", "PGGallery", "authorizationStatus"},
    {"LOCATION", "PGGeolocation", "locationAuthorized"},
    {"NOTIFITION", "PGPush", "notificationAuthorized"},
    {"RECORD", "PGRecord", "authorizationStatusForRecord"},
};

// Indexed by getStatusWithAuthStr: 0 authorized, 1 denied, 2 undetermined, 3 unknown.
constexpr const char* kStatusTexts[] = {"authorized", "denied", "undetermined", "unknown"};

// Wraps a result text as the objc string every getter returns.
objc::Id text(std::string answer) { return std::make_shared<objc::String>(std::move(answer)); }

// Device types from 16 to 30 inclusive count as notched, for the status bar height and notch
// checks.
bool isNotchedType(int deviceType) { return deviceType >= 16 && deviceType <= 30; }

}  // namespace

// Turns a status text into an index into kStatusTexts; any text other than the three known ones
// gives 3.
int PGNavigator::getStatusWithAuthStr(const std::string& status) {
  if (status == g_slx_string_denied) return 1;
  if (status == g_slx_string_notDetermined) return 2;
  if (status == g_slx_string_authorized) return 0;
  return 3;
}

// Answers the page's insets (top, left, bottom, right) and the device's (deviceTop and the rest)
// as JSON. A notch is inferred from a non-zero window bottom inset. Any edge that the active app's
// safearea setting marks with kEdgeGivenUp is counted as given up to the page.
objc::Id PGNavigator::getSafeAreaInsets(const std::shared_ptr<PGMethod>&) {
  auto core = SLXCore::Instance();
  if (!core) return text(resultWithNull());
  core->updateSafeArea();
  const ui::EdgeInsets w = core->windowSafeAreaInsets();
  auto active = core->appManager()->activeApp();
  const omvi::core::CoreAppInfo::SafeArea s =
      active ? active->appInfo()->safearea() : omvi::core::CoreAppInfo::SafeArea{};
  const bool notched = w.bottom > 0;
  const bool keepTop = s.top != kEdgeGivenUp;
  const bool keepLeft = s.left != kEdgeGivenUp;
  const bool keepBottom = s.bottom != kEdgeGivenUp;
  const bool keepRight = s.right != kEdgeGivenUp;
  const bool pad = ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
  auto frame = JSFrameContext();
  // Only a pad whose title bar appends the status bar height keeps a 20-point top in landscape.
  const bool appends = pad && frame && frame->isTitleNViewAppendStatusbarHeight();

  double top = 0, left = 0, bottom = 0, right = 0;
  double deviceTop = 0, deviceLeft = 0, deviceBottom = 0, deviceRight = 0;
  const auto orientation = core->statusBarOrientation();
  if (orientation == ui::InterfaceOrientation::Portrait ||
      orientation == ui::InterfaceOrientation::PortraitUpsideDown) {
    if (!notched) {
      // Without a notch the portrait top is a fixed 20.
      top = 20;
    } else {
      const bool immersive =
          active && active->statusBarMode() == omvi::core::CoreApp::kStatusBarModeImmersive;
      // Example: an immersive status bar, not full screen, with the top given up, gives 0; every
      // other case takes the window's top inset.
      top = immersive && !SLXCore::isFullScreen() && !keepTop ? 0 : w.top;
    }
    bottom = notched && keepBottom ? w.bottom : 0;
  } else if (ui::isLandscape(orientation)) {
    // The landscape top is 0 when given up, else 20 only where the title bar appends; sides and
    // bottom count only with a notch.
    top = !keepTop ? 0 : (appends ? 20 : 0);
    if (notched) {
      left = keepLeft ? w.left : 0;
      right = keepRight ? w.right : 0;
      bottom = keepBottom ? w.bottom : 0;
    }
  }
  // Device insets ignore the safearea setting. Upside-down portrait leaves them all 0.
  if (orientation == ui::InterfaceOrientation::Portrait) {
    if (notched) {
      deviceTop = w.top, deviceLeft = w.left, deviceBottom = w.bottom, deviceRight = w.right;
    } else {
      deviceTop = 20;
    }
  } else if (ui::isLandscape(orientation)) {
    // The device's own top inset stays, though the page's is dropped (a pad's status bar).
    deviceTop = w.top > 0 ? w.top : (!notched && appends ? 20 : 0);
    if (notched) deviceLeft = w.left, deviceBottom = w.bottom, deviceRight = w.right;
  }
  return text(resultWithJSON(Json{{"top", top},
                                  {"left", left},
                                  {"bottom", bottom},
                                  {"right", right},
                                  {"deviceTop", deviceTop},
                                  {"deviceLeft", deviceLeft},
                                  {"deviceBottom", deviceBottom},
                                  {"deviceRight", deviceRight}}));
}

// Stores the cookies parsed from a Set-Cookie header text for the URL in the shared store. A
// missing argument or an unparsable URL does nothing.
void PGNavigator::setCookie(const std::shared_ptr<PGMethod>& command) {
  auto url = command->textAt(0, "URL");
  auto cookie = command->textAt(1, "cookie");
  if (!url || !cookie) return;
  auto parsed = ns::Url::urlWithString(*url);
  if (!parsed) return;
  ns::HTTPCookieStorage::sharedHTTPCookieStorage().setCookies(
      ns::HTTPCookie::cookiesWithSetCookieHeader(*cookie, *parsed), *parsed, std::nullopt);
}

// Deletes every cookie the store holds for the URL.
void PGNavigator::removeCookie(const std::shared_ptr<PGMethod>& command) {
  auto url = command->textAt(0, "URL");
  if (!url) return;
  auto parsed = ns::Url::urlWithString(*url);
  if (!parsed) return;
  auto& storage = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
  for (const auto& cookie : storage.cookiesForURL(*parsed)) storage.deleteCookie(cookie);
}

// Deletes only session-only cookies; persistent ones stay.
void PGNavigator::removeSessionCookie(const std::shared_ptr<PGMethod>&) {
  auto& storage = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
  for (const auto& cookie : storage.cookies()) {
    if (cookie.isSessionOnly()) storage.deleteCookie(cookie);
  }
}

void PGNavigator::removeAllCookie(const std::shared_ptr<PGMethod>&) {
  auto& storage = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
  for (const auto& cookie : storage.cookies()) storage.deleteCookie(cookie);
}

// Answers name=value pairs joined by "; ", e.g. "a=1; b=2". It gives the null result when the URL
// is missing, unparsable or has no cookies.
objc::Id PGNavigator::getCookie(const std::shared_ptr<PGMethod>& command) {
  auto url = command->textAt(0, "URL");
  auto parsed = url ? ns::Url::urlWithString(*url) : std::nullopt;
  if (!parsed) return text(resultWithNull());
  std::string joined;
  for (const auto& cookie :
       ns::HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(*parsed)) {
    if (!joined.empty()) joined += "; ";
    joined += cookie.name + "=" + cookie.value;
  }
  if (joined.empty()) return text(resultWithNull());
  return text(joined);
}

// Adds the app id to the options. For a stream app it also adds the stream flag, the test-version
// flag, and a default name and icon unless the page gave them. It then opens the local shortcut
// URL. The callback gets an Error status result with "result" "unknown" and "sure" false, plus
// "code" -1 when the URL cannot be opened. The early return below answers nothing.
void PGNavigator::createShortcut(const std::shared_ptr<PGMethod>& command) {
  Json options = command->objectAt(0, "options");
  if (options.is_null()) options = Json::object();
  auto app = appContext();
  if (app && app->appInfo()) {
    options[g_slx_string_appid] = app->appInfo()->appID();
    if (app->isStreamApp()) {
      options[g_slx_string_stream] = true;
      if (!options.contains(g_slx_string_name)) options[g_slx_string_name] = app->appInfo()->name();
      if (!options.contains(g_slx_string_icon)) {
        options[g_slx_string_icon] = app->workRootPath() + "icon.png";
      }
      if (app->appSetting()) options["testver"] = app->appSetting()->isTestVersion;
    }
  }
  // The options are printed with two-space indentation and percent-encoded, keeping only letters,
  // digits and -._~ unescaped.
  const std::string encoded = ns::str::addingPercentEncoding(
      options.dump(2), ns::CharacterSet::alphanumerics().adding("-._~"));
  const std::string url =
      "http://127.0.0.1:" + std::to_string(kShortcutPort) + kShortcutPath + "?" + encoded;

  auto core = SLXCore::Instance();
  // A stream app that may not make shortcuts hears nothing back.
  if (core && !core->isCanCreateShortCut() && app && app->isStreamApp()) return;
  Json answer = Json{{"result", "unknown"}, {"sure", false}};
  auto application = ui::Application::sharedApplication();
  if (application && application->canOpenURL(url)) {
    if (core) {
      // The local server is started before the URL pointing at it is opened.
      core->startHttpServerForShortcut();
      core->setIsCreateShortCut(true);
    }
    application->openURL(url, Json::object());
  } else {
    answer["code"] = -1;
  }
  toCallback(command->takeCallback(), *SLXPluginResult::resultWithStatus_messageAsDictionary(
                                          omvi::core::CommandStatus::Error, answer));
}

void PGNavigator::closeSplashscreen(const std::shared_ptr<PGMethod>&) {
  SLXLOG::shared()->debug("JSWindow_closeSplashscreen");
  // The app is held weakly, so the delayed close does not keep a closed app alive and is skipped
  // once it is gone.
  std::weak_ptr<omvi::core::CoreApp> app = appContext();
  dispatch::MainQueue::shared()->after(kSplashCloseDelay, [app] {
    if (auto context = app.lock()) context->doCloseSplashscreen();
  });
}

void PGNavigator::setFullscreen(const std::shared_ptr<PGMethod>& command) {
  // A page's boolean is a number to the device, as true is 1.
  const Json& flag = command->argumentAt(0);
  // Example: true gives 1 and false 0. A number is read as given, and any non-zero value turns
  // full screen on.
  auto value = flag.is_boolean() ? std::optional<double>(flag.get<bool>())
                                 : command->numberAt(0, "full screen");
  if (!value) return;
  const bool fullScreen = *value != 0;
  // The status bar and the page host's layout change: on the main thread, whichever thread the
  // page calls from.
  SLXCore::syncRunInMainThread([fullScreen] {
    SLXCore::setFullScreen(fullScreen);
    if (auto core = SLXCore::Instance()) {
      // The system event carries 1 for on and 0 for off.
      core->instanceHandleSysEvent(SLXSysEventFullScreen, static_cast<long>(fullScreen ? 1 : 0));
    }
  });
}

objc::Id PGNavigator::isFullScreen(const std::shared_ptr<PGMethod>&) {
  return text(resultWithBool(SLXCore::isFullScreen()));
}

objc::Id PGNavigator::isBackground(const std::shared_ptr<PGMethod>&) {
  auto app = appContext();
  // With no app context the answer is "false".
  return text(app && app->appStatus() == omvi::core::CoreApp::kAppStatusBackground ? "true"
                                                                                   : "false");
}

objc::Id PGNavigator::hasSplashscreen(const std::shared_ptr<PGMethod>&) {
  auto app = appContext();
  // With no app context, or a splash not yet closed, the answer is "true".
  return text(app && app->splashClosed() ? "false" : "true");
}

void PGNavigator::setStatusBarStyle(const std::shared_ptr<PGMethod>& command) {
  auto core = SLXCore::Instance();
  // While the core window's bar is visible, the request is ignored entirely.
  if (core && core->coreWindowBarVisible()) return;
  auto style = command->textAt(0, "style");
  if (!style) return;
  const std::string value = ns::str::trimmingWhitespaceAndNewlines(*style);
  auto is = [&](const char* name) { return ns::str::equalsIgnoringCase(value, name); };
  // Names are trimmed and compared ignoring case. The black styles and the light name give light
  // content; the default style and the dark name give the default style. An unknown name changes
  // nothing, but the app still takes the current style.
  if (is("UIStatusBarStyleBlackOpaque") || is(g_slx_string_light) ||
      is("UIStatusBarStyleBlackTranslucent")) {
    SLXCore::setStatusBarStyle(ui::StatusBarStyle::LightContent);
  } else if (is("UIStatusBarStyleDefault") || is(g_slx_string_dark)) {
    SLXCore::setStatusBarStyle(ui::StatusBarStyle::Default);
  }
  if (auto app = appContext()) app->setStatusBarStyle(SLXCore::getStatusBarStyle());
}

objc::Id PGNavigator::getStatusBarStyle(const std::shared_ptr<PGMethod>&) {
  const int style = static_cast<int>(SLXCore::getStatusBarStyle());
  // Styles 1 and 2 read as light; any other reads as dark.
  return text(resultWithString(style == 1 || style == 2 ? g_slx_string_light : g_slx_string_dark));
}

objc::Id PGNavigator::getUiStyle(const std::shared_ptr<PGMethod>&) {
  bool dark = false;
  // Reads the key window's trait collection inside the main-thread block. With no key window the
  // answer is light.
  SLXCore::syncRunInMainThread([&dark] {
    auto application = ui::Application::sharedApplication();
    auto window = application ? application->keyWindow() : nullptr;
    dark = window && window->traitCollection().userInterfaceStyle == ui::UserInterfaceStyle::Dark;
  });
  return text(resultWithString(dark ? g_slx_string_dark : g_slx_string_light));
}

void PGNavigator::setStatusBarBackground(const std::shared_ptr<PGMethod>& command) {
  auto css = command->textAt(0, "colour");
  if (!css) return;
  // An unparsable CSS colour or a missing app leaves both the app and its window untouched.
  auto color = UIColorCSS::colorWithCSS(*css);
  auto app = appContext();
  if (!color || !app) return;
  app->setStatusBarColor(*color);
  if (app->appWindow()) app->appWindow()->setStatusbarColor(*color);
}

objc::Id PGNavigator::getStatusBarBackground(const std::shared_ptr<PGMethod>&) {
  auto app = appContext();
  if (!app || !app->statusBarColor()) return text(resultWithNull());
  return text(resultWithString(UIColorCSS::CSSColor(*app->statusBarColor())));
}

objc::Id PGNavigator::getStatusbarHeight(const std::shared_ptr<PGMethod>&) {
  const double top = SLXCore::rootViewEdgeInsets().top;
  // A non-zero root top inset wins, truncated toward zero, so 47.33 gives 47. Otherwise the answer
  // is 44 for notched types and 20 for the rest.
  if (top != 0) return text(resultWithInt(static_cast<long>(std::trunc(top))));
  return text(resultWithInt(isNotchedType(PTDeviceOSInfo::deviceType()) ? 44 : 20));
}

objc::Id PGNavigator::isImmersedStatusbar(const std::shared_ptr<PGMethod>&) {
  auto core = SLXCore::Instance();
  // While the core window's bar is visible, the status bar is never reported as immersive.
  if (core && core->coreWindowBarVisible()) return text(resultWithBool(false));
  auto app = appContext();
  return text(
      resultWithBool(app && app->statusBarMode() == omvi::core::CoreApp::kStatusBarModeImmersive));
}

objc::Id PGNavigator::hasNotchInScreen(const std::shared_ptr<PGMethod>&) {
  // Notched device types answer true at once. Others fall back to a non-zero window bottom inset,
  // the same test getSafeAreaInsets uses.
  if (isNotchedType(PTDeviceOSInfo::deviceType())) return text(resultWithBool(true));
  auto core = SLXCore::Instance();
  if (!core) return text(resultWithBool(false));
  core->updateSafeArea();
  return text(resultWithBool(core->windowSafeAreaInsets().bottom > 0));
}

objc::Id PGNavigator::setUserAgent(const std::shared_ptr<PGMethod>& command) {
  auto app = appContext();
  // The argument reads and the app update both happen inside the main-thread block. The null
  // result is answered whether or not an agent was set.
  SLXCore::syncRunInMainThread([&] {
    auto agent = command->textAt(0, "user agent");
    if (!agent || !app) return;
    // The device's boolValue of a text, a number or a boolean; anything else keeps the check.
    const bool check = omvi::core::Argument::deviceBool(command->argumentAt(1)).value_or(true);
    app->setCustumUserArgent(*agent, check);
  });
  return text(resultWithNull());
}

objc::Id PGNavigator::getUserAgent(const std::shared_ptr<PGMethod>&) {
  auto app = appContext();
  // With no app the answer is empty text.
  return text(app ? app->userAgent() : std::string());
}

// Looks the name up in kPermissions ignoring case and asks that class's status method. An unknown
// name or a missing argument answers "unsupported".
objc::Id PGNavigator::checkPermission(const std::shared_ptr<PGMethod>& command) {
  auto name = command->textAt(0, "permission");
  if (name) {
    for (const auto& permission : kPermissions) {
      if (!ns::str::equalsIgnoringCase(*name, permission.name)) continue;
      auto status = objc::send<std::string>(objc::getClass(permission.className),
                                            objc::sel(permission.selector));
      // The class's status text is mapped through getStatusWithAuthStr; for example, the denied
      // text gives "denied".
      return text(resultWithString(kStatusTexts[getStatusWithAuthStr(status.value_or(""))]));
    }
  }
  return text(resultWithString("unsupported"));
}

void PGNavigator::requestPermission(const std::shared_ptr<PGMethod>& command) {
  // Always answers success with "result" "unsupported"; the user is asked nothing.
  toSucessCallback_withJSON(command->takeCallback(), Json{{"result", "unsupported"}});
}

objc::Id PGNavigator::getOrientation(const std::shared_ptr<PGMethod>&) {
  auto core = SLXCore::Instance();
  long degrees = 0;
  // Without a core the orientation reads as portrait. Landscape right gives 90, landscape left
  // -90, upside down 180, and anything else 0.
  switch (core ? core->statusBarOrientation() : ui::InterfaceOrientation::Portrait) {
    case ui::InterfaceOrientation::PortraitUpsideDown:
      degrees = 180;
      break;
    case ui::InterfaceOrientation::LandscapeRight:
      degrees = 90;
      break;
    case ui::InterfaceOrientation::LandscapeLeft:
      degrees = -90;
      break;
    default:
      degrees = 0;
  }
  return text(resultWithInt(degrees));
}

objc::Id PGNavigator::isSimulator(const std::shared_ptr<PGMethod>&) {
  // Always answers false.
  return text(resultWithBool(false));
}

void PGNavigator::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>&) {
  // Drops the frame and app contexts, so later calls from the closing frame find neither.
  setJSFrameContext(nullptr);
  setAppContext(nullptr);
}

std::optional<std::size_t> PGNavigator::callbackArgumentIndex(const std::string& operation) const {
  // Only these two operations take a callback, at argument 1; the rest answer by return value or
  // not at all.
  if (operation == "createShortcut" || operation == "requestPermission") return 1;
  return std::nullopt;
}

// Exposes each operation as a one-argument selector on a PGPlugin subclass.
void PGNavigator::registerClass() {
  objc::ClassBuilder<PGNavigator>("PGNavigator")
      .superclass("PGPlugin")
      .method("getSafeAreaInsets:", &PGNavigator::getSafeAreaInsets)
      .method("setCookie:", &PGNavigator::setCookie)
      .method("removeCookie:", &PGNavigator::removeCookie)
      .method("removeSessionCookie:", &PGNavigator::removeSessionCookie)
      .method("removeAllCookie:", &PGNavigator::removeAllCookie)
      .method("getCookie:", &PGNavigator::getCookie)
      .method("createShortcut:", &PGNavigator::createShortcut)
      .method("closeSplashscreen:", &PGNavigator::closeSplashscreen)
      .method("setFullscreen:", &PGNavigator::setFullscreen)
      .method("isFullScreen:", &PGNavigator::isFullScreen)
      .method("isBackground:", &PGNavigator::isBackground)
      .method("hasSplashscreen:", &PGNavigator::hasSplashscreen)
      .method("setStatusBarStyle:", &PGNavigator::setStatusBarStyle)
      .method("getStatusBarStyle:", &PGNavigator::getStatusBarStyle)
      .method("getUiStyle:", &PGNavigator::getUiStyle)
      .method("setStatusBarBackground:", &PGNavigator::setStatusBarBackground)
      .method("getStatusBarBackground:", &PGNavigator::getStatusBarBackground)
      .method("getStatusbarHeight:", &PGNavigator::getStatusbarHeight)
      .method("isImmersedStatusbar:", &PGNavigator::isImmersedStatusbar)
      .method("hasNotchInScreen:", &PGNavigator::hasNotchInScreen)
      .method("setUserAgent:", &PGNavigator::setUserAgent)
      .method("getUserAgent:", &PGNavigator::getUserAgent)
      .method("checkPermission:", &PGNavigator::checkPermission)
      .method("requestPermission:", &PGNavigator::requestPermission)
      .method("getOrientation:", &PGNavigator::getOrientation)
      .method("isSimulator:", &PGNavigator::isSimulator)
      .registerClass();
}
