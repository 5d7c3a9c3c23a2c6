#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/notifications/UserNotificationCenterDelegate.h"
#include "runtime/core/H5Server.h"

class H5MultiDelegate;

namespace omvi::push {

// What the push server passes on to the objects of its delegate list besides the notification
// centre's callbacks.
class PushServerDelegate {
 public:
  virtual ~PushServerDelegate() = default;
  virtual void onRevDeviceToken(const ns::Data& token) { (void)token; }
  virtual void onRegRemoteNotificationsError(const ns::Error& error) { (void)error; }
};

}  // namespace omvi::push

// The runtime's push server: registers the app for remote notifications once, stays the
// notification centre's delegate, and passes the device token, registration errors and the
// centre's callbacks on to every object in its delegate list (the push plug-ins). Made and
// destroyed by the engine. Main thread.
class PGPushServer : public H5Server, public un::UserNotificationCenterDelegate {
 public:
  // Flag kept on the server once registration was asked for.
  static constexpr unsigned long kRegisteredMask = 1;

  PGPushServer();
  ~PGPushServer() override;

  void onCreate() override;
  void onDestroy() override;

  const std::shared_ptr<H5MultiDelegate>& multiDelegate() const { return multiDelegate_; }
  const std::optional<ns::Error>& pushErrorInfo() const { return pushErrorInfo_; }

  // Once per server: becomes the centre's delegate, asks for authorisation, refreshes the
  // authorisation texts and has the application register.
  void registerForRemoteNotificationTypes();

  // un::UserNotificationCenterDelegate: passed on; each completion handler is called once, with
  // the first answer of a delegate, or by the server itself with 0 when none takes part.
  void userNotificationCenter_willPresentNotification_withCompletionHandler(
      un::UserNotificationCenter& center, const un::Notification& notification,
      std::function<void(unsigned)> completionHandler) override;
  void userNotificationCenter_didReceiveNotificationResponse_withCompletionHandler(
      un::UserNotificationCenter& center, const un::NotificationResponse& response,
      std::function<void()> completionHandler) override;

 protected:
  // The server's own handling, around the delegates'.
  virtual void onRevDeviceToken(const ns::Data& token) { (void)token; }
  virtual void onRegRemoteNotificationsError(const ns::Error& error) { (void)error; }

 private:
  void enableRevAps();
  void disableRevAps();
  void handleRevDeviceToken(const ns::Data& token);
  void handleRegRemoteNotificationsError(const ns::Error& error);

  std::shared_ptr<H5MultiDelegate> multiDelegate_;
  std::optional<ns::Error> pushErrorInfo_;
};
