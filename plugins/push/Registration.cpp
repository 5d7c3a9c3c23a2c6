/*
 * Registers each base push class before its subclass: the server first, then the service's server,
 * the plug-in and the bound plug-in. It then declares that argument 2 of createMessage is an
 * options object with the listed keys.
 */
#include "plugins/push/Registration.h"

#include "platform/objc/ClassBuilder.h"
#include "plugins/push/PGPush.h"
#include "plugins/push/PGPushActualize.h"
#include "plugins/push/PGPushServer.h"
#include "plugins/push/PGPushServerAct.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::push {

void registerClasses() {
  objc::ClassBuilder<PGPushServer>("PGPushServer").superclass("NSObject").registerClass();
  PGPushServerAct::registerClass();
  PGPush::registerClass();
  PGPushActualize::registerClass();
  omvi::core::OptionKeys::declare(
      "PGPush", {{.operation = "createMessage",
                  .at = {2},
                  .keys = {"title", "subtitle", "delay", "sound", "icon", "cover", "path",
                           "force_notification"}}});
}

}  // namespace plugins::push
