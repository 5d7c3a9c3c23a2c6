/*
 * Implements the single engine and its process-wide helpers. A mutex-guarded global holds the one
 * SLXCore and the weak page observers, and a process reset hook empties both.
 * initEngineWihtOptions makes the engine. start opens the first app, makes the servers and
 * attaches the app window view to the container below any loading page. That page goes away once
 * the active app's main frame posts its load or load-failed notification. System events are
 * recorded, then turned into app status changes, plug-in callbacks, page script events or
 * notifications. The queues, network type, native module answers and item store are statics of
 * their own, apart from the engine instance.
 */
#include "runtime/core/SLXCore.h"

#include "runtime/core/BackgroundWork.h"

#include <map>

#include <atomic>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objc/Class.h"
#include "platform/objc/Object.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/CoreCommand.h"
#include "runtime/core/CoreSettings.h"
#include "runtime/core/H5Server.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageObserver.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXCoreDelegate.h"

namespace {

// One mutex guards both the engine pointer and the observer list, so every access below locks it.
struct Globals {
  base::Mutex mutex;
  std::shared_ptr<SLXCore> instance;
  std::vector<std::weak_ptr<omvi::core::PageObserver>> observers;
};

Globals& globals() {
  static Globals g;
  // The static initializer runs this lambda once, so the reset hook is added on the first call
  // only.
  static const bool registered = [] {
    base::ProcessState::addResetHook("SLXCore", [] {
      // The engine and the observers are swapped out under the lock and destroyed when this lambda
      // returns, after the lock is released, so their destructors never run while holding the
      // mutex.
      std::shared_ptr<SLXCore> dropped;
      std::vector<std::weak_ptr<omvi::core::PageObserver>> observers;
      {
        base::MutexLock lock(g.mutex);
        dropped.swap(g.instance);
        observers.swap(g.observers);
      }
    });
    return true;
  }();
  (void)registered;
  return g;
}

const std::shared_ptr<dispatch::SerialQueue>& backgroundQueue() {
  // Made on first use and shared by runInBackgroud and waitForBackgroundWork, so both see the same
  // task order.
  static const auto queue = dispatch::SerialQueue::create("SLXCore.background");
  return queue;
}

// Lowercase hex, two digits per byte, high nibble first: bytes {0x0a, 0xff} give "0aff"; empty
// data gives an empty string.
std::string hexOf(const ns::Data& data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (auto byte : data) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

// The servers the engine runs: identifier and class name, made in this order.
constexpr std::pair<const char*, const char*> kServers[] = {
    {"com.pushserver", "PGPushServerAct"},
};

// Yields the held value only when the any holds exactly T, else nullptr; there is no conversion,
// so an int passed where long is read is not found.
template <class T>
const T* anyAs(const std::any& object) {
  return std::any_cast<T>(&object);
}

}  // namespace

// The engine is built before taking the lock, so its constructor runs unlocked; when an instance
// already exists the new one is dropped and false returned.
bool SLXCore::initEngineWihtOptions(const Json& options, int runMode,
                                    std::weak_ptr<SLXCoreDelegate> delegate) {
  dispatch::assertMainThread();
  auto& g = globals();
  auto core = std::make_shared<SLXCore>(options, runMode, std::move(delegate));
  base::MutexLock lock(g.mutex);
  if (g.instance) return false;
  g.instance = std::move(core);
  return true;
}

std::shared_ptr<SLXCore> SLXCore::Instance() {
  auto& g = globals();
  base::MutexLock lock(g.mutex);
  return g.instance;
}

// Order matters: the active app closes and its window view leaves the container, the loading page
// goes, the servers get onDestroy, and only then is the global cleared, and only if it still
// points to this engine.
void SLXCore::destoryEngine() {
  dispatch::assertMainThread();
  auto core = Instance();
  if (!core) return;
  if (auto app = core->appManager_->activeApp()) {
    app->close();
    app->appWindow()->view()->removeFromSuperview();
  }
  core->hideLoadingPage();
  core->destroyServers();
  auto& g = globals();
  base::MutexLock lock(g.mutex);
  if (g.instance == core) g.instance.reset();
}

// A launch options value that is not an object becomes an empty object, so launchOptions() is
// always an object.
SLXCore::SLXCore(const Json& options, int runMode, std::weak_ptr<SLXCoreDelegate> delegate)
    : settings_(
          omvi::core::CoreSettings::fromInfoDictionary(ns::Bundle::mainBundle()->infoDictionary())),
      cmd_(std::make_shared<omvi::core::CoreCommand>()),
      appManager_(std::make_shared<omvi::core::CoreAppManager>()),
      launchOptions_(options.is_object() ? options : Json::object()),
      runMode_(runMode),
      delegate_(std::move(delegate)),
      // The interface may start turned (the device profile); rotations then come as events.
      statusBarOrientation_(ui::Application::sharedApplication()->statusBarOrientation()) {}

// Drops the load observers start registered with this engine as owner, since their lambdas capture
// this.
SLXCore::~SLXCore() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

bool SLXCore::handleSysEvent(int event, std::any object) {
  auto core = Instance();
  return core ? core->handle(event, std::move(object), true) : false;
}

bool SLXCore::instanceHandleSysEvent(int event, std::any object) {
  return handle(event, std::move(object), false);
}

// Every event is appended before the switch, including unknown ones that return false.
bool SLXCore::handle(int event, std::any object, bool viaClassMethod) {
  dispatch::assertMainThread();
  receivedEvents_.push_back({event, object, viaClassMethod});
  auto app = appManager_->activeApp();
  auto& center = ns::NotificationCenter::defaultCenter();
  switch (event) {
    case SLXSysEventEnterBackground:
      if (app) app->setAppStatus(omvi::core::CoreApp::kAppStatusBackground);
      if (app) app->forEachPlugin([](PGPlugin& plugin) { plugin.onAppEnterBackground(); });
      firePageEvent("pause", Json());
      return true;
    case SLXSysEventEnterForeground:
      if (app) app->setAppStatus(omvi::core::CoreApp::kAppStatusActive);
      if (app) app->forEachPlugin([](PGPlugin& plugin) { plugin.onAppEnterForeground(); });
      firePageEvent("resume", Json());
      return true;
    case SLXSysEventOpenURL: {
      Json detail = Json::object();
      // The object must be a Json array [url, options]; missing elements leave their keys out, and
      // any other object gives an empty detail, firing "newintent" with {}.
      if (const Json* value = anyAs<Json>(object); value && value->is_array()) {
        if (value->size() > 0) detail["url"] = (*value)[0];
        if (value->size() > 1) detail["options"] = (*value)[1];
      }
      firePageEvent("newintent", detail);
      return true;
    }
    case SLXSysEventLocalNotification: {
      std::shared_ptr<objc::Object> notification;
      if (auto value = anyAs<std::shared_ptr<objc::Object>>(object)) notification = *value;
      center.post(SLXCoreAppDidRevLocalNotificationKey, notification);
      return true;
    }
    case SLXSysEventRemoteNotification: {
      Json payload;
      if (const Json* value = anyAs<Json>(object)) payload = *value;
      // The payload goes out twice: a copy as the notification object and the same Json as its
      // info.
      center.post(SLXCoreAppDidRevApnsKey, std::make_shared<Json>(payload), payload);
      return true;
    }
    case SLXSysEventRevDeviceToken: {
      // An object that is not ns::Data keeps the previous token, which is then posted again.
      if (const ns::Data* value = anyAs<ns::Data>(object)) deviceToken_ = *value;
      center.post(SLXCoreRevDeviceToken, std::make_shared<ns::Data>(deviceToken_),
                  Json{{"token", hexOf(deviceToken_)}});
      return true;
    }
    case SLXSysEventRegRemoteNotificationsError: {
      ns::Error error;
      if (const ns::Error* value = anyAs<ns::Error>(object)) error = *value;
      center.post(SLXCoreRegRemoteNotificationsError, std::make_shared<ns::Error>(error),
                  Json{{"code", error.code}, {"message", error.localizedDescription()}});
      return true;
    }
    // The object must be a long holding the orientation's value; anything else keeps the old
    // orientation, but plug-ins still hear onNeedLayout.
    case SLXSysEventRotation:
      if (const long* value = anyAs<long>(object)) {
        statusBarOrientation_ = static_cast<ui::InterfaceOrientation>(*value);
      }
      if (app) app->forEachPlugin([](PGPlugin& plugin) { plugin.onNeedLayout(); });
      return true;
    // These events are acknowledged with true and otherwise ignored.
    case SLXSysEventReceiveMemoryWarning:
    case SLXSysEventFullScreen:
    case SLXSysEventShortcutItem:
    case SLXSysEventResignActive:
    case SLXSysEventBecomeActive:
    case SLXSysEventContinueUserActivity:
      return true;
    default:
      return false;
  }
}

// Only the active app's main frame hears it; with no frame nothing runs. Null detail gives
// omvi.bridge.fireEvent("pause"); an object gives omvi.bridge.fireEvent("newintent", {...}). The
// replace handler makes invalid UTF-8 in the detail be replaced instead of throwing.
void SLXCore::firePageEvent(const std::string& name, const Json& detail) {
  auto app = appManager_->activeApp();
  auto frame = app ? app->mainFrame() : nullptr;
  if (!frame) return;
  std::string script = "omvi.bridge.fireEvent(" + Json(name).dump();
  if (!detail.is_null()) {
    script += ", " + detail.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  frame->evaluatingJavaScriptAndFetchCommand(script + ")");
}

void SLXCore::runInBackgroud(base::MoveOnlyFunction<void()> task) {
  backgroundQueue()->async(std::move(task));
}

// The empty task ends only after every task queued before it on the serial queue, so this waits
// for that work to finish.
void omvi::core::waitForBackgroundWork() {
  backgroundQueue()->sync([] {});
}

void SLXCore::runInBackgroudConcurrent(base::MoveOnlyFunction<void()> task) {
  dispatch::globalQueue(dispatch::Priority::Default)->async(std::move(task));
}

void SLXCore::runInMainThread(base::MoveOnlyFunction<void()> task) {
  dispatch::MainQueue::shared()->async(std::move(task));
}

void SLXCore::syncRunInMainThread(base::MoveOnlyFunction<void()> task) {
  dispatch::syncOnMain(std::move(task));
}

void SLXCore::setFullScreen(bool fullScreen) {
  auto core = Instance();
  if (!core) return;
  if (auto delegate = core->delegate()) delegate->wantsFullScreen(fullScreen);
}

// Full screen is reported as the delegate's status-bar-hidden state; false with no engine or
// delegate.
bool SLXCore::isFullScreen() {
  auto core = Instance();
  auto delegate = core ? core->delegate() : nullptr;
  return delegate ? delegate->getStatusBarHidden() : false;
}

void SLXCore::setStatusBarStyle(ui::StatusBarStyle style) {
  auto core = Instance();
  if (!core) return;
  if (auto delegate = core->delegate()) delegate->setStatusBarStyle(style);
}

ui::StatusBarStyle SLXCore::getStatusBarStyle() {
  auto core = Instance();
  auto delegate = core ? core->delegate() : nullptr;
  return delegate ? delegate->getStatusBarStyle() : ui::StatusBarStyle::Default;
}

void SLXCore::setStatusBarHidden(bool hidden) {
  if (auto delegate = this->delegate()) delegate->setStatusBarHidden(hidden);
}

void SLXCore::setHomeIndicatorAutoHidden(bool hidden) {
  if (auto delegate = this->delegate()) delegate->setHomeIndicatorAutoHidden(hidden);
}

// started_ is set before any work, so a nested or later call returns at once.
void SLXCore::start() {
  dispatch::assertMainThread();
  if (started_) return;
  started_ = true;
  auto app = appManager_->getFirstApp();
  auto& center = ns::NotificationCenter::defaultCenter();
  // The loading page stays until the launch page has loaded or failed.
  auto done = [this](const ns::Notification& notification) {
    auto active = appManager_->activeApp();
    auto main = active ? active->mainFrame() : nullptr;
    // Compares the notification's object pointer, so loads of other frames or of an app that is no
    // longer active are ignored.
    if (!main || notification.object.get() != static_cast<void*>(main.get())) return;
    launchPageDone_ = true;
    hideLoadingPage();
  };
  center.addObserver(SLXCoreAppFrameDidLoadNotificationKey, done, this);
  center.addObserver(SLXCoreAppFrameLoadFailedNotificationKey, done, this);
  // Servers exist before the first app starts, and the window attaches after start;
  // attachAppWindow is a no-op without a container, and setContainerView attaches it later.
  createServers();
  app->start(launchOptions_);
  attachAppWindow();
}

void SLXCore::setContainerView(const std::shared_ptr<ui::View>& view) {
  dispatch::assertMainThread();
  containerView_ = view;
  attachAppWindow();
  // A loading page made before the container existed is added now, after the window view, so it
  // sits on top.
  if (loadingPage_ && view) {
    loadingPage_->setFrame(view->bounds());
    view->addSubview(loadingPage_);
  }
}

void SLXCore::attachAppWindow() {
  auto container = containerView();
  auto app = appManager_->activeApp();
  if (!container || !app) return;
  auto windowView = app->appWindow()->view();
  windowView->setFrame(container->bounds());
  // When the loading page already covers the container, the pages go under it rather than over it.
  if (loadingPage_ && loadingPage_->rawSuperview() == container.get()) {
    container->insertSubviewBelow(windowView, loadingPage_.get());
  } else {
    container->addSubview(windowView);
  }
}

void SLXCore::setPersentViewController(const std::shared_ptr<ui::ViewController>& controller) {
  persentViewController_ = controller;
}

void SLXCore::showLoadingPage() {
  dispatch::assertMainThread();
  // Not made twice, and not made again once the launch page has finished.
  if (loadingPage_ || launchPageDone_) return;
  loadingPage_ = std::make_shared<ui::View>();
  loadingPage_->setBackgroundColor(ui::Color::whiteColor());
  loadingPage_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                    ui::kViewAutoresizingFlexibleHeight);
  loadingPage_->setAccessibilityIdentifier("loadingPage");
  if (auto container = containerView()) {
    loadingPage_->setFrame(container->bounds());
    container->addSubview(loadingPage_);
  }
}

void SLXCore::hideLoadingPage() {
  if (!loadingPage_) return;
  loadingPage_->removeFromSuperview();
  loadingPage_.reset();
}

void SLXCore::presentViewController(const std::shared_ptr<ui::ViewController>& controller,
                                    bool animated, ns::OnceFunction<void()> completion) {
  // topPresenter makes the new controller present over whatever is already presented; nothing
  // happens without a presenter or controller.
  auto presenter = persentViewController();
  if (!presenter || !controller) return;
  presenter->topPresenter()->presentViewController(controller, animated, std::move(completion));
}

void SLXCore::dismissViewControllerAnimated(bool animated, ns::OnceFunction<void()> completion) {
  auto presenter = persentViewController();
  // Dismisses only when the presenter has something presented.
  if (!presenter || !presenter->presentedViewController()) return;
  presenter->dismissViewControllerAnimated(animated, std::move(completion));
}

void SLXCore::addPageObserver(const std::weak_ptr<omvi::core::PageObserver>& observer) {
  auto& g = globals();
  base::MutexLock lock(g.mutex);
  g.observers.push_back(observer);
}

void SLXCore::removePageObserver(const omvi::core::PageObserver* observer) {
  auto& g = globals();
  base::MutexLock lock(g.mutex);
  // Expired entries are pruned along with the matching observer.
  std::erase_if(g.observers, [observer](const std::weak_ptr<omvi::core::PageObserver>& item) {
    auto strong = item.lock();
    return !strong || strong.get() == observer;
  });
}

// Live observers are copied out under the lock, so callers iterate over them without holding it.
std::vector<std::shared_ptr<omvi::core::PageObserver>> SLXCore::pageObservers() {
  auto& g = globals();
  std::vector<std::shared_ptr<omvi::core::PageObserver>> out;
  base::MutexLock lock(g.mutex);
  for (const auto& weak : g.observers) {
    if (auto strong = weak.lock()) out.push_back(std::move(strong));
  }
  return out;
}
// Reads the device profile for the stored orientation, not any view's insets.
void SLXCore::updateSafeArea() {
  windowSafeAreaInsets_ =
      ui::Device::currentDevice()->profile().safeAreaInsets(statusBarOrientation_);
}

ui::EdgeInsets SLXCore::rootViewEdgeInsets() {
  ui::EdgeInsets insets{};
  // Runs on the main thread and waits, so the reference capture of insets stays valid; only top is
  // set, the other edges stay zero.
  syncRunInMainThread(
      [&insets] { insets.top = ui::Application::sharedApplication()->statusBarFrame().height(); });
  return insets;
}

// Each class is looked up by name; a missing class, or one whose instance is not an H5Server, is
// skipped. onCreate runs after the server is recorded.
void SLXCore::createServers() {
  for (const auto& [identifier, className] : kServers) {
    objc::Class* cls = objc::getClass(className);
    auto server = cls ? std::dynamic_pointer_cast<H5Server>(cls->alloc()) : nullptr;
    if (!server) continue;
    servers_.emplace_back(identifier, server);
    server->onCreate();
  }
}

// The list is moved out and cleared first, so getServerByIdentifier finds nothing while onDestroy
// runs.
void SLXCore::destroyServers() {
  auto servers = std::move(servers_);
  servers_.clear();
  for (auto& [identifier, server] : servers) server->onDestroy();
}

// Linear search returning the first server with that identifier.
std::shared_ptr<H5Server> SLXCore::getServerByIdentifier(const std::string& identifier) const {
  for (const auto& [name, server] : servers_) {
    if (name == identifier) return server;
  }
  return nullptr;
}

namespace {

// Wifi until setNetType; every NetInfo reads this one atomic, so all see the same value.
std::atomic<int> g_netType{SLXCore::NetInfo::kNetTypeWifi};

struct NativeModules {
  base::Mutex mutex;
  std::map<std::string, Json> answers;
  std::vector<std::pair<std::string, Json>> calls;
};

NativeModules& nativeModules() {
  static NativeModules modules;
  return modules;
}

}  // namespace

int SLXCore::NetInfo::netType() const { return g_netType.load(); }

void SLXCore::NetInfo::setNetType(int type) { g_netType.store(type); }

// Exact, case-sensitive match: "cellular" gives 6, "Wifi" gives nothing.
std::optional<int> SLXCore::NetInfo::typeNamed(const std::string& name) {
  if (name == "none") return kNetTypeNone;
  if (name == "wifi") return kNetTypeWifi;
  if (name == "cellular") return kNetTypeCellular;
  return std::nullopt;
}

SLXCore::NetInfo& SLXCore::netInfo() {
  static NetInfo info;
  return info;
}

// Every call is recorded, answered or not. An answer is not consumed: the last one set for the id
// is returned to every later call, and null before one is set.
Json SLXCore::callNativeModuleSyncWithPayload(const Json& payload, const std::string& instanceId) {
  auto& modules = nativeModules();
  base::MutexLock lock(modules.mutex);
  modules.calls.emplace_back(instanceId, payload);
  auto it = modules.answers.find(instanceId);
  return it == modules.answers.end() ? Json() : it->second;
}

void SLXCore::setNativeModuleAnswer(const std::string& instanceId, Json answer) {
  auto& modules = nativeModules();
  base::MutexLock lock(modules.mutex);
  modules.answers[instanceId] = std::move(answer);
}

// Returns a copy taken under the lock.
std::vector<std::pair<std::string, Json>> SLXCore::nativeModuleCalls() {
  auto& modules = nativeModules();
  base::MutexLock lock(modules.mutex);
  return modules.calls;
}

namespace {

struct ItemStore {
  base::Mutex mutex;
  std::map<std::string, Json> items;
};

ItemStore& itemStore() {
  static ItemStore store;
  return store;
}

}  // namespace

Json SLXCore::getItemForKey(const std::string& key) {
  auto& store = itemStore();
  base::MutexLock lock(store.mutex);
  auto it = store.items.find(key);
  return it == store.items.end() ? Json() : it->second;
}

// A null item erases the key, so getItemForKey returns null for it just as for an unknown key.
void SLXCore::setItem(const Json& item, const std::string& key) {
  auto& store = itemStore();
  base::MutexLock lock(store.mutex);
  if (item.is_null()) {
    store.items.erase(key);
  } else {
    store.items[key] = item;
  }
}
