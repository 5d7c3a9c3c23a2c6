#include "plugins/push/Registration.h"

#include "platform/objc/ClassBuilder.h"
#include "plugins/push/PGPush.h"
#include "plugins/push/PGPushActualize.h"
#include "plugins/push/PGPushServer.h"
#include "plugins/push/PGPushServerAct.h"

namespace plugins::push {

void registerClasses() {
  objc::ClassBuilder<PGPushServer>("PGPushServer").superclass("NSObject").registerClass();
  PGPushServerAct::registerClass();
  PGPush::registerClass();
  PGPushActualize::registerClass();
}

}  // namespace plugins::push
