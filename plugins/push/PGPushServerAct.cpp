/*
 * Connects the push server to the push service's shared client. onCreate runs the base setup
 * first, then reads the credentials and starts the client, with this server as its delegate and
 * the runtime's launch options. It then takes the client's current id and replays a device token
 * the runtime already holds. The server's token and error hooks forward to the client. The
 * client's registration and payload callbacks move to the main queue and go out to the delegate
 * list. handOverRemoteNotification remembers one payload per main-loop turn, so repeated
 * hand-overs reach the client once.
 */
#include "plugins/push/PGPushServerAct.h"

#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Digest.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/sdk/PushServiceClient.h"
#include "runtime/core/H5MultiDelegate.h"
#include "runtime/core/SLXCore.h"

namespace {

// Enough of a token to tell tokens apart in a log, never the whole of it.
std::string tokenPrefix(const ns::Data& token) {
  std::string hex = ns::Digest::toHex(token);
  // Example: a 32-byte token gives 64 hex digits and is logged as the first 8 plus an ellipsis; a
  // token of 4 bytes or fewer is logged whole.
  return hex.size() > 8 ? hex.substr(0, 8) + "…" : hex;
}

}  // namespace

PGPushServerAct::PGPushServerAct() = default;

PGPushServerAct::~PGPushServerAct() {
  // running_ keeps a client that was never started from being destroyed.
  if (running_) sdk::PushServiceClient::shared()->destroy();
}

void PGPushServerAct::onCreate() {
  base::log(base::LogLevel::kInfo, "push server: starting");
  PGPushServer::onCreate();
  readSetup();
  startSdk();
  // Taken right after the start; pushServiceDidRegisterClient replaces it later on the main queue.
  clientId_ = sdk::PushServiceClient::shared()->clientId();
  auto core = SLXCore::Instance();
  // A token delivered before this server observed the runtime notification would otherwise never
  // reach the client.
  if (core && !core->deviceToken().empty()) onRevDeviceToken(core->deviceToken());
}

void PGPushServerAct::onDestroy() {
  // The fields are cleared before the base teardown removes the observers and the delegate list.
  if (running_) sdk::PushServiceClient::shared()->destroy();
  running_ = false;
  appID_.reset();
  appKey_.reset();
  appSecret_.reset();
  clientId_.clear();
  PGPushServer::onDestroy();
}

void PGPushServerAct::readSetup() {
  const Json setup = ns::Bundle::mainBundle()->objectForInfoDictionaryKey("getui");
  // A missing or non-dictionary entry leaves all three credentials without a value, and the client
  // is started with them that way.
  if (!setup.is_object()) return;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = setup.find(key);
    // A key that is absent or not a string gives no value, rather than an empty text.
    if (it == setup.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  appKey_ = text("appkey");
  appSecret_ = text("appsecret");
  appID_ = text("appid");
}

void PGPushServerAct::startSdk() {
  auto client = sdk::PushServiceClient::shared();
  auto core = SLXCore::Instance();
  client->startSdkWithAppId(
      appID_, appKey_, appSecret_,
      std::dynamic_pointer_cast<sdk::PushServiceClientDelegate>(shared_from_this()),
      core ? core->launchOptions() : Json::object());
  client->runBackgroundEnable(false);
  client->lbsLocationEnable(false, false);
  running_ = true;
}

void PGPushServerAct::onRevDeviceToken(const ns::Data& token) {
  base::log(base::LogLevel::kInfo, "push server: device token " + tokenPrefix(token));
  sdk::PushServiceClient::shared()->registerDeviceTokenData(token);
}

void PGPushServerAct::onRegRemoteNotificationsError(const ns::Error&) {
  // A failed registration still tells the client, with no token.
  sdk::PushServiceClient::shared()->registerDeviceTokenData(std::nullopt);
}

void PGPushServerAct::handOverRemoteNotification(const Json& payload) {
  // Every plug-in passes the same notification on in one turn of the main loop.
  if (handedOver_ && *handedOver_ == payload) return;
  // The payload is kept until the queued block clears it on the next main-queue turn. Example: two
  // plug-ins passing the same payload in one turn hand it over once, while a different payload in
  // that turn replaces it and is handed over.
  handedOver_ = payload;
  std::weak_ptr<PGPushServerAct> weak =
      std::dynamic_pointer_cast<PGPushServerAct>(shared_from_this());
  dispatch::MainQueue::shared()->async([weak] {
    if (auto self = weak.lock()) self->handedOver_.reset();
  });
  sdk::PushServiceClient::shared()->handleRemoteNotification(payload);
}

void PGPushServerAct::pushServiceDidRegisterClient(const std::string& clientId) {
  std::weak_ptr<PGPushServerAct> weak =
      std::dynamic_pointer_cast<PGPushServerAct>(shared_from_this());
  dispatch::MainQueue::shared()->async([weak, clientId] {
    auto self = weak.lock();
    // Dropped when the server is gone or onDestroy reset its list; clientId_ is only changed here
    // on the main queue, together with the fan-out.
    if (!self || !self->multiDelegate()) return;
    self->clientId_ = clientId;
    for (const auto& delegate : self->multiDelegate()->each<sdk::PushServiceClientDelegate>()) {
      delegate->pushServiceDidRegisterClient(clientId);
    }
  });
}

void PGPushServerAct::pushServiceDidReceivePayloadData(const ns::Data& payload,
                                                       const std::string& taskId,
                                                       const std::string& msgId, bool offline,
                                                       const std::string& appId) {
  std::weak_ptr<PGPushServerAct> weak =
      std::dynamic_pointer_cast<PGPushServerAct>(shared_from_this());
  // Everything is captured by value, so the block does not depend on the caller's arguments after
  // this call returns.
  dispatch::MainQueue::shared()->async([weak, payload, taskId, msgId, offline, appId] {
    auto self = weak.lock();
    if (!self || !self->multiDelegate()) return;
    for (const auto& delegate : self->multiDelegate()->each<sdk::PushServiceClientDelegate>()) {
      delegate->pushServiceDidReceivePayloadData(payload, taskId, msgId, offline, appId);
    }
  });
}

void PGPushServerAct::pushServiceDidOccurError(const ns::Error& error) {
  // Errors are only logged; the delegates are not told.
  base::log(base::LogLevel::kWarning, "push service: " + error.localizedDescription());
}

void PGPushServerAct::registerClass() {
  // The class method returns the identifier that PGPushActualize looks the server up by.
  objc::ClassBuilder<PGPushServerAct>("PGPushServerAct")
      .superclass("PGPushServer")
      .classMethod("identifier", [] { return std::string(identifier()); })
      .registerClass();
}
