/*
 * Holds one process-wide Application in a static slot, which a process reset hook empties.
 * Lifecycle methods check the current state, call the delegate, then post the matching
 * notification; most first lock weak_from_this so a delegate that drops the last reference cannot
 * destroy the object mid-call. Windows are tracked weakly and sorted by level on each read; the
 * status bar keeps separate app-set and controller-set values, and a flag picks which one is read.
 * Local notifications run on main-queue timers and go to a process-wide router, the delegate, or
 * the delivered list. Rotation posts notifications, calls the controllers' callbacks, and lays out
 * the windows inside a View animation, whose completion finishes the rotation.
 */
#include "platform/uikit/Application.h"

#include <algorithm>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/LocalNotification.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

// Empty until sharedApplication fills it lazily or setSharedApplication stores one.
std::shared_ptr<Application>& applicationSlot() {
  static std::shared_ptr<Application> application;
  return application;
}

// The hook moves the application out, so the slot is already empty when the last reference is
// released.
void registerReset() {
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.Application", [] {
      // Windows and controllers go first, while the rest of UIKit is still there.
      auto application = std::move(applicationSlot());
      applicationSlot().reset();
      application.reset();
    });
  });
}

bool defaultCanOpen(const std::string& url) {
  static const char* const kSchemes[] = {
      "http:", "https:", "tel:", "mailto:", "sms:", "itms-apps:", "app-settings:"};
  for (const char* scheme : kSchemes) {
    if (ns::str::hasPrefixIgnoringCase(url, scheme)) return true;
  }
  return false;
}

// 32 bytes where byte i is 0xA0 + i, running from 0xA0 to 0xBF; setRemoteNotificationToken
// replaces it.
ns::Data defaultToken() {
  ns::Data token(32);
  for (std::size_t i = 0; i < token.size(); ++i) token[i] = static_cast<std::uint8_t>(0xA0 + i);
  return token;
}

// The controller that answers for the status bar, following the child controllers it names.
ViewController* statusBarOwner(ViewController* c, bool forHidden) {
  // Stops at a controller that names no child or names itself. It returns null only when given
  // null.
  while (c) {
    ViewController* child = forHidden ? c->childViewControllerForStatusBarHidden()
                                      : c->childViewControllerForStatusBarStyle();
    if (!child || child == c) break;
    c = child;
  }
  return c;
}

}  // namespace

// Calls registerReset every time; the once_flag makes only the first call register.
std::shared_ptr<Application> Application::sharedApplication() {
  registerReset();
  if (!applicationSlot()) applicationSlot() = std::make_shared<Application>();
  return applicationSlot();
}

// Storing null is allowed; the next sharedApplication call then makes a fresh plain application.
void Application::setSharedApplication(std::shared_ptr<Application> application) {
  registerReset();
  applicationSlot() = std::move(application);
}

// The default orientation list depends on the idiom: all orientations on a pad, all except upside
// down elsewhere.
Application::Application() {
  DISPATCH_ASSERT_MAIN_THREAD();
  remoteToken_ = defaultToken();
  infoPlistOrientations_ = Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad
                               ? kInterfaceOrientationMaskAll
                               : kInterfaceOrientationMaskAllButUpsideDown;
}

Application::~Application() = default;

void Application::post(const char* name) { post(name, Json::object()); }

// shared_from_this requires the application to be owned by a shared_ptr before anything posts.
void Application::post(const char* name, const Json& userInfo) {
  ns::NotificationCenter::defaultCenter().post(name, shared_from_this(), userInfo);
}

// Registers the classes before the lookup so the registry is filled. Returns false when the name
// is unknown or the allocated object is not an ApplicationDelegate.
bool Application::launch(const std::string& delegateClassName, const Json& launchOptions) {
  registerClasses();
  objc::Class* cls = objc::getClass(delegateClassName);
  if (!cls) return false;
  auto object = cls->alloc();
  auto delegate = std::dynamic_pointer_cast<ApplicationDelegate>(object);
  if (!delegate) return false;
  return launchWithDelegate(std::move(delegate), launchOptions);
}

