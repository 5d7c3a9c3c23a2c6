/*
 * Binds the push plug-in to the server registered under the push service's identifier. On creation
 * the plug-in joins that server's delegate list, and it leaves the list on destruction, so it
 * hears the server's token, error and centre callbacks and the service client's registration and
 * payload reports. The client information is the base one plus the server's app id, app key and
 * client id. It counts as ready only when the base check passes and the client either registered
 * or already has a client id. Remote notifications go to the server, and the client's online
 * payloads come back as received push messages.
 */
#include "plugins/push/PGPushActualize.h"

#include "platform/base/Log.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/sdk/PushServiceClient.h"
#include "plugins/push/PGPushServerAct.h"
#include "runtime/core/H5MultiDelegate.h"
#include "runtime/core/Mask.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/Strings.h"

PGPushActualize::PGPushActualize() = default;
PGPushActualize::~PGPushActualize() { leaveServer(); }

void PGPushActualize::onCreate() {
  PGPush::onCreate();
  // The server is found through getPushServer, so nothing is joined when no server has that
  // identifier or its delegate list was already reset by its onDestroy.
  if (auto server = std::dynamic_pointer_cast<PGPushServer>(getPushServer());
      server && server->multiDelegate()) {
    server->multiDelegate()->addDelegate(shared_from_this());
  }
}

void PGPushActualize::onDestroy() {
  // The destructor calls leaveServer as well, so a plug-in torn down without onDestroy is also
  // taken off the list.
  leaveServer();
  PGPush::onDestroy();
}

void PGPushActualize::leaveServer() {
  auto core = SLXCore::Instance();
  auto server = core ? std::dynamic_pointer_cast<PGPushServer>(
                           core->getServerByIdentifier(PGPushServerAct::identifier()))
                     : nullptr;
  // Removal goes by raw pointer, which stays usable in the destructor, where shared_from_this
  // would fail.
  if (server && server->multiDelegate()) server->multiDelegate()->removeDelegate(this);
}

std::shared_ptr<H5Server> PGPushActualize::getPushServer() {
  auto core = SLXCore::Instance();
  return core ? core->getServerByIdentifier(PGPushServerAct::identifier()) : nullptr;
}

Json PGPushActualize::getClientInfoJSObjcet() {
  Json info = PGPush::getClientInfoJSObjcet();
  if (auto server = std::dynamic_pointer_cast<PGPushServerAct>(getPushServer())) {
    // Missing credentials become the empty text rather than null, so whenever the server exists
    // the page gets all three keys.
    info[g_slx_string_appid] = server->appID().value_or(g_slx_string_empty);
    info[g_slx_string_appkey] = server->appKey().value_or(g_slx_string_empty);
    info["clientid"] = server->clientId();
  }
  // Written after the server's fields, so this id replaces any id the base object carried.
  info[g_slx_string_id] = "omvipush";
  return info;
}

bool PGPushActualize::isClientInfoReady() {
  if (!PGPush::isClientInfoReady()) return false;
  // The flag is set by pushServiceDidRegisterClient; a client id the shared client already holds
  // also counts, covering a registration this plug-in did not hear.
  return omvi::core::Mask::qn_mask_test(*this, kClientRegisteredMask) ||
         !sdk::PushServiceClient::shared()->clientId().empty();
}

void PGPushActualize::handleRemoteNotification(const Json& payload) {
  base::log(base::LogLevel::kInfo, "push: remote notification");
  // A payload that is not an object never reaches the server.
  if (!payload.is_object()) return;
  if (auto server = std::dynamic_pointer_cast<PGPushServerAct>(getPushServer())) {
    server->handOverRemoteNotification(payload);
  }
}

void PGPushActualize::pushServiceDidRegisterClient(const std::string&) {
  // Set first, so isClientInfoReady already holds while handleClinetInfoReady runs.
  omvi::core::Mask::qn_mask_set(*this, kClientRegisteredMask);
  base::log(base::LogLevel::kInfo, "push: the service's client registered");
  handleClinetInfoReady();
}

void PGPushActualize::pushServiceDidReceivePayloadData(const ns::Data& payload, const std::string&,
                                                       const std::string&, bool offline,
                                                       const std::string&) {
  // Empty and offline payloads are ignored; the bytes become one text and are passed on as
  // received, not clicked.
  if (payload.empty() || offline) return;
  onRevRemoteNotification(Json(std::string(payload.begin(), payload.end())), true);
}

void PGPushActualize::registerClass() {
  objc::ClassBuilder<PGPushActualize>("PGPushActualize").superclass("PGPush").registerClass();
}
