#pragma once

#include <filesystem>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"

namespace omvi::bridge {

// What the device profile and the page script say about the simulated cameras: whether there is
// one (and a front one), what they see, and the camera permission. Main thread.
class CameraDevice {
 public:
  CameraDevice() = delete;

  // The profile's "camera": {"available": BOOL, "front": BOOL | {"photo": FILE, "video": FILE},
  // "photo": FILE, "video": FILE} (files relative to `baseDirectory`), "permissions": {"camera"}
  // and "permissionAnswers": {"camera"}; fails with the reason for a value it cannot use.
  static ns::Result<void> applyProfile(const Json& profile,
                                       const std::filesystem::path& baseDirectory);
  // The script's {"camera": {"photo" | "video": FILE}}: what the next capture sees.
  static ns::Result<void> playCommand(const Json& camera);
  // The "camera" of a "permission" event (also answers a pending prompt).
  static ns::Result<void> playPermission(const Json& line);
};

}  // namespace omvi::bridge