// The state is Inactive while didFinishLaunching runs. The weak capture means becomeActive is
// skipped if the application is released before the next main-loop turn.
bool Application::launchWithDelegate(std::shared_ptr<ApplicationDelegate> delegate,
                                     const Json& launchOptions) {
  DISPATCH_ASSERT_MAIN_THREAD();
  auto keep = sharedAs<Application>();
  delegate_ = std::move(delegate);
  state_ = ApplicationState::Inactive;
  bool result = delegate_->application_didFinishLaunchingWithOptions(*this, launchOptions);
  post(kApplicationDidFinishLaunchingNotification);
  std::weak_ptr<Application> weak = keep;
  dispatch::MainQueue::shared()->async([weak] {
    if (auto app = weak.lock()) app->becomeActive();
  });
  return result;
}

// Acts only from Active. The delegate hears the call while the state is still Active.
void Application::resignActive() {
  if (state_ != ApplicationState::Active) return;
  auto keep = weak_from_this().lock();
  if (delegate_) delegate_->applicationWillResignActive(*this);
  state_ = ApplicationState::Inactive;
  post(kApplicationWillResignActiveNotification);
}

// The state is set first, so the delegate and observers already see Active.
void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  auto keep = weak_from_this().lock();
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->applicationDidBecomeActive(*this);
  post(kApplicationDidBecomeActiveNotification);
}

// From Active it resigns first, so the delegate hears will-resign before did-enter-background;
// from Inactive resignActive does nothing.
void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  auto keep = weak_from_this().lock();
  resignActive();
  state_ = ApplicationState::Background;
  if (delegate_) delegate_->applicationDidEnterBackground(*this);
  post(kApplicationDidEnterBackgroundNotification);
}

// Acts only from Background. The state is Inactive when the notification posts, and becomes Active
// only when asked.
void Application::enterForeground(bool thenBecomeActive) {
  if (state_ != ApplicationState::Background) return;
  auto keep = weak_from_this().lock();
  if (delegate_) delegate_->applicationWillEnterForeground(*this);
  state_ = ApplicationState::Inactive;
  post(kApplicationWillEnterForegroundNotification);
  if (thenBecomeActive) becomeActive();
}

// Any non-zero value is only stored. Each set to zero clears the delivered list and posts again,
// even when the badge was already zero.
void Application::setApplicationIconBadgeNumber(long number) {
  badgeNumber_ = number;
  if (number != 0) return;
  deliveredLocal_.clear();
  post(kApplicationDeliveredNotificationsClearedNotification);
}

// A notification with no fire time, or one of zero or less, is presented on the next turn and
// never enters the scheduled list. Timers are keyed by address, so scheduling the same
// notification again replaces its timer entry.
void Application::scheduleLocalNotification(
    const std::shared_ptr<LocalNotification>& notification) {
  dispatch::assertMainThread();
  if (!notification) return;
  auto seconds = notification->fireAfterSeconds();
  if (!seconds || *seconds <= 0) {
    presentLocalNotificationNow(notification);
    return;
  }
  scheduledLocal_.push_back(notification);
  std::weak_ptr<Application> weak = sharedAs<Application>();
  std::weak_ptr<LocalNotification> weakNotification = notification;
  // The weak captures mean the timer keeps neither the application nor the notification alive. For
  // example, a fire time of 1.5 s becomes duration<double>(1.5) cast to the clock's duration.
  localTimers_[notification.get()] = std::make_shared<dispatch::Timer>(
      dispatch::MainQueue::shared(),
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(*seconds)),
      [weak, weakNotification] {
        auto app = weak.lock();
        auto fired = weakNotification.lock();
        if (!app || !fired) return;
        // Removed from the timers and the scheduled list before delivery, so the router and
        // delegate no longer see it as scheduled.
        app->localTimers_.erase(fired.get());
        std::erase(app->scheduledLocal_, fired);
        app->fireLocalNotification(fired);
      },
      false);
}

