#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"

namespace omvi::bridge {

// What the page script and the device profile say about the simulated device's audio: what the
// microphone hears, where the speaker's sound goes, microphone permission, interruptions, route
// changes, presses on the lock screen's controls, and what the lock screen shows. Main thread.
class AudioDevice {
 public:
  AudioDevice() = delete;

  // The "microphone" of a "permission" event. Its events register in addAudioCommands
  // (CommandTable.h).
  static bool playPermission(const Json& line, std::string& error);

  // The profile's "microphone" (a file), "audioOutput" (a file), "permissions": {"microphone"}
  // and "permissionAnswers": {"microphone"}; false with the reason for a value it cannot use.
  static bool applyProfile(const Json& profile, std::string& error);
};

}  // namespace omvi::bridge
