#include "platform/avfoundation/Player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "platform/avfoundation/AudioOutput.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/Timer.h"

namespace av {

// The state of one periodic time observer, shared by the player's list and the ticks queued for
// it; generation and removed are read and written only under the owning player's mutex_.
class PlayerTimeObserver {
 public:
  // Seconds of item time between ticks, always finite and above zero.
  double interval = 0;
  std::shared_ptr<dispatch::Queue> queue;
  std::function<void(Time)> block;
  // A planned tick runs only while nothing planned again since.
  std::uint64_t generation = 0;
  // Set once by removeTimeObserver; a queued tick that sees it does nothing and plans nothing
  // more.
  bool removed = false;
};

Player::Player() = default;
Player::~Player() = default;

// The new player is handed to the shared AudioOutput before it is returned, so the speaker can
// render it.
std::shared_ptr<Player> Player::create() {
  auto player = std::make_shared<Player>();
  AudioOutput::shared()->addPlayer(player);
  return player;
}

std::shared_ptr<Player> Player::playerWithPlayerItem(std::shared_ptr<PlayerItem> item) {
  auto player = create();
  player->replaceCurrentItemWithPlayerItem(std::move(item));
  return player;
}

std::shared_ptr<PlayerItem> Player::currentItem() const {
  base::MutexLock lock(mutex_);
  return item_;
}

// load runs before the same-item check, which does no harm because an item loads only once.
// Replacing an item with itself returns without notifications; otherwise the old item is silenced
// with rate 0 and the new one starts at the player's current rate.
void Player::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
  AudioOutput::shared()->renderUntilNow();
  if (item) item->load();
  std::shared_ptr<PlayerItem> old;
  float rate = 0;
  {
    base::MutexLock lock(mutex_);
    if (item_ == item) return;
    old = std::move(item_);
    item_ = item;
    rate = rate_;
  }
  if (old) old->setPlaybackRate(0);
  if (item) item->setPlaybackRate(rate);
  AudioOutput::shared()->playersChanged();
  notify(kPlayerCurrentItemKey);
  timeJumped();
}

void Player::play() { setRate(1); }

void Player::pause() { setRate(0); }

float Player::rate() const {
  base::MutexLock lock(mutex_);
  return rate_;
}

// Setting the rate the player already has returns early, so observers and time observers hear only
// of real changes. Zero or a negative rate pauses both the player and its item.
void Player::setRate(float rate) {
  AudioOutput::shared()->renderUntilNow();
  std::shared_ptr<PlayerItem> item;
  {
    base::MutexLock lock(mutex_);
    if (rate_ == rate) return;
    rate_ = rate;
    item = item_;
  }
  if (item) item->setPlaybackRate(rate);
  AudioOutput::shared()->playersChanged();
  notify(kPlayerRateKey);
  timeJumped();
}

float Player::volume() const {
  base::MutexLock lock(mutex_);
  return volume_;
}