// Always deferred to the main queue, even while active, and it never enters the scheduled list.
void Application::presentLocalNotificationNow(
    const std::shared_ptr<LocalNotification>& notification) {
  if (!notification) return;
  std::weak_ptr<Application> weak = sharedAs<Application>();
  dispatch::MainQueue::shared()->async([weak, notification] {
    if (auto app = weak.lock()) app->fireLocalNotification(notification);
  });
}

// Walks a copy because the loop erases from scheduledLocal_. For example, with {A, B} scheduled
// and {B, C} passed, A loses its timer entry, B keeps its running timer, and C is scheduled.
void Application::setScheduledLocalNotifications(
    std::vector<std::shared_ptr<LocalNotification>> list) {
  auto previous = scheduledLocal_;
  for (const auto& old : previous) {
    if (std::find(list.begin(), list.end(), old) == list.end()) {
      localTimers_.erase(old.get());
      std::erase(scheduledLocal_, old);
    }
  }
  for (const auto& item : list) {
    if (std::find(scheduledLocal_.begin(), scheduledLocal_.end(), item) == scheduledLocal_.end()) {
      scheduleLocalNotification(item);
    }
  }
}

namespace {

// Guards the router, which is set process-wide rather than per application.
base::Mutex& routerMutex() {
  static base::Mutex mutex;
  return mutex;
}

std::function<bool(const std::shared_ptr<LocalNotification>&)>& localRouter() {
  static std::function<bool(const std::shared_ptr<LocalNotification>&)> router;
  return router;
}

}  // namespace

void Application::setLocalNotificationRouter(
    std::function<bool(const std::shared_ptr<LocalNotification>&)> router) {
  base::MutexLock lock(routerMutex());
  localRouter() = std::move(router);
}

// The router is copied under the lock and called with the lock released. A router that returns
// true takes the notification, which is then neither timestamped nor delivered. Otherwise, only
// the Active state reaches the delegate; while Inactive or in Background the notification waits in
// the delivered list.
void Application::fireLocalNotification(const std::shared_ptr<LocalNotification>& notification) {
  auto keep = weak_from_this().lock();
  std::function<bool(const std::shared_ptr<LocalNotification>&)> router;
  {
    base::MutexLock lock(routerMutex());
    router = localRouter();
  }
  if (router && router(notification)) return;
  notification->setDeliveredAt(base::Clock::now());
  if (state_ == ApplicationState::Active) {
    if (delegate_) delegate_->application_didReceiveLocalNotification(*this, notification);
    return;
  }
  deliveredLocal_.push_back(notification);
}

// The first delivered notification whose identifier matches is removed before any callback. From
// Background the app enters the foreground without becoming active, so the delegate hears the tap
// while Inactive; when already Active, becomeActive does nothing.
bool Application::tapLocalNotification(const std::string& simulationIdentifier) {
  auto it = std::find_if(deliveredLocal_.begin(), deliveredLocal_.end(), [&](const auto& item) {
    return item->simulationIdentifier() == simulationIdentifier;
  });
  if (it == deliveredLocal_.end()) return false;
  auto notification = *it;
  deliveredLocal_.erase(it);
  auto keep = weak_from_this().lock();
  if (state_ == ApplicationState::Background) enterForeground(false);
  if (delegate_) delegate_->application_didReceiveLocalNotification(*this, notification);
  becomeActive();
  return true;
}

// Calls the delegate and posts, but leaves the state unchanged.
void Application::terminate() {
  auto keep = weak_from_this().lock();
  if (delegate_) delegate_->applicationWillTerminate(*this);
  post(kApplicationWillTerminateNotification);
}

// Root controllers hear the warning after the delegate and observers, in window-level order.
void Application::receiveMemoryWarning() {
  auto keep = weak_from_this().lock();
  if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
  post(kApplicationDidReceiveMemoryWarningNotification);
  for (auto& window : windows()) {
    if (auto root = window->rootViewController()) root->notifyMemoryWarning();
  }
}

