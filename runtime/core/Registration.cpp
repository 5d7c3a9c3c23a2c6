#include "runtime/core/Registration.h"

#include "platform/objc/ClassBuilder.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGObject.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/SLXCoreAppFrame.h"

namespace runtime {

void registerClasses() {
  objc::ClassBuilder<PGPlugin>("PGPlugin").registerClass();
  objc::ClassBuilder<PGObject>("PGObject").registerClass();
  objc::ClassBuilder<PGMethod>("PGMethod").registerClass();
  objc::ClassBuilder<SLXCoreAppFrame>("SLXCoreAppFrame").registerClass();
}

}  // namespace runtime