// The volume is clamped, so 1.5 becomes 1 and -0.2 becomes 0; no observer hears of the change.
void Player::setVolume(float volume) {
  AudioOutput::shared()->renderUntilNow();
  base::MutexLock lock(mutex_);
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

bool Player::automaticallyWaitsToMinimizeStalling() const {
  base::MutexLock lock(mutex_);
  return waitsToMinimizeStalling_;
}

void Player::setAutomaticallyWaitsToMinimizeStalling(bool waits) {
  base::MutexLock lock(mutex_);
  waitsToMinimizeStalling_ = waits;
}

Time Player::currentTime() const {
  auto item = currentItem();
  // Without an item the time is zero at scale 600, matching the item's own 1/600 s positions.
  return item ? item->currentTime() : Time::make(0, 600);
}

// Without an item the completion runs at once on the calling thread with false. Otherwise it runs
// after the item's seek, preceded by timeJumped so periodic observers report the new position; the
// weak pointer lets a player released meanwhile skip that step.
void Player::seekToTime(Time time, ns::OnceFunction<void(bool finished)> completion) {
  AudioOutput::shared()->renderUntilNow();
  auto item = currentItem();
  if (!item) {
    if (completion) std::move(completion)(false);
    return;
  }
  std::weak_ptr<Player> weak = weak_from_this();
  item->seekToTime(time, [weak, completion = std::move(completion)](bool finished) mutable {
    if (auto self = weak.lock()) self->timeJumped();
    if (completion) std::move(completion)(finished);
  });
}

void Player::seekToTime(Time time, Time toleranceBefore, Time toleranceAfter,
                        ns::OnceFunction<void(bool finished)> completion) {
  (void)toleranceBefore;
  (void)toleranceAfter;
  seekToTime(time, std::move(completion));
}

// Runs on the speaker's thread with mutex_ held throughout, including the item's render. The
// scratch buffer is zeroed to frames × kChannels floats and only the frames the item produced are
// added, scaled by volume, so a short final block leaves the rest of mix as it was.
void Player::renderInto(float* mix, std::size_t frames) {
  base::MutexLock lock(mutex_);
  if (!item_ || rate_ <= 0 || frames == 0) return;
  buffer_.assign(frames * AudioOutput::kChannels, 0.0f);
  bool ended = false;
  const std::size_t got = item_->render(buffer_.data(), frames, rate_, ended);
  for (std::size_t i = 0; i < got * AudioOutput::kChannels; ++i) mix[i] += buffer_[i] * volume_;
  // The device's player pauses at the end of its item.
  if (ended) {
    // The rate is cleared here directly under the lock already held, rather than through setRate,
    // which takes mutex_ itself; the rate notification and the restart of time observers are
    // posted to the main queue instead.
    rate_ = 0;
    item_->setPlaybackRate(0);
    std::weak_ptr<Player> weak = weak_from_this();
    dispatch::MainQueue::shared()->async([weak] {
      if (auto self = weak.lock()) {
        self->notify(kPlayerRateKey);
        self->timeJumped();
      }
    });
  }
}

// With the initial option the observer is called at once, after it is recorded and outside the
// lock.
void Player::addObserver(const std::shared_ptr<PlayerObserver>& observer,
                         const std::string& keyPath, unsigned options) {
  if (!observer) return;
  {
    base::MutexLock lock(mutex_);
    watches_.push_back({observer, keyPath});
  }
  if (options & kKeyValueObservingOptionInitial)
    observer->observeValueForKeyPath(keyPath, shared_from_this());
}

void Player::removeObserver(const PlayerObserver* observer, const std::string& keyPath) {
  base::MutexLock lock(mutex_);
  // Entries whose observer is already gone are pruned as well, for this key path only.
  std::erase_if(watches_, [&](const Watch& w) {
    auto locked = w.observer.lock();
    return w.keyPath == keyPath && (!locked || locked.get() == observer);
  });
}

// A call from another thread is posted to the main queue and runs again there. Observers are
// collected under the lock and called after it is released, so an observer can read or change the
// player from its callback.
void Player::notify(const std::string& keyPath) {
  if (!dispatch::isMainThread()) {
    std::weak_ptr<Player> weak = weak_from_this();
    dispatch::MainQueue::shared()->async([weak, keyPath] {
      if (auto self = weak.lock()) self->notify(keyPath);
    });
    return;
  }
  std::vector<std::shared_ptr<PlayerObserver>> observers;
  {
    base::MutexLock lock(mutex_);
    for (const auto& watch : watches_) {
      if (watch.keyPath != keyPath) continue;
      if (auto observer = watch.observer.lock()) observers.push_back(std::move(observer));
    }
  }
  auto self = shared_from_this();
  for (const auto& observer : observers) observer->observeValueForKeyPath(keyPath, self);
}

PlayerTimeObserverToken Player::addPeriodicTimeObserverForInterval(
    Time interval, std::shared_ptr<dispatch::Queue> queue, std::function<void(Time)> block) {
  const double seconds = interval.seconds();
  // An interval of zero, a negative one or an infinite one throws before anything is recorded.
  if (!interval.isNumeric() || !std::isfinite(seconds) || seconds <= 0) {
    throw std::invalid_argument(
        "AVPlayer addPeriodicTimeObserverForInterval: invalid time interval");
  }
  auto observer = std::make_shared<PlayerTimeObserver>();
  observer->interval = seconds;
  // A null queue means the main queue.
  observer->queue = queue ? std::move(queue) : dispatch::MainQueue::shared();
  observer->block = std::move(block);
  {
    base::MutexLock lock(mutex_);
    timeObservers_.push_back(observer);
  }
  schedule(observer);
  return observer;
}

// Marking the token removed and raising its generation makes every tick already queued for it
// return without calling its block or planning another.
void Player::removeTimeObserver(const PlayerTimeObserverToken& token) {
  if (!token) return;
  base::MutexLock lock(mutex_);
  token->removed = true;
  ++token->generation;
  std::erase(timeObservers_, token);
}

// Raising each observer's generation cancels whatever tick schedule had planned; the queued call
// then reports the current time once, even while paused, and plans the next regular tick. A newer
// jump before it runs raises the generation again, so only the latest call reports.
void Player::timeJumped() {
  std::vector<PlayerTimeObserverToken> observers;
  {
    base::MutexLock lock(mutex_);
    observers = timeObservers_;
  }
  std::weak_ptr<Player> weak = weak_from_this();
  for (const auto& observer : observers) {
    std::uint64_t generation;
    {
      base::MutexLock lock(mutex_);
      generation = ++observer->generation;
    }
    std::weak_ptr<PlayerTimeObserver> weakObserver = observer;
    observer->queue->async([weak, weakObserver, generation] {
      auto self = weak.lock();
      auto observer = weakObserver.lock();
      if (!self || !observer) return;
      {
        base::MutexLock lock(self->mutex_);
        if (observer->removed || observer->generation != generation) return;
      }
      AudioOutput::shared()->renderUntilNow();
      observer->block(self->currentTime());
      self->schedule(observer);
    });
  }
}

// The generation is raised before the early returns, so a stale planned tick is cancelled even
// when nothing new is planned; with no item, a pause or an item not yet ready, the chain stops
// until the next timeJumped.
void Player::schedule(const PlayerTimeObserverToken& observer) {
  std::shared_ptr<PlayerItem> item;
  float rate;
  std::uint64_t generation;
  {
    base::MutexLock lock(mutex_);
    if (observer->removed) return;
    generation = ++observer->generation;
    item = item_;
    rate = rate_;
  }
  if (!item || rate <= 0 || item->status() != PlayerItemStatus::ReadyToPlay) return;
  AudioOutput::shared()->renderUntilNow();
  const double now = item->currentTime().seconds();
  // Positions are kept to 1/600 s: a tick that just ran is not planned again.
  const double slack = std::min(0.002, observer->interval / 4);
  // Example: interval 0.5, now 0.999 and slack 0.002 give floor(1.001 / 0.5) = 2, so next is 1.5
  // rather than the 1.0 that just ticked. At rate 2 the wait is (1.5 - 0.999) / 2, about 0.25 s of
  // real time.
  const double next = (std::floor((now + slack) / observer->interval) + 1) * observer->interval;
  const double wait = (next - now) / rate;
  std::weak_ptr<Player> weak = weak_from_this();
  std::weak_ptr<PlayerTimeObserver> weakObserver = observer;
  dispatch::afterPeriodic(
      observer->queue,
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(wait)),
      [weak, weakObserver, generation] {
        auto self = weak.lock();
        auto observer = weakObserver.lock();
        if (!self || !observer) return;
        {
          base::MutexLock lock(self->mutex_);
          if (observer->removed || observer->generation != generation) return;
        }
        AudioOutput::shared()->renderUntilNow();
        // A tick that fires while paused calls no block but still asks schedule, which then plans
        // nothing.
        if (self->rate() > 0) observer->block(self->currentTime());
        self->schedule(observer);
      });
}

}  // namespace av