// Returns false without a delegate; otherwise the delegate's answer.
bool Application::openURLFromOutside(const std::string& url, const Json& options) {
  auto keep = weak_from_this().lock();
  if (!delegate_) return false;
  return delegate_->application_openURL_options(*this, url, options);
}

// A missing completion is replaced by a no-op, so the delegate can always call it. Without a
// delegate the completion is dropped uncalled.
void Application::receiveRemoteNotification(
    const Json& userInfo, ns::OnceFunction<void(BackgroundFetchResult)> completion) {
  auto keep = weak_from_this().lock();
  if (!delegate_) return;
  delegate_->application_didReceiveRemoteNotification_fetchCompletionHandler(
      *this, userInfo,
      completion ? std::move(completion)
                 : ns::OnceFunction<void(BackgroundFetchResult)>([](BackgroundFetchResult) {}));
}

void Application::receiveLocalNotification(const objc::Id& notification) {
  auto keep = weak_from_this().lock();
  if (delegate_) delegate_->application_didReceiveLocalNotification(*this, notification);
}

// As with remote notifications, a null completion becomes a no-op, and nothing is called without a
// delegate.
void Application::performShortcutItem(const ApplicationShortcutItem& item,
                                      ns::OnceFunction<void(bool)> completion) {
  auto keep = weak_from_this().lock();
  if (!delegate_) return;
  delegate_->application_performActionForShortcutItem_completionHandler(
      *this, item, completion ? std::move(completion) : ns::OnceFunction<void(bool)>([](bool) {}));
}

// Returns false without a delegate; a missing restoration handler is replaced by a no-op.
bool Application::continueUserActivity(
    const objc::Id& activity, std::function<void(const std::vector<objc::Id>&)> restoration) {
  auto keep = weak_from_this().lock();
  if (!delegate_) return false;
  return delegate_->application_continueUserActivity_restorationHandler(
      *this, activity, restoration ? std::move(restoration) : [](const std::vector<objc::Id>&) {});
}

// stable_sort keeps the order shown within one level. For example, shown as normal A, alert B,
// normal C, the result is A, C, B.
std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::vector<std::shared_ptr<Window>> result;
  for (const auto& weak : windows_) {
    if (auto w = weak.lock()) result.push_back(w);
  }
  std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) {
    return a->windowLevel() < b->windowLevel();
  });
  return result;
}

// Drops dead entries first, then appends only a window not already listed, so the first showing
// sets its place in the order.
void Application::windowDidBecomeVisible(Window& window) {
  std::erase_if(windows_, [](const auto& w) { return w.expired(); });
  for (const auto& weak : windows_) {
    if (weak.lock().get() == &window) return;
  }
  windows_.push_back(std::static_pointer_cast<Window>(window.shared_from_this()));
}

// The old key window resigns before the new one becomes key; asking again for the current key
// window does nothing.
void Application::windowWillBecomeKey(Window& window) {
  auto old = keyWindow_.lock();
  if (old.get() == &window) return;
  if (old) old->resignKeyWindow();
  keyWindow_ = std::static_pointer_cast<Window>(window.shared_from_this());
  window.becomeKeyWindow();
}

void Application::layoutWindows() {
  for (auto& window : windows()) window->layoutIfNeeded();
}

bool Application::isStatusBarHidden() const {
  return viewControllerBasedStatusBar_ ? statusBarHiddenByController_ : statusBarHiddenByApp_;
}

// Ignored under controller-based appearance. A repeat of the current value is ignored, so the
// animation is recorded only on a real change.
void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
  if (viewControllerBasedStatusBar_) return;
  if (statusBarHiddenByApp_ == hidden) return;
  statusBarHiddenByApp_ = hidden;
  lastStatusBarAnimation_ = animation;
}

