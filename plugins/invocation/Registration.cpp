/*
 * Registers the Foundation, UIKit and runtime classes first, then the UIKit bridge classes and the
 * three bridge types, and last the PGInvocation plug-in with its operations.
 */
#include "plugins/invocation/Registration.h"

#include "platform/foundation/Registration.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/uikit/Registration.h"
#include "plugins/invocation/JSImplements.h"
#include "plugins/invocation/PGFFIArgument.h"
#include "plugins/invocation/PGInvocation.h"
#include "plugins/invocation/PGStruct.h"
#include "runtime/core/Registration.h"

namespace plugins::invocation {

void registerClasses() {
  ns::registerClasses();
  ui::registerClasses();
  runtime::registerClasses();
  // Here the bridge classes are registered from the ui namespace.
  ui::registerBridgeClasses();
  objc::ClassBuilder<JSImplements>("JSImplements").registerClass();
  objc::ClassBuilder<PGStruct>("PGStruct").registerClass();
  objc::ClassBuilder<PGFFIArgument>("PGFFIArgument").registerClass();
  PGInvocation::registerClass();
}

}  // namespace plugins::invocation
