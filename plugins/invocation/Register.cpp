/*
 * Registers the Foundation, UIKit and runtime classes, then the bridge classes, the bridge's own
 * JSImplements, PGStruct and PGFFIArgument types and last the PGInvocation plug-in, in that order.
 */
#include "plugins/invocation/Register.h"

#include "platform/foundation/Registration.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Registration.h"
#include "plugins/invocation/BridgeClasses.h"
#include "plugins/invocation/JSImplements.h"
#include "plugins/invocation/PGFFIArgument.h"
#include "plugins/invocation/PGInvocation.h"
#include "plugins/invocation/PGStruct.h"
#include "runtime/RuntimeClasses.h"

namespace plugins::invocation {

void registerClasses() {
  ns::registerClasses();
  ui::registerClasses();
  runtime::registerClasses();
  // An unqualified call, resolved to the bridge registration from BridgeClasses.h.
  registerBridgeClasses();
  objc::ClassBuilder<JSImplements>("JSImplements").registerClass();
  objc::ClassBuilder<PGStruct>("PGStruct").registerClass();
  objc::ClassBuilder<PGFFIArgument>("PGFFIArgument").registerClass();
  PGInvocation::registerClass();
}

}  // namespace plugins::invocation
