#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"

// What the page script and the device profile say about the simulated device's audio: what the
// microphone hears, where the speaker's sound goes, microphone permission, interruptions, route
// changes, presses on the lock screen's controls, and what the lock screen shows. Main thread.
class SLXAudioDevice {
 public:
  SLXAudioDevice() = delete;

  // Whether `name` is one of the audio events (SLXPageCommand.h).
  static bool handlesEvent(const std::string& name);
  // Plays the event; `printed` receives a line to print when the event answers something.
  static bool playEvent(const std::string& name, const Json& line, std::optional<Json>& printed,
                        std::string& error);

  // The profile's "microphone" (a file), "audioOutput" (a file), "permissions": {"microphone"}
  // and "permissionAnswers": {"microphone"}; false with the reason for a value it cannot use.
  static bool applyProfile(const Json& profile, std::string& error);
};
