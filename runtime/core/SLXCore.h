#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/MoveOnlyFunction.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/objc/Object.h"
#include "platform/uikit/Orientation.h"
#include "platform/uikit/ViewControllerTypes.h"
#include "runtime/core/SLXSysEvent.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui

class H5Server;
namespace omvi::core {
class CoreAppManager;
class CoreCommand;
}  // namespace omvi::core
class SLXCoreDelegate;
class SLXImageLoader;
namespace omvi::core {
class CoreSettings;
class PageObserver;
}  // namespace omvi::core

// The page runtime's engine, one per process: made at launch by initEngineWihtOptions, started
// once (which opens the first app), destroyed at termination. The shell hands it the view that
// hosts the pages, the controller to present over, and every system event; the engine calls the
// shell back through its delegate for the status bar and full screen. The runners put work on
// the runtime's queues. Main thread, except where a method says otherwise.
class SLXCore : public objc::Object {
 public:
  // Makes the engine with the application's launch options (an object), the run mode and the
  // shell's delegate (held weakly). NO when an engine exists already.
  static bool initEngineWihtOptions(const Json& options, int runMode,
                                    std::weak_ptr<SLXCoreDelegate> delegate);
  // The engine, nullptr before init and after destruction. Any thread.
  static std::shared_ptr<SLXCore> Instance();
  // The first app closes (plug-ins hear onAppClose), the pages leave the container, the engine
  // goes away.
  static void destoryEngine();

  // The system event `event` with its object (see SLXSysEvent.h), as the application class
  // method hands it over: passed to the engine instance; NO without one.
  static bool handleSysEvent(int event, std::any object = {});
  // The same sent to the engine instance (the controller's and the navigator's events).
  bool instanceHandleSysEvent(int event, std::any object = {});
  // Every event the engine received, in order (what the engine did with each is its own).
  struct ReceivedSysEvent {
    int event;
    std::any object;
    bool viaClassMethod;
  };
  const std::vector<ReceivedSysEvent>& receivedSysEvents() const { return receivedEvents_; }

  // Runners. `runInBackgroud` runs tasks one after the other, in the order given, on a serial
  // queue of the runtime; `runInBackgroudConcurrent` on the shared concurrent queue;
  // `runInMainThread` on a later turn of the main loop; `syncRunInMainThread` on the main
  // thread and waits (inline when already there). Any thread.
  // The process-wide item store (font metas by file, ...); null for an unknown key. Any thread.
  static Json getItemForKey(const std::string& key);
  static void setItem(const Json& item, const std::string& key);

  static void runInBackgroud(base::MoveOnlyFunction<void()> task);
  static void runInBackgroudConcurrent(base::MoveOnlyFunction<void()> task);
  static void runInMainThread(base::MoveOnlyFunction<void()> task);
  static void syncRunInMainThread(base::MoveOnlyFunction<void()> task);

  // Full screen and the status bar, answered by the shell (the delegate). Class methods.
  static void setFullScreen(bool fullScreen);
  static bool isFullScreen();
  static void setStatusBarStyle(ui::StatusBarStyle style);
  static ui::StatusBarStyle getStatusBarStyle();
  void setStatusBarHidden(bool hidden);
  void setHomeIndicatorAutoHidden(bool hidden);

  // Opens the first app and loads its launch page. Once; later calls do nothing.
  void start();
  bool isStarted() const { return started_; }

  // The device's network as the engine sees it: `netType` 1 when there is no connection.
  struct NetInfo {
    static constexpr int kNetTypeNone = 1;
    static constexpr int kNetTypeWifi = 3;
    static constexpr int kNetTypeCellular = 6;
    int netType() const;
    void setNetType(int type);
    // "none", "wifi" or "cellular"; nothing for another name.
    static std::optional<int> typeNamed(const std::string& name);
  };
  // Any thread; the same for every engine.
  static NetInfo& netInfo();

  // Calls the module of the native-rendered page instance `instanceId` with `payload` and
  // answers what it answers; null when it answers nothing. The module's answer is set with
  // setNativeModuleAnswer. Any thread.
  static Json callNativeModuleSyncWithPayload(const Json& payload, const std::string& instanceId);
  static void setNativeModuleAnswer(const std::string& instanceId, Json answer);
  // The payloads the modules were called with, in order: [instance id, payload].
  static std::vector<std::pair<std::string, Json>> nativeModuleCalls();

