/*
 * Simulates the app's notification centre. Added requests become main-queue timers that call
 * `fire()`, which hands the notification to `present()`. On the main thread, `present()` asks the
 * delegate while the app is active and otherwise calls `deliver()`, which records it only when
 * authorisation allows. One shared centre lives in a never-destroyed slot whose reset hook also
 * removes the badge observer; it routes the application's legacy local notifications and empties
 * its delivered list when the application posts its cleared notice. State sits behind `mutex_`,
 * completions run on `queue_`, and delegate calls are made without the lock.
 */
#include "platform/notifications/UserNotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/notifications/UserNotificationCenterDelegate.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/LocalNotification.h"

namespace un {

namespace {

// A function-local static, so the mutex exists before its first use from any thread.
base::Mutex& slotMutex() {
  static base::Mutex mutex;
  return mutex;
}

// The observation of the badge, made with the centre.
std::uint64_t& badgeObserver() {
  // Zero means no observer is registered; the reset hook checks that before removing.
  static std::uint64_t token = 0;
  return token;
}

// Kept past the end of main: it holds timers and observers of services that other statics own.
std::shared_ptr<UserNotificationCenter>& slot() {
  // The `shared_ptr` itself is heap-allocated and never deleted, so it is not destroyed at exit.
  static auto& center = *new std::shared_ptr<UserNotificationCenter>();
  static const bool registered = [] {
    base::ProcessState::addResetHook("un.UserNotificationCenter", [] {
      // The centre is swapped out under the lock but released after it, so its destructor does not
      // run while `slotMutex` is held.
      std::shared_ptr<UserNotificationCenter> dropped;
      {
        base::MutexLock lock(slotMutex());
        dropped.swap(center);
      }
      if (badgeObserver()) {
        // `std::exchange` zeroes the token before removal, so a second reset skips this.
        ns::NotificationCenter::defaultCenter().removeObserver({std::exchange(badgeObserver(), 0)});
      }
    });
    return true;
  }();
  (void)registered;
  return center;
}

void onMain(std::function<void()> task) {
  // On the main thread the task runs inline and synchronously; from any other thread it is queued
  // on the main queue.
  if (dispatch::isMainThread()) {
    task();
  } else {
    dispatch::MainQueue::shared()->async(std::move(task));
  }
}

// A legacy local notification as the centre shows it.
Notification fromLegacy(const ui::LocalNotification& legacy) {
  // Copies only what the legacy object carries: subtitle stays empty, a missing fire delay becomes
  // 0, and a non-object `userInfo` becomes an empty object.
  Notification notification;
  auto& request = notification.request;
  request.identifier = legacy.simulationIdentifier();
  request.content.title = legacy.alertTitle();
  request.content.body = legacy.alertBody();
  request.content.sound = !legacy.soundName().empty();
  request.content.categoryIdentifier = legacy.category();
  request.content.userInfo = legacy.userInfo().is_object() ? legacy.userInfo() : Json::object();
  request.trigger.kind = NotificationTrigger::Kind::TimeInterval;
  request.trigger.timeInterval = legacy.fireAfterSeconds().value_or(0);
  notification.date = base::Clock::now();
  return notification;
}

bool isAllowed(AuthorizationStatus status) {
  // Provisional counts as allowed, as well as Authorized.
  return status == AuthorizationStatus::Authorized || status == AuthorizationStatus::Provisional;
}

}  // namespace

std::shared_ptr<UserNotificationCenter> UserNotificationCenter::currentNotificationCenter() {
  auto& center = slot();
  base::MutexLock lock(slotMutex());
  // The first call builds the centre and wires the legacy router and badge observer; later calls
  // only return it.
  if (!center) {
    center = std::make_shared<UserNotificationCenter>();
    // Both closures capture a weak pointer, so neither keeps the centre alive past a reset.
    std::weak_ptr<UserNotificationCenter> weak = center;
    ui::Application::setLocalNotificationRouter(
        [weak](const std::shared_ptr<ui::LocalNotification>& legacy) {
          auto self = weak.lock();
          // False when the centre is gone or has no delegate; true once the notification has been
          // handed to `present()`.
          if (!self || !self->delegate()) return false;
          self->present(fromLegacy(*legacy));
          return true;
        });
    badgeObserver() = ns::NotificationCenter::defaultCenter()
                          .addObserver(ui::kApplicationDeliveredNotificationsClearedNotification,
                                       [weak](const ns::Notification&) {
                                         if (auto self = weak.lock())
                                           self->removeAllDeliveredNotifications();
                                       })
                          .id;
  }
  return center;
}

UserNotificationCenter::UserNotificationCenter()
    : queue_(dispatch::SerialQueue::create("com.apple.usernotifications.center")) {}

UserNotificationCenter::~UserNotificationCenter() = default;

void UserNotificationCenter::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) {
  base::MutexLock lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<UserNotificationCenterDelegate> UserNotificationCenter::delegate() const {
  base::MutexLock lock(mutex_);
  return delegate_.lock();
}

void UserNotificationCenter::requestAuthorizationWithOptions(
    unsigned options, ns::OnceFunction<void(bool, std::optional<ns::Error>)> completion) {
  bool granted = false;
  {
    base::MutexLock lock(mutex_);
    ++requestCount_;
    // Only a request made while NotDetermined takes the simulated answer; later ones keep
    // `status_` and `grantedOptions_` and just count. For example, `answer_` Denied gives granted
    // false and leaves `grantedOptions_` at its default.
    if (status_ == AuthorizationStatus::NotDetermined) {
      status_ = answer_;
      if (isAllowed(status_)) grantedOptions_ = options;
    }
    granted = isAllowed(status_);
  }
  // Without a completion the state still changes and the count still rises.
  if (!completion) return;
  // The answer is computed under the lock and always delivered asynchronously on `queue_`, never
  // inline.
  queue_->async([completion = std::move(completion), granted]() mutable {
    std::move(completion)(granted, std::nullopt);
  });
}

NotificationSettings UserNotificationCenter::settingsLocked() const {
  NotificationSettings settings;
  settings.authorizationStatus = status_;
  // Each setting is NotSupported before a decision, Enabled when allowed and its bit was granted,
  // otherwise Disabled. For example, Authorized with options Sound|Alert gives badge Disabled.
  auto setting = [&](unsigned option) REQUIRES(mutex_) {
    if (status_ == AuthorizationStatus::NotDetermined) return NotificationSetting::NotSupported;
    return isAllowed(status_) && (grantedOptions_ & option) ? NotificationSetting::Enabled
                                                            : NotificationSetting::Disabled;
  };
  settings.soundSetting = setting(kAuthorizationOptionSound);
  settings.badgeSetting = setting(kAuthorizationOptionBadge);
  settings.alertSetting = setting(kAuthorizationOptionAlert);
  return settings;
}

void UserNotificationCenter::getNotificationSettingsWithCompletionHandler(
    ns::OnceFunction<void(NotificationSettings)> completion) {
  if (!completion) return;
  NotificationSettings settings;
  {
    base::MutexLock lock(mutex_);
    settings = settingsLocked();
  }
  // The settings are copied under the lock, so the completion sees a snapshot even if state
  // changes before it runs.
  queue_->async([completion = std::move(completion), settings]() mutable {
    std::move(completion)(settings);
  });
}

void UserNotificationCenter::setNotificationCategories(
    std::vector<NotificationCategory> categories) {
  base::MutexLock lock(mutex_);
  categories_ = std::move(categories);
}

std::vector<NotificationCategory> UserNotificationCenter::notificationCategories() const {
  base::MutexLock lock(mutex_);
  return categories_;
}

void UserNotificationCenter::addNotificationRequest(
    NotificationRequest request, ns::OnceFunction<void(std::optional<ns::Error>)> completion) {
  std::optional<ns::Error> error;
  // Only time-interval triggers above zero with a non-empty identifier are accepted; a push
  // trigger, a 0 or NaN interval, or an empty identifier yields error code 1.
  if (request.trigger.kind != NotificationTrigger::Kind::TimeInterval ||
      !(request.trigger.timeInterval > 0) || request.identifier.empty()) {
    error = ns::Error(kErrorDomain, 1,
                      Json{{ns::kLocalizedDescriptionKey, "Invalid notification request"}});
  } else {
    std::weak_ptr<UserNotificationCenter> weak = weak_from_this();
    const std::string identifier = request.identifier;
    // Converts fractional seconds to the clock's duration; `duration_cast` truncates toward zero,
    // e.g. 1.5 s stays 1.5 s only if the clock's tick can express it.
    auto delay = std::chrono::duration_cast<base::Clock::Duration>(
        std::chrono::duration<double>(request.trigger.timeInterval));
    auto timer = std::make_shared<dispatch::Timer>(
        dispatch::MainQueue::shared(), delay,
        [weak, identifier] {
          if (auto self = weak.lock()) self->fire(identifier);
        },
        request.trigger.repeats);
    // The timer is built before taking `mutex_`; the lock covers only the replace-and-append.
    base::MutexLock lock(mutex_);
    // Erasing the old entry drops its timer `shared_ptr` and keeps one pending request per
    // identifier.
    std::erase_if(pending_, [&](const auto& item) { return item.first.identifier == identifier; });
    pending_.emplace_back(std::move(request), std::move(timer));
  }
  if (completion) {
    // The completion receives nullopt on success or the error, always on `queue_`.
    queue_->async(
        [completion = std::move(completion), error]() mutable { std::move(completion)(error); });
  }
}

std::vector<NotificationRequest> UserNotificationCenter::pendingNotificationRequests() const {
  base::MutexLock lock(mutex_);
  std::vector<NotificationRequest> out;
  for (const auto& item : pending_) out.push_back(item.first);
  return out;
}

std::vector<Notification> UserNotificationCenter::deliveredNotifications() const {
  base::MutexLock lock(mutex_);
  return delivered_;
}

void UserNotificationCenter::removeAllPendingNotificationRequests() {
  base::MutexLock lock(mutex_);
  // Clearing drops the timers' `shared_ptr`s; any firing that still arrives finds no entry in
  // `fire()`.
  pending_.clear();
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
  base::MutexLock lock(mutex_);
  delivered_.clear();
}

void UserNotificationCenter::setAuthorizationStatus(AuthorizationStatus status) {
  base::MutexLock lock(mutex_);
  // Overrides the state directly, leaving `grantedOptions_` and `requestCount_` untouched.
  status_ = status;
}

void UserNotificationCenter::setAuthorizationAnswer(AuthorizationStatus answer) {
  base::MutexLock lock(mutex_);
  answer_ = answer;
}

AuthorizationStatus UserNotificationCenter::authorizationStatus() const {
  base::MutexLock lock(mutex_);
  return status_;
}

int UserNotificationCenter::authorizationRequestCount() const {
  base::MutexLock lock(mutex_);
  return requestCount_;
}

void UserNotificationCenter::fire(const std::string& identifier) {
  Notification notification;
  {
    base::MutexLock lock(mutex_);
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const auto& item) { return item.first.identifier == identifier; });
    // A firing for an identifier no longer pending returns without presenting.
    if (it == pending_.end()) return;
    notification.request = it->first;
    // Repeating requests stay pending, so the timer's next firing finds them again.
    if (!it->first.trigger.repeats) pending_.erase(it);
  }
  // The date is taken after the lock is released, just before presenting.
  notification.date = base::Clock::now();
  present(notification);
}

