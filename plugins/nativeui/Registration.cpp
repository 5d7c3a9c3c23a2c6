#include "plugins/nativeui/Registration.h"

#include "plugins/nativeui/PGNativeUI.h"

namespace plugins::nativeui {

void registerClasses() { PGNativeUI::registerClass(); }

}  // namespace plugins::nativeui
