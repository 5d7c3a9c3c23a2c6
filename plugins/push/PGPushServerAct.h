#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/sdk/PushServiceClientDelegate.h"
#include "plugins/push/PGPushServer.h"

// The push server bound to the push service: reads the service's credentials from the Info.plist
// ("getui": "appid", "appkey", "appsecret"), starts the service's client, hands it the device
// token, and passes the client's registration and payloads on to its delegate list. The client
// reports on its own thread; everything is passed on from the main queue. Main thread.
class PGPushServerAct : public PGPushServer, public sdk::PushServiceClientDelegate {
 public:
  static const char* identifier() { return "com.pushserver"; }

  PGPushServerAct();
  ~PGPushServerAct() override;

  void onCreate() override;
  void onDestroy() override;

  const std::optional<std::string>& appID() const { return appID_; }
  const std::optional<std::string>& appKey() const { return appKey_; }
  const std::optional<std::string>& appSecret() const { return appSecret_; }
  const std::string& clientId() const { return clientId_; }

  // Hands a remote notification to the service's client, once however many plug-ins pass it on.
  void handOverRemoteNotification(const Json& payload);

  // sdk::PushServiceClientDelegate (the client's thread).
  void pushServiceDidRegisterClient(const std::string& clientId) override;
  void pushServiceDidReceivePayloadData(const ns::Data& payload, const std::string& taskId,
                                        const std::string& msgId, bool offline,
                                        const std::string& appId) override;
  void pushServiceDidOccurError(const ns::Error& error) override;

  static void registerClass();

 protected:
  void onRevDeviceToken(const ns::Data& token) override;
  void onRegRemoteNotificationsError(const ns::Error& error) override;

 private:
  void readSetup();
  void startSdk();

  std::optional<std::string> appID_;
  std::optional<std::string> appKey_;
  std::optional<std::string> appSecret_;
  std::string clientId_;
  bool running_ = false;
  std::optional<Json> handedOver_;
};
