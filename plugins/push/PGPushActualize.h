#pragma once

#include <memory>
#include <string>

#include "platform/sdk/PushServiceClientDelegate.h"
#include "plugins/push/PGPush.h"

// The push plug-in bound to the push service's server ("com.pushserver"): joins the server's
// delegate list, adds the service's fields to the client information, is ready once the token
// arrived (or registration failed) and the service's client registered, hands remote
// notifications to the client and turns the client's payloads into received push messages.
// Main thread.
class PGPushActualize : public PGPush, public sdk::PushServiceClientDelegate {
 public:
  // Flag kept on the plug-in once the service's client reported its registration to it.
  static constexpr unsigned long kClientRegisteredMask = 2;

  PGPushActualize();
  ~PGPushActualize() override;

  void onCreate() override;
  void onDestroy() override;
  std::shared_ptr<H5Server> getPushServer() override;
  Json getClientInfoJSObjcet() override;
  bool isClientInfoReady() override;
  void handleRemoteNotification(const Json& payload) override;

  // sdk::PushServiceClientDelegate, passed on by the server on the main queue.
  void pushServiceDidRegisterClient(const std::string& clientId) override;
  void pushServiceDidReceivePayloadData(const ns::Data& payload, const std::string& taskId,
                                        const std::string& msgId, bool offline,
                                        const std::string& appId) override;

  static void registerClass();

 private:
  void leaveServer();
};