StatusBarStyle Application::statusBarStyle() const {
  return viewControllerBasedStatusBar_ ? statusBarStyleByController_ : statusBarStyleByApp_;
}

// The animated flag is ignored.
void Application::setStatusBarStyle(StatusBarStyle style, bool) {
  if (viewControllerBasedStatusBar_) return;
  statusBarStyleByApp_ = style;
}

// Empty when hidden. Otherwise it spans the screen width, with the device profile's height for the
// current orientation.
cg::Rect Application::statusBarFrame() const {
  if (isStatusBarHidden()) return {};
  auto screen = Screen::mainScreen();
  double height =
      Device::currentDevice()->profile().statusBarHeight(screen->interfaceOrientation());
  return {{0, 0}, {screen->bounds().width(), height}};
}

InterfaceOrientation Application::statusBarOrientation() const {
  return Screen::mainScreen()->interfaceOrientation();
}

// Without a key window it takes the highest-level visible one. The walk follows the whole
// presentation chain, skipping other styles: root R presents a sheet S, which presents full-screen
// F, gives F.
std::shared_ptr<ViewController> Application::topFullScreenController() const {
  auto window = keyWindow();
  if (!window) {
    auto all = windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (!(*it)->isHidden()) {
        window = *it;
        break;
      }
    }
  }
  if (!window) return nullptr;
  auto top = window->rootViewController();
  if (!top) return nullptr;
  for (auto c = top->presentedViewController(); c; c = c->presentedViewController()) {
    auto style = c->effectivePresentationStyle();
    if (style == ModalPresentationStyle::FullScreen ||
        style == ModalPresentationStyle::OverFullScreen) {
      top = c;
    }
  }
  return top;
}

// Hidden and style may come from different owners. The owner's update animation is recorded only
// when hidden changes. The controller values are stored either way but are read only under
// controller-based appearance.
void Application::updateStatusBarAppearance() {
  auto top = topFullScreenController();
  if (!top) return;
  ViewController* hiddenOwner = statusBarOwner(top.get(), true);
  ViewController* styleOwner = statusBarOwner(top.get(), false);
  bool hidden = hiddenOwner->prefersStatusBarHidden();
  StatusBarStyle style = styleOwner->preferredStatusBarStyle();
  if (hidden != statusBarHiddenByController_) {
    lastStatusBarAnimation_ = hiddenOwner->preferredStatusBarUpdateAnimation();
  }
  statusBarHiddenByController_ = hidden;
  statusBarStyleByController_ = style;
}

// A set handler replaces the default scheme list entirely.
bool Application::canOpenURL(const std::string& url) const {
  if (canOpenURLHandler_) return canOpenURLHandler_(url);
  return defaultCanOpen(url);
}

// The options are ignored. The URL is recorded even when it cannot be opened, and the completion
// is always deferred to the main queue.
void Application::openURL(const std::string& url, const Json&,
                          ns::OnceFunction<void(bool)> completion) {
  openedURLs_.push_back(url);
  bool success = canOpenURL(url);
  if (completion) {
    dispatch::MainQueue::shared()->async([completion = std::move(completion), success]() mutable {
      std::move(completion)(success);
    });
  }
}

bool Application::openURL(const std::string& url) {
  openedURLs_.push_back(url);
  return canOpenURL(url);
}

// The count rises at the call, but the outcome is read when the block runs, so a token or error
// set before the next turn still applies. A failure also clears any earlier registration.
void Application::registerForRemoteNotifications() {
  ++registrationCount_;
  std::weak_ptr<Application> weak = sharedAs<Application>();
  dispatch::MainQueue::shared()->async([weak] {
    auto app = weak.lock();
    if (!app) return;
    if (app->remoteError_) {
      app->registeredForRemote_ = false;
      if (app->delegate_) {
        app->delegate_->application_didFailToRegisterForRemoteNotificationsWithError(
            *app, *app->remoteError_);
      }
      return;
    }
    app->registeredForRemote_ = true;
    if (app->delegate_) {
      app->delegate_->application_didRegisterForRemoteNotificationsWithDeviceToken(
          *app, app->remoteToken_);
    }
  });
}

