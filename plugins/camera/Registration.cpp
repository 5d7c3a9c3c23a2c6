/*
 * Registers the camera plug-in and declares, for captureImage and startVideoCapture, the option
 * keys read from argument 1, the options object; both operations share the same nine keys.
 */
#include "plugins/camera/Registration.h"

#include <string>
#include <vector>

#include "plugins/camera/PGCamera.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::camera {

void registerClasses() {
  PGCamera::registerClass();
  const std::vector<std::string> keys = {
      "filename",      "format",   "index", "resolution", "videoMaximumDuration",
      "videoCompress", "sizeType", "crop",  "popover"};
  omvi::core::OptionKeys::declare("PGCamera",
                                  {{.operation = "captureImage", .at = {1}, .keys = keys},
                                   {.operation = "startVideoCapture", .at = {1}, .keys = keys}});
}

}  // namespace plugins::camera
