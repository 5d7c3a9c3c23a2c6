#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"

namespace omvi::bridge {

// What the page script and the device profile say about the simulated device's audio: what the
// microphone hears, where the speaker's sound goes, microphone permission, interruptions, route
// changes, presses on the lock screen's controls, and what the lock screen shows. Main thread.
class AudioDevice {
 public:
  AudioDevice() = delete;

  // The "microphone" of a "permission" event. Its events register in addAudioCommands
  // (CommandTable.h).
  static ns::Result<void> playPermission(const Json& line);

  // The profile's "microphone" (a file), "audioOutput" (a file), "permissions": {"microphone"}
  // and "permissionAnswers": {"microphone"}; fails with the reason for a value it cannot use.
  static ns::Result<void> applyProfile(const Json& profile);
};

}  // namespace omvi::bridge
