#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <string>

#include "platform/avfoundation/Time.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/OnceFunction.h"

namespace dispatch {
class Queue;
}

namespace av {

class Player;
class PlayerItem;

// Key paths a player's observers can watch.
inline constexpr const char* kPlayerCurrentItemKey = "currentItem";
inline constexpr const char* kPlayerRateKey = "rate";

// Hears that a watched key path of a player changed, the player already holding the new value:
// at once when the change is made on the main thread, else on the main queue.
class PlayerObserver {
 public:
  virtual ~PlayerObserver() = default;
  virtual void observeValueForKeyPath(const std::string& keyPath,
                                      const std::shared_ptr<Player>& object) = 0;
};

// The token of a periodic time observer.
class PlayerTimeObserver;
using PlayerTimeObserverToken = std::shared_ptr<PlayerTimeObserver>;

// Plays one item at a time (the device's AVPlayer) through the speaker (AudioOutput) on the
// shared clock: at its rate (positive rates play at that speed, the pitch kept; zero or less is
// paused) and volume. At the end of its item it pauses, as the device's player does, and the
// item posts its end notification. Thread-safe; the speaker renders it on its own thread.
// Observers and periodic time observers are added and removed on the main thread.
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
  void seekToTime(Time time, ns::OnceFunction<void(bool finished)> completion = nullptr);
  // Seeks are exact, which every tolerance allows.
  void seekToTime(Time time, Time toleranceBefore, Time toleranceAfter,
                  ns::OnceFunction<void(bool finished)> completion = nullptr);

  // The observer is held weakly; options as for items (kKeyValueObservingOption…).
  void addObserver(const std::shared_ptr<PlayerObserver>& observer, const std::string& keyPath,
                   unsigned options = 1);
  void removeObserver(const PlayerObserver* observer, const std::string& keyPath);

  // Calls `block` on `queue` with the current time whenever playback passes a multiple of
  // `interval` (item time), and once after every seek, rate change and change of item. Throws
  // std::invalid_argument for an interval that is not numeric and positive, as the device does.
  PlayerTimeObserverToken addPeriodicTimeObserverForInterval(Time interval,
                                                             std::shared_ptr<dispatch::Queue> queue,
                                                             std::function<void(Time)> block);
  void removeTimeObserver(const PlayerTimeObserverToken& token);

  // Internal to AudioOutput: adds what the player sounds like for the next `frames` frames of
  // 48 kHz stereo to `mix`.
  void renderInto(float* mix, std::size_t frames);

  Player();

 private:
  struct Watch {
    std::weak_ptr<PlayerObserver> observer;
    std::string keyPath;
  };
  void notify(const std::string& keyPath);
  // Time observers hear of a jump and their next tick is planned again.
  void timeJumped();
  void schedule(const PlayerTimeObserverToken& observer);

  mutable base::Mutex mutex_;
  std::vector<Watch> watches_ GUARDED_BY(mutex_);
  std::vector<PlayerTimeObserverToken> timeObservers_ GUARDED_BY(mutex_);
  std::shared_ptr<PlayerItem> item_ GUARDED_BY(mutex_);
  float rate_ GUARDED_BY(mutex_) = 0;
  float volume_ GUARDED_BY(mutex_) = 1;
  bool waitsToMinimizeStalling_ GUARDED_BY(mutex_) = true;
  std::vector<float> buffer_ GUARDED_BY(mutex_);
};

}  // namespace av
