#include "plugins/nativeobj/Registration.h"

#include "plugins/nativeobj/PGNativeObj.h"

namespace plugins::nativeobj {

void registerClasses() { PGNativeObj::registerClass(); }

}  // namespace plugins::nativeobj
