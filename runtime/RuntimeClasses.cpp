/*
 * Registers the runtime's four core classes (plugin, object, method, app frame), each through the
 * platform's class builder under its own name, one after another.
 */
#include "runtime/RuntimeClasses.h"

#include "platform/objc/ClassBuilder.h"
#include "runtime/PGMethod.h"
#include "runtime/PGObject.h"
#include "runtime/PGPlugin.h"
#include "runtime/SLXCoreAppFrame.h"

namespace runtime {

void registerClasses() {
  objc::ClassBuilder<PGPlugin>("PGPlugin").registerClass();
  objc::ClassBuilder<PGObject>("PGObject").registerClass();
  objc::ClassBuilder<PGMethod>("PGMethod").registerClass();
  objc::ClassBuilder<SLXCoreAppFrame>("SLXCoreAppFrame").registerClass();
}

}  // namespace runtime
