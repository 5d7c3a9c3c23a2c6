/*
 * Registers the app for remote notifications and passes on whatever comes back. onCreate makes the
 * delegate list and observes the runtime's device-token and registration-error notifications. It
 * then registers, unless the settings delay registration. The server stays the notification
 * centre's delegate, and each centre callback, token and error goes to every object of the
 * delegate list. Each centre completion handler is wrapped so it runs at most once. A click
 * response first empties the runtime's launch push when the app is not active.
 */
#include "plugins/push/PGPushServer.h"

#include <atomic>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/uikit/Application.h"
#include "plugins/push/PGPush.h"
#include "runtime/core/CoreCommand.h"
#include "runtime/core/CoreSettings.h"
#include "runtime/core/H5MultiDelegate.h"
#include "runtime/core/Mask.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/SLXCore.h"

namespace {

// Calls `handler` once, with the first value given.
template <class... A>
std::function<void(A...)> once(std::function<void(A...)> handler) {
  // The flag is shared by every copy of the wrapper, so whichever delegate answers first wins and
  // all later calls do nothing; the atomic exchange keeps two concurrent callers from both getting
  // through.
  auto called = std::make_shared<std::atomic<bool>>(false);
  return [called, handler = std::move(handler)](A... values) {
    if (!called->exchange(true) && handler) handler(values...);
  };
}

void clearLaunchPushWhenNotActive() {
  // Only an app that is not active has the runtime's stored push emptied, and this happens before
  // the response reaches the plug-ins.
  if (ui::Application::sharedApplication()->applicationState() == ui::ApplicationState::Active) {
    return;
  }
  if (auto core = SLXCore::Instance()) core->cmd()->setPush(Json());
}

}  // namespace

PGPushServer::PGPushServer() = default;
PGPushServer::~PGPushServer() { disableRevAps(); }

void PGPushServer::onCreate() {
  // A fresh list on each create; plug-ins join it after the server exists, in their own onCreate.
  multiDelegate_ = std::make_shared<H5MultiDelegate>();
  enableRevAps();
  auto core = SLXCore::Instance();
  // With delayed registration the observers are still in place, so a later
  // registerForRemoteNotificationTypes call gets its token or error through them.
  if (core && core->settings()->isDelayRegisterPush()) return;
  registerForRemoteNotificationTypes();
}

void PGPushServer::onDestroy() {
  disableRevAps();
  multiDelegate_.reset();
}

void PGPushServer::enableRevAps() {
  auto& center = ns::NotificationCenter::defaultCenter();
  // The blocks capture the server weakly: a late notification after the server is gone is ignored
  // instead of keeping it alive.
  std::weak_ptr<PGPushServer> weak = std::dynamic_pointer_cast<PGPushServer>(shared_from_this());
  center.addObserver(
      SLXCoreRevDeviceToken,
      [weak](const ns::Notification& notification) {
        auto self = weak.lock();
        auto token = std::static_pointer_cast<ns::Data>(notification.object);
        // A missing object is passed on as an empty token or error rather than skipped.
        if (self) self->handleRevDeviceToken(token ? *token : ns::Data());
      },
      this);
  center.addObserver(
      SLXCoreRegRemoteNotificationsError,
      [weak](const ns::Notification& notification) {
        auto self = weak.lock();
        auto error = std::static_pointer_cast<ns::Error>(notification.object);
        if (self) self->handleRegRemoteNotificationsError(error ? *error : ns::Error());
      },
      this);
}

// Removes every observation added with this as owner, both the token one and the error one.
void PGPushServer::disableRevAps() { ns::NotificationCenter::defaultCenter().removeObserver(this); }

void PGPushServer::registerForRemoteNotificationTypes() {
  // The flag is set at the end, so later calls return here and the authorisation request is made
  // only once per server.
  if (omvi::core::Mask::qn_mask_test(*this, kRegisteredMask)) return;
  auto center = un::UserNotificationCenter::currentNotificationCenter();
  center->setDelegate(
      std::dynamic_pointer_cast<un::UserNotificationCenterDelegate>(shared_from_this()));
  center->requestAuthorizationWithOptions(
      un::kAuthorizationOptionBadge | un::kAuthorizationOptionSound |
          un::kAuthorizationOptionAlert | un::kAuthorizationOptionCarPlay,
      [](bool, std::optional<ns::Error>) {
        // The texts would otherwise keep the state from before the user answered.
        dispatch::MainQueue::shared()->async([] { PGPush::refreshPushAuthored(); });
      });
  // Refreshed at once as well, so the texts exist before the user answers; the answer refreshes
  // them again.
  PGPush::refreshPushAuthored();
  ui::Application::sharedApplication()->registerForRemoteNotifications();
  omvi::core::Mask::qn_mask_set(*this, kRegisteredMask);
}

void PGPushServer::userNotificationCenter_willPresentNotification_withCompletionHandler(
    un::UserNotificationCenter& center, const un::Notification& notification,
    std::function<void(unsigned)> completionHandler) {
  // Every delegate gets the same once-wrapper; the first answer sets the presentation options.
  // Example: two plug-ins answering a and then b leave the centre with a.
  auto handler = once<unsigned>(std::move(completionHandler));
  auto delegates = multiDelegate_
                       ? multiDelegate_->each<un::UserNotificationCenterDelegate>()
                       : std::vector<std::shared_ptr<un::UserNotificationCenterDelegate>>{};
  if (delegates.empty()) {
    // With no delegates the server answers 0 itself, so the centre is not left waiting.
    handler(0);
    return;
  }
  for (const auto& delegate : delegates) {
    delegate->userNotificationCenter_willPresentNotification_withCompletionHandler(
        center, notification, handler);
  }
}

void PGPushServer::userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
    un::UserNotificationCenter& center, const un::NotificationResponse& response,
    std::function<void()> completionHandler) {
  // Done before any plug-in sees the response.
  clearLaunchPushWhenNotActive();
  auto handler = once<>(std::move(completionHandler));
  auto delegates = multiDelegate_
                       ? multiDelegate_->each<un::UserNotificationCenterDelegate>()
                       : std::vector<std::shared_ptr<un::UserNotificationCenterDelegate>>{};
  if (delegates.empty()) {
    handler();
    return;
  }
  for (const auto& delegate : delegates) {
    delegate->userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
        center, response, handler);
  }
}

void PGPushServer::handleRevDeviceToken(const ns::Data& token) {
  if (multiDelegate_) {
    for (const auto& delegate : multiDelegate_->each<omvi::push::PushServerDelegate>()) {
      delegate->onRevDeviceToken(token);
    }
  }
  // Delegates hear the token before the server's own hook; for errors the order is reversed.
  onRevDeviceToken(token);
}

void PGPushServer::handleRegRemoteNotificationsError(const ns::Error& error) {
  // Kept for pushErrorInfo before anyone is told.
  pushErrorInfo_ = error;
  onRegRemoteNotificationsError(error);
  if (multiDelegate_) {
    for (const auto& delegate : multiDelegate_->each<omvi::push::PushServerDelegate>()) {
      delegate->onRegRemoteNotificationsError(error);
    }
  }
}
