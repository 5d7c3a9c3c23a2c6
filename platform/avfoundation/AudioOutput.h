#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"

namespace dispatch {
class SerialQueue;
class Timer;
}  // namespace dispatch

namespace av {

class AudioFileWriter;
class Player;

// The device's speaker, simulated: it mixes every playing player at its volume and rate on the
// shared clock and, when given a file, writes what would be heard into a 48 kHz stereo 16-bit
// WAV: silence between sounds, a header valid after every step. It renders in steps of 20 ms
// while something plays, and brings the file up to the present whenever a player changes.
// Thread-safe.
class AudioOutput : public std::enable_shared_from_this<AudioOutput> {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  static constexpr double kStepSeconds = 0.02;

  static std::shared_ptr<AudioOutput> shared();

  // Writes what is heard from now on into a WAV at `path` (the file written before is finished);
  // an empty path writes nothing. False, with the error, when the file cannot be made.
  bool setFile(const std::filesystem::path& path, ns::Error* error = nullptr);
  std::filesystem::path file() const;
  // Brings the file up to the present and finishes it.
  void close();

  // Players register themselves when made; held weakly.
  void addPlayer(const std::shared_ptr<Player>& player);
  // Renders every player up to the present with what they were doing until now; a player
  // calls it before it changes.
  void renderUntilNow();
  // A player changed: the speaker runs while any plays.
  void playersChanged();

  AudioOutput();
  ~AudioOutput();

 private:
  void renderLocked(std::int64_t frames, bool& anyPlaying) REQUIRES(mutex_);
  std::int64_t dueLocked() const REQUIRES(mutex_);

  mutable base::Mutex mutex_;
  base::Clock::Duration origin_ GUARDED_BY(mutex_);
  std::int64_t frames_ GUARDED_BY(mutex_) = 0;
  std::filesystem::path path_ GUARDED_BY(mutex_);
  std::unique_ptr<AudioFileWriter> writer_ GUARDED_BY(mutex_);
  std::vector<std::weak_ptr<Player>> players_ GUARDED_BY(mutex_);
  std::shared_ptr<dispatch::SerialQueue> queue_;
  std::unique_ptr<dispatch::Timer> timer_ GUARDED_BY(mutex_);
  std::vector<float> mix_ GUARDED_BY(mutex_);
  std::vector<std::int16_t> samples_ GUARDED_BY(mutex_);
};

}  // namespace av
