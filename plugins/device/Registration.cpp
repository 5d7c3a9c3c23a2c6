/*
 * Registers the three device plug-in classes in turn: PGNavigator, PGAccelerometer, then
 * PGProximity.
 */
#include "plugins/device/Registration.h"

#include "plugins/device/PGAccelerometer.h"
#include "plugins/device/PGNavigator.h"
#include "plugins/device/PGProximity.h"

namespace plugins::device {

void registerClasses() {
  PGNavigator::registerClass();
  PGAccelerometer::registerClass();
  PGProximity::registerClass();
}

}  // namespace plugins::device