  const std::shared_ptr<omvi::core::CoreSettings>& settings() const { return settings_; }
  const std::shared_ptr<omvi::core::CoreCommand>& cmd() const { return cmd_; }
  // The runtime's servers, made when the engine starts (those whose class is in the program) and
  // destroyed with it; nullptr for an identifier without one.
  std::shared_ptr<H5Server> getServerByIdentifier(const std::string& identifier) const;
  // Downloads images for plug-ins (runtime/kit/SLXImageLoader.h, which defines it: link the kit
  // to use it). Any thread.
  std::shared_ptr<SLXImageLoader> imageLoader() const;
  const std::shared_ptr<omvi::core::CoreAppManager>& appManager() const { return appManager_; }
  const Json& launchOptions() const { return launchOptions_; }
  int runMode() const { return runMode_; }
  std::shared_ptr<SLXCoreDelegate> delegate() const { return delegate_.lock(); }
  // While set, no navigation controller rotates.
  bool lockScreen() const { return lockScreen_; }
  void setLockScreen(bool locked) { lockScreen_ = locked; }
  // The last device token the application reported; empty before.
  const ns::Data& deviceToken() const { return deviceToken_; }
  ui::InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }

  // The app window's safe area (it covers the screen: the device's insets) in the engine's
  // status-bar orientation, as last read by updateSafeArea.
  void updateSafeArea();
  ui::EdgeInsets windowSafeAreaInsets() const { return windowSafeAreaInsets_; }
  // What the status bar covers of the root view: its height on top while it shows, else nothing.
  // Class method; any thread.
  static ui::EdgeInsets rootViewEdgeInsets();
  // The engine's own title bar over the pages; its bar is hidden unless shown.
  bool coreWindowBarVisible() const { return coreWindowBarVisible_; }
  void setCoreWindowBarVisible(bool visible) { coreWindowBarVisible_ = visible; }

  // Home-screen shortcuts: whether the engine may make one, its local shortcut server (only its
  // start is recorded: no socket is opened) and whether a shortcut is being made.
  bool isCanCreateShortCut() const { return canCreateShortCut_; }
  void setCanCreateShortCut(bool can) { canCreateShortCut_ = can; }
  void startHttpServerForShortcut() { ++shortcutServerStarts_; }
  int shortcutServerStarts() const { return shortcutServerStarts_; }
  bool isCreateShortCut() const { return isCreateShortCut_; }
  void setIsCreateShortCut(bool creating) { isCreateShortCut_ = creating; }

  // The view that hosts the pages (held weakly: the shell's controller owns it) and the
  // controller plug-ins present over.
  void setContainerView(const std::shared_ptr<ui::View>& view);
  std::shared_ptr<ui::View> containerView() const { return containerView_.lock(); }
  void setPersentViewController(const std::shared_ptr<ui::ViewController>& controller);
  std::shared_ptr<ui::ViewController> persentViewController() const {
    return persentViewController_.lock();
  }
  // Covers the container with the loading page until the launch page has loaded.
  void showLoadingPage();
  // The loading page while it shows, else nullptr.
  std::shared_ptr<ui::View> loadingPage() const { return loadingPage_; }

  // Presents over the top of what the page host presents.
  void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated,
                             ns::OnceFunction<void()> completion);
  void dismissViewControllerAnimated(bool animated, ns::OnceFunction<void()> completion);

  // Observers of what reaches the pages (omvi::core::PageObserver.h); held weakly. Any thread.
  static void addPageObserver(const std::weak_ptr<omvi::core::PageObserver>& observer);
  static void removePageObserver(const omvi::core::PageObserver* observer);
  static std::vector<std::shared_ptr<omvi::core::PageObserver>> pageObservers();

  SLXCore(const Json& options, int runMode, std::weak_ptr<SLXCoreDelegate> delegate);
  ~SLXCore() override;

 private:
  bool handle(int event, std::any object, bool viaClassMethod);
  void attachAppWindow();
  void hideLoadingPage();
  void firePageEvent(const std::string& name, const Json& detail);

  void createServers();
  void destroyServers();

  std::shared_ptr<omvi::core::CoreSettings> settings_;
  std::shared_ptr<omvi::core::CoreCommand> cmd_;
  std::vector<std::pair<std::string, std::shared_ptr<H5Server>>> servers_;
  std::shared_ptr<omvi::core::CoreAppManager> appManager_;
  Json launchOptions_;
  int runMode_ = 0;
  std::weak_ptr<SLXCoreDelegate> delegate_;
  bool started_ = false;
  bool lockScreen_ = false;
  ns::Data deviceToken_;
  ui::InterfaceOrientation statusBarOrientation_ = ui::InterfaceOrientation::Portrait;
  ui::EdgeInsets windowSafeAreaInsets_{};
  bool coreWindowBarVisible_ = false;
  bool canCreateShortCut_ = true;
  int shortcutServerStarts_ = 0;
  bool isCreateShortCut_ = false;
  std::vector<ReceivedSysEvent> receivedEvents_;
  std::weak_ptr<ui::View> containerView_;
  std::weak_ptr<ui::ViewController> persentViewController_;
  std::shared_ptr<ui::View> loadingPage_;
  bool launchPageDone_ = false;
  std::vector<std::uint64_t> observerTokens_;
};
