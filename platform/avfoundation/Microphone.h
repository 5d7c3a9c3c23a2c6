#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/avfoundation/PCMFormat.h"
#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"

namespace av {

class MicrophoneInput;

// The device's microphone, simulated: it hears an audio file (any rate, channel count or sample
// format the FFmpeg libraries decode), a tone, or silence (the default), live on the shared
// clock. A file or tone starts when it is chosen while someone listens, else when listening next
// begins; after the end of a file the microphone hears silence. Without record permission
// (AudioSession) everything is heard as silence, as on the device. Consumers open an input each
// (MicrophoneInput) and pull PCM in the format they want; several may listen at once and hear the
// same sound. Thread-safe.
class Microphone : public std::enable_shared_from_this<Microphone> {
 public:
  static std::shared_ptr<Microphone> shared();

  // What the microphone hears from now on. A file that cannot be decoded is heard as silence.
  void useFile(const std::filesystem::path& path);
  // Why the microphone could not hear the file at `path` (missing, not a file, unreadable, not
  // audio it decodes); nothing when it can.
  static std::optional<std::string> whyUnheard(const std::filesystem::path& path);
  // A sine wave; `amplitude` is a fraction of full scale (clamped to [0, 1]).
  void useTone(double hertz, double amplitude = 0.5);
  void useSilence();

  // Starts listening: the input hears from this moment on.
  std::shared_ptr<MicrophoneInput> openInput(const PCMFormat& format);

  // What is heard: a description for diagnostics ("silence", "tone 440 Hz", "file PATH").
  std::string describe() const;

  Microphone();

  // Internal to MicrophoneInput.
  struct Sound {
    enum class Kind { Silence, Tone, File } kind = Kind::Silence;
    std::filesystem::path file;
    double hertz = 0;
    double amplitude = 0;
    // Bumped by every change of what is heard.
    std::uint64_t generation = 0;
    // When the sound started, on the clock.
    base::Clock::Duration origin{};
  };
  Sound sound() const;
  void inputClosed();

 private:
  void choose(Sound sound);

  mutable base::Mutex mutex_;
  Sound sound_ GUARDED_BY(mutex_);
  // The sound waits for a listener to start.
  bool originPending_ GUARDED_BY(mutex_) = false;
  int listeners_ GUARDED_BY(mutex_) = 0;
};

}  // namespace av
