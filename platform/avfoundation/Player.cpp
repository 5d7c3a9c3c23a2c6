#include "platform/avfoundation/Player.h"

#include <algorithm>

#include "platform/avfoundation/AudioOutput.h"
#include "platform/avfoundation/PlayerItem.h"

namespace av {

Player::Player() = default;
Player::~Player() = default;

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
  std::lock_guard lock(mutex_);
  return item_;
}

void Player::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
  AudioOutput::shared()->renderUntilNow();
  if (item) item->load();
  std::shared_ptr<PlayerItem> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(item_);
    item_ = std::move(item);
  }
  AudioOutput::shared()->playersChanged();
}

void Player::play() { setRate(1); }

void Player::pause() { setRate(0); }

float Player::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

void Player::setRate(float rate) {
  AudioOutput::shared()->renderUntilNow();
  {
    std::lock_guard lock(mutex_);
    rate_ = rate;
  }
  AudioOutput::shared()->playersChanged();
}

float Player::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void Player::setVolume(float volume) {
  AudioOutput::shared()->renderUntilNow();
  std::lock_guard lock(mutex_);
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

bool Player::automaticallyWaitsToMinimizeStalling() const {
  std::lock_guard lock(mutex_);
  return waitsToMinimizeStalling_;
}

void Player::setAutomaticallyWaitsToMinimizeStalling(bool waits) {
  std::lock_guard lock(mutex_);
  waitsToMinimizeStalling_ = waits;
}

Time Player::currentTime() const {
  auto item = currentItem();
  return item ? item->currentTime() : Time::make(0, 600);
}

void Player::seekToTime(Time time, std::function<void(bool finished)> completion) {
  AudioOutput::shared()->renderUntilNow();
  auto item = currentItem();
  if (!item) {
    if (completion) completion(false);
    return;
  }
  item->seekToTime(time, std::move(completion));
}

void Player::seekToTime(Time time, Time toleranceBefore, Time toleranceAfter,
                        std::function<void(bool finished)> completion) {
  (void)toleranceBefore;
  (void)toleranceAfter;
  seekToTime(time, std::move(completion));
}

void Player::renderInto(float* mix, std::size_t frames) {
  std::lock_guard lock(mutex_);
  if (!item_ || rate_ <= 0 || frames == 0) return;
  buffer_.assign(frames * AudioOutput::kChannels, 0.0f);
  bool ended = false;
  const std::size_t got = item_->render(buffer_.data(), frames, rate_, ended);
  for (std::size_t i = 0; i < got * AudioOutput::kChannels; ++i) mix[i] += buffer_[i] * volume_;
  // The device's player pauses at the end of its item.
  if (ended) rate_ = 0;
}

}  // namespace av
