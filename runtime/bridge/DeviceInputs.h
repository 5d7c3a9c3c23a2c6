#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"

namespace omvi::bridge {

// What the page script and the device profile say about the simulated device's sensors (the
// accelerometer's and proximity sensor's presence and readings), its cloud drive, and what the
// user picks in a document picker. Main thread.
class DeviceInputs {
 public:
  DeviceInputs() = delete;

  // Its events register in addDeviceInputCommands (CommandTable.h).
  // The profile's "sensors": {"accelerometer": bool, "proximity": bool, "acceleration": {"x",
  // "y", "z"}}, "cloudDrive": bool and "documentPicker": {"urls": [PATH or URL, ...]} |
  // {"cancel": true}; fails with the reason for a value it cannot use.
  static ns::Result<void> applyProfile(const Json& profile);
};

}  // namespace omvi::bridge
