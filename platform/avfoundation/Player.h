#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/avfoundation/Time.h"

namespace av {

class PlayerItem;

// Plays one item at a time (the device's AVPlayer) through the speaker (AudioOutput) on the
// shared clock: at its rate (positive rates play at that speed, the pitch kept; zero or less is
// paused) and volume. At the end of its item it pauses, as the device's player does, and the
// item posts its end notification. Thread-safe; the speaker renders it on its own thread.
class Player : public std::enable_shared_from_this<Player> {
 public:
  static std::shared_ptr<Player> create();
  static std::shared_ptr<Player> playerWithPlayerItem(std::shared_ptr<PlayerItem> item);
  ~Player();

  std::shared_ptr<PlayerItem> currentItem() const;
  // The new item starts loading.
  void replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item);

  // Rate 1, and rate 0.
  void play();
  void pause();
  float rate() const;
  void setRate(float rate);
  // 0 to 1.
  float volume() const;
  void setVolume(float volume);
  bool automaticallyWaitsToMinimizeStalling() const;
  void setAutomaticallyWaitsToMinimizeStalling(bool waits);

  // The current item's position; zero without one.
  Time currentTime() const;
  void seekToTime(Time time, std::function<void(bool finished)> completion = nullptr);
  // Seeks are exact, which every tolerance allows.
  void seekToTime(Time time, Time toleranceBefore, Time toleranceAfter,
                  std::function<void(bool finished)> completion = nullptr);

  // Internal to AudioOutput: adds what the player sounds like for the next `frames` frames of
  // 48 kHz stereo to `mix`.
  void renderInto(float* mix, std::size_t frames);

  Player();

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<PlayerItem> item_;
  float rate_ = 0;
  float volume_ = 1;
  bool waitsToMinimizeStalling_ = true;
  std::vector<float> buffer_;
};

}  // namespace av