void UserNotificationCenter::receiveRemoteNotification(const Json& userInfo) {
  Notification notification;
  // The identifier is built from the clock's tick count; two pushes at the same tick share it, and
  // `deliver()` then keeps only the later one.
  notification.request.identifier = "remote-" + std::to_string(base::Clock::now().count());
  notification.request.trigger = NotificationTrigger::pushTrigger();
  auto& content = notification.request.content;
  content.userInfo = userInfo.is_object() ? userInfo : Json::object();
  // `aps.alert` may be a string, used as the body, or an object with title, subtitle and body. A
  // missing or non-object `aps` leaves the content empty apart from `userInfo`.
  const Json aps = content.userInfo.value("aps", Json::object());
  const Json alert = aps.is_object() ? aps.value("alert", Json()) : Json();
  if (alert.is_string()) content.body = alert.get<std::string>();
  if (alert.is_object()) {
    content.title = alert.value("title", std::string());
    content.subtitle = alert.value("subtitle", std::string());
    content.body = alert.value("body", std::string());
  }
  if (aps.is_object()) content.categoryIdentifier = aps.value("category", std::string());
  notification.date = base::Clock::now();
  present(notification);
}

void UserNotificationCenter::present(const Notification& notification) {
  // The closure copies the notification and holds the centre weakly, since it may run later on the
  // main queue.
  std::weak_ptr<UserNotificationCenter> weak = weak_from_this();
  onMain([weak, notification] {
    auto self = weak.lock();
    if (!self) return;
    auto application = ui::Application::sharedApplication();
    auto delegate = self->delegate();
    // While active with a delegate, the delegate decides: any non-zero options delivers, 0 drops
    // it.
    if (application->applicationState() == ui::ApplicationState::Active && delegate) {
      delegate->userNotificationCenter_willPresentNotification_withCompletionHandler(
          *self, notification, [weak, notification](unsigned options) {
            auto center = weak.lock();
            if (center && options != 0) center->deliver(notification);
          });
      return;
    }
    // Active without a delegate, nothing is delivered; in any other state it goes straight to
    // `deliver()`.
    if (application->applicationState() != ui::ApplicationState::Active)
      self->deliver(notification);
  });
}

