#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/graphics/Color.h"
#include "platform/objc/Object.h"
#include "platform/uikit/ViewControllerTypes.h"

class PGPlugin;
class SLXAppWindow;
class SLXCoreAppFrame;
namespace omvi::core {
class CoreAppInfo;
class CoreFeatureList;
class ResourceRuleManager;
}  // namespace omvi::core
struct H5CoreWebviewCreateOptins;

namespace omvi::core {

// A running app (the app context of its plug-ins): its description, its window manager with the
// pages, and its feature table. Started by the engine: the launch page (id = the app id) loads
// the app's launch page from its web resources. Main thread.
class CoreApp : public objc::Object {
 public:
  explicit CoreApp(std::shared_ptr<CoreAppInfo> appInfo);
  ~CoreApp() override;

  const std::shared_ptr<CoreAppInfo>& appInfo() const { return appInfo_; }
  const std::shared_ptr<SLXAppWindow>& appWindow() const { return appWindow_; }
  const std::shared_ptr<CoreFeatureList>& featureList() const { return featureList_; }
  // The resource rules of the app's web views.
  const std::shared_ptr<ResourceRuleManager>& overrideResourceRuleManager() const {
    return resourceRules_;
  }

  bool isRunning() const { return running_; }
  // A stream app runs pages loaded from the network; some plug-ins refuse them.
  bool isStreamApp() const { return streamApp_; }
  void setStreamApp(bool streamApp) { streamApp_ = streamApp; }
  // Where the app is: active, or in the background.
  static constexpr int kAppStatusActive = 1;
  static constexpr int kAppStatusBackground = 2;
  int appStatus() const { return appStatus_; }
  void setAppStatus(int status) { appStatus_ = status; }

  // The status bar over the app's pages: its mode (2: immersive, the pages reach under it), its
  // colour and its style.
  static constexpr int kStatusBarModeImmersive = 2;
  int statusBarMode() const { return statusBarMode_; }
  void setStatusBarMode(int mode) { statusBarMode_ = mode; }
  const std::optional<ui::Color>& statusBarColor() const { return statusBarColor_; }
  void setStatusBarColor(const ui::Color& color) { statusBarColor_ = color; }
  ui::StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(ui::StatusBarStyle style) { statusBarStyle_ = style; }

  // The splash screen covers the app until closed.
  bool splashClosed() const { return splashClosed_; }
  void doCloseSplashscreen() { splashClosed_ = true; }

  // The user agent the app's pages send: the runtime's own unless a custom one was set. `check`
  // keeps the runtime's agent when the custom text is empty.
  std::string userAgent() const;
  void setCustumUserArgent(const std::string& userAgent, bool check);

  // Settings of the app's package; nothing for an app without them.
  struct AppSetting {
    bool isTestVersion = false;
  };
  const std::optional<AppSetting>& appSetting() const { return appSetting_; }
  void setAppSetting(std::optional<AppSetting> setting) { appSetting_ = std::move(setting); }
  // The app's web resources folder, ending with "/".
  std::string workRootPath() const;

  // The launch options the app was started with (an object).
  const Json& launchOptions() const { return launchOptions_; }

  // Opens the launch page and loads the launch URL; plug-ins that exist hear onAppStarted. Once.
  void start(const Json& launchOptions);
  // Plug-ins hear onAppClose, then every page closes.
  void close();

  // The launch page, nullptr before start.
  std::shared_ptr<SLXCoreAppFrame> mainFrame() const;
  // The first open window after the launch page; nullptr when there is none.
  std::shared_ptr<SLXCoreAppFrame> secondWebview() const;
  // A new page in the app window (a fresh uuid when `frameID` is empty); nothing is loaded.
  std::shared_ptr<SLXCoreAppFrame> createFrame(std::string frameID);
  // A window pages open: kept by the window manager but not on screen until shown; its name is
  // the options' name, else the text under "id" in its styles; it loads `url` at once when the
  // options say. An existing window with the same uuid is given back unchanged.
  std::shared_ptr<SLXCoreAppFrame> createWebview(const std::string& url,
                                                 const H5CoreWebviewCreateOptins& options);
  // "file://" URL of the launch page.
  std::string launchURL() const;

  // Every plug-in instance of every page, pages in window order.
  void forEachPlugin(const std::function<void(PGPlugin&)>& visit) const;

 private:
  std::shared_ptr<CoreAppInfo> appInfo_;
  std::shared_ptr<SLXAppWindow> appWindow_;
  std::shared_ptr<CoreFeatureList> featureList_;
  std::shared_ptr<ResourceRuleManager> resourceRules_;
  std::string mainFrameID_;
  Json launchOptions_ = Json::object();
  bool running_ = false;
  bool streamApp_ = false;
  int appStatus_ = kAppStatusActive;
  int statusBarMode_ = 0;
  std::optional<ui::Color> statusBarColor_;
  ui::StatusBarStyle statusBarStyle_ = ui::StatusBarStyle::Default;
  bool splashClosed_ = false;
  std::optional<std::string> customUserAgent_;
  std::optional<AppSetting> appSetting_;
};

}  // namespace omvi::core
