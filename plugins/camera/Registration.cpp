#include "plugins/camera/Registration.h"

#include "plugins/camera/PGCamera.h"

namespace plugins::camera {

void registerClasses() { PGCamera::registerClass(); }

}  // namespace plugins::camera