void Application::setRemoteNotificationToken(ns::Data token) { remoteToken_ = std::move(token); }

void Application::setRemoteNotificationRegistrationError(std::optional<ns::Error> error) {
  remoteError_ = std::move(error);
}

// The delegate's empty answer, or no delegate, falls back to the Info.plist mask. The window may
// be null.
InterfaceOrientationMask Application::supportedInterfaceOrientationsForWindow(Window* window) {
  if (delegate_) {
    if (auto mask = delegate_->application_supportedInterfaceOrientationsForWindow(*this, window)) {
      return *mask;
    }
  }
  return infoPlistOrientations_;
}

// For example, landscape wanted, the application allowing all but upside down, and the top
// controller allowing portrait only: the intersection leaves portrait, so nothing turns. A
// controller that refuses autorotation blocks it outright.
void Application::deviceOrientationDidChange() {
  InterfaceOrientation wanted = interfaceOrientationFor(Device::currentDevice()->orientation());
  if (wanted == InterfaceOrientation::Unknown) return;
  if (wanted == statusBarOrientation()) return;
  auto top = topFullScreenController();
  InterfaceOrientationMask allowed = supportedInterfaceOrientationsForWindow(keyWindow().get());
  if (top) {
    if (!top->shouldAutorotate()) return;
    allowed &= top->supportedInterfaceOrientations();
  }
  if (!(allowed & maskForOrientation(wanted))) return;
  rotateInterfaceTo(wanted);
}

// rotating_ makes any request return false until the completion clears it. Controllers are
// collected first: each visible window's root and its presentation chain. When landscape-ness
// changes the size swaps, 390×844 becoming 844×390, and controllers hear it before the screen
// orientation changes.
bool Application::rotateInterfaceTo(InterfaceOrientation orientation) {
  auto screen = Screen::mainScreen();
  InterfaceOrientation from = screen->interfaceOrientation();
  if (orientation == from || orientation == InterfaceOrientation::Unknown || rotating_) {
    return false;
  }
  auto keep = sharedAs<Application>();
  rotating_ = true;
  TraitCollection previousTraits = screen->traitCollection();
  std::vector<std::shared_ptr<ViewController>> controllers;
  auto all = windows();
  for (auto& window : all) {
    if (window->isHidden()) continue;
    for (auto c = window->rootViewController(); c; c = c->presentedViewController()) {
      controllers.push_back(c);
    }
  }
  post(kApplicationWillChangeStatusBarOrientationNotification,
       Json{{kApplicationStatusBarOrientationUserInfoKey, static_cast<int>(orientation)}});
  cg::Size size = screen->bounds().size;
  if (isLandscape(orientation) != isLandscape(from)) std::swap(size.width, size.height);
  for (auto& c : controllers) c->notifyWillRotate(orientation, kRotationDuration, size);
  screen->setInterfaceOrientation(orientation);
  View::animateWithDuration(
      kRotationDuration,
      [&] {
        for (auto& window : all) {
          window->interfaceDidRotate();
          window->layoutIfNeeded();
        }
        for (auto& c : controllers) c->notifyWillAnimateRotation(orientation, kRotationDuration);
      },
      [keep, controllers, from, all, previousTraits](bool) {
        for (auto& c : controllers) c->notifyDidRotate(from);
        keep->rotating_ = false;
        // The did-change notification carries the orientation left behind, and windows compare
        // against the traits taken before the rotation.
        keep->post(kApplicationDidChangeStatusBarOrientationNotification,
                   Json{{kApplicationStatusBarOrientationUserInfoKey, static_cast<int>(from)}});
        for (auto& window : all) window->traitsDidChange(previousTraits);
        keep->updateStatusBarAppearance();
      });
  return true;
}

}  // namespace ui