void UserNotificationCenter::deliver(const Notification& notification) {
  base::MutexLock lock(mutex_);
  // Without the user's permission nothing shows.
  if (!isAllowed(status_)) return;
  // A notification with the same identifier replaces the earlier one and moves to the end, where
  // `tap()` looks for the latest.
  std::erase_if(delivered_, [&](const Notification& item) {
    return item.request.identifier == notification.request.identifier;
  });
  delivered_.push_back(notification);
}

bool UserNotificationCenter::tap(const std::optional<std::string>& identifier,
                                 const std::string& actionIdentifier) {
  // Must run on the main thread, because it drives application state and calls the delegate
  // synchronously.
  dispatch::assertMainThread();
  NotificationResponse response;
  {
    base::MutexLock lock(mutex_);
    auto it = delivered_.end();
    if (identifier) {
      it = std::find_if(delivered_.begin(), delivered_.end(), [&](const Notification& item) {
        return item.request.identifier == *identifier;
      });
    } else if (!delivered_.empty()) {
      // Without an identifier, the last entry in the list, the most recently delivered, is chosen.
      it = std::prev(delivered_.end());
    }
    if (it == delivered_.end()) return false;
    // A non-default action must be listed in the notification's category; otherwise the tap fails
    // and the notification stays delivered.
    if (actionIdentifier != kNotificationDefaultActionIdentifier) {
      auto category = std::find_if(categories_.begin(), categories_.end(), [&](const auto& c) {
        return c.identifier == it->request.content.categoryIdentifier;
      });
      if (category == categories_.end() ||
          std::none_of(category->actions.begin(), category->actions.end(),
                       [&](const auto& action) { return action.identifier == actionIdentifier; })) {
        return false;
      }
    }
    response.notification = *it;
    response.actionIdentifier = actionIdentifier;
    // The tapped notification leaves the list before the delegate hears of it.
    delivered_.erase(it);
  }
  auto application = ui::Application::sharedApplication();
  // Order: leave background for foreground first, then the delegate's response, then becoming
  // active.
  if (application->applicationState() == ui::ApplicationState::Background) {
    application->enterForeground(false);
  }
  // `delegate()` takes `mutex_` itself, so it is called only after the locked block has ended.
  if (auto delegate = this->delegate()) {
    delegate->userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        *this, response, [] {});
  }
  application->becomeActive();
  return true;
}

}  // namespace un
