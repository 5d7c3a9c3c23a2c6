#include "plugins/device/Registration.h"

#include "plugins/device/PGNavigator.h"

namespace plugins::device {

void registerClasses() { PGNavigator::registerClass(); }

}  // namespace plugins::device
