/*
 * Builds the composition the player plays and drives an av::Player through it.
 * createAVMutableComposition copies the asset's first video and audio tracks into a mutable
 * composition, and gives the original sound one audio-mix entry. setComposition works out the
 * display size and loads the "playable" key. prepareToPlayAsset then runs on the main queue: it
 * swaps in a new player item that carries a copy of audioMix_, and watches its status and its end
 * notification. Once the item is ready, a periodic time observer pushes the position to the
 * delegate's slider or callback. Scrubbing, muting and music changes edit the same composition_
 * and audioMix_, then reload the item or push it a fresh copy of the mix.
 */
#include "editor/video/MZVideoPlayer.h"

#include <cmath>
#include <cstdio>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioMix.h"
#include "platform/avfoundation/Composition.h"
#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Slider.h"

namespace {

// Timescale used when turning tick intervals and scrub positions from seconds into av::Time.
constexpr std::int32_t kNanoseconds = 1000000000;

// Null both when the delegate gave nullopt and when it answered with a view that is not a slider.
// Callers that test the optional itself still treat a non-slider answer as answered.
std::shared_ptr<ui::Slider> asSlider(const std::optional<std::shared_ptr<ui::View>>& answer) {
  return answer ? std::dynamic_pointer_cast<ui::Slider>(*answer) : nullptr;
}

}  // namespace

std::shared_ptr<MZVideoPlayer> MZVideoPlayer::create() { return std::make_shared<MZVideoPlayer>(); }

// The pitch algorithm is fixed here and reused for every mix entry and every player item the
// player builds.
MZVideoPlayer::MZVideoPlayer() : audioTimePitchAlgorithm_(av::kAudioTimePitchAlgorithmTimeDomain) {}

// The time observer belongs to player_, so it is removed before the player's own observers.
// Observers and the end notification are dropped before the final pause.
MZVideoPlayer::~MZVideoPlayer() {
  if (player_ && timeObserver_) player_->removeTimeObserver(timeObserver_);
  if (player_) {
    player_->removeObserver(this, av::kPlayerRateKey);
    player_->removeObserver(this, av::kPlayerCurrentItemKey);
  }
  if (playerItem_) playerItem_->removeObserver(this, av::kPlayerItemStatusKey);
  if (endToken_) ns::NotificationCenter::defaultCenter().removeObserver({endToken_});
  if (player_) player_->pause();
}

// Setting an equal URL returns early, so the current composition, music, mute state and rate are
// kept.
void MZVideoPlayer::setURL(const ns::Url& url) {
  if (url_ && *url_ == url) return;
  url_ = url;
  setAsset(av::Asset::assetWithURL(url));
}

std::shared_ptr<av::Asset> MZVideoPlayer::asset() const { return composition_; }

// The new composition has no music tracks and a fresh mix, so the mute flag, music list and rate
// are reset to match it. rate_ reaches the player only on the next play() or setRate().
void MZVideoPlayer::setAsset(const std::shared_ptr<av::Asset>& asset) {
  muteOriginalSound_ = false;
  audioMix_.reset();
  audioUrls_.clear();
  rate_ = 1.0f;
  setComposition(createAVMutableComposition(asset, &audioMix_, audioTimePitchAlgorithm_));
}

// A null asset gives an empty composition. Only the first video and first audio track are copied,
// each over the asset's whole duration starting at zero. *mix is written only when the asset has
// sound, so callers must clear it beforehand, as setAsset does.
std::shared_ptr<av::MutableComposition> MZVideoPlayer::createAVMutableComposition(
    const std::shared_ptr<av::Asset>& asset, std::shared_ptr<av::MutableAudioMix>* mix,
    const std::string& pitchAlgorithm) {
  auto composition = av::MutableComposition::composition();
  if (!asset) return composition;
  auto videos = asset->tracksWithMediaType(av::kMediaTypeVideo);
  auto audios = asset->tracksWithMediaType(av::kMediaTypeAudio);
  const av::TimeRange range = av::TimeRange::make(av::Time::zero(), asset->duration());
  if (!videos.empty()) {
    auto track =
        composition->addMutableTrackWithMediaType(av::kMediaTypeVideo, kMZVideoPlayerVideoTrackID);
    track->setPreferredTransform(videos.front()->preferredTransform());
    (void)track->insertTimeRange(range, videos.front(), av::Time::zero());
  }
  if (!audios.empty()) {
    auto track = composition->addMutableTrackWithMediaType(av::kMediaTypeAudio,
                                                           kMZVideoPlayerOriginalAudioTrackID);
    track->setPreferredTransform(audios.front()->preferredTransform());
    (void)track->insertTimeRange(range, audios.front(), av::Time::zero());
    // One entry for the original sound at full volume. setMuteOriginalSound later replaces it to
    // change its volume.
    auto made = std::make_shared<av::MutableAudioMix>();
    av::AudioMixInputParameters parameters(track->trackID());
    parameters.setAudioTimePitchAlgorithm(pitchAlgorithm);
    parameters.setVolume(1.0f, av::Time::zero());
    made->setInputParameters({parameters});
    if (mix) *mix = made;
  }
  return composition;
}

// Each call starts a new key load and, once it is done, a new player item. setAudioUrls relies on
// this to replay the same composition after changing its tracks.
void MZVideoPlayer::setComposition(std::shared_ptr<av::MutableComposition> made) {
  composition_ = std::move(made);
  auto videos = composition_->tracksWithMediaType(av::kMediaTypeVideo);
  if (!videos.empty()) {
    const cg::Size natural = videos.front()->naturalSize();
    const cg::AffineTransform t = videos.front()->preferredTransform();
    // The natural size is mapped through the track transform, so rotation swaps the sides. For
    // example, 1920x1080 with a=0, b=1, c=-1, d=0 gives width |-1080| = 1080 and height |1920| =
    // 1920.
    size_ = cg::Size{std::abs(t.a * natural.width + t.c * natural.height),
                     std::abs(t.b * natural.width + t.d * natural.height)};
  } else {
    size_ = cg::Size{0, 0};
    base::log(base::LogLevel::kError, "Error reading the transformed video track");
  }
  // shared_from_this needs the player to be owned by a shared_ptr, as create() does. The strong
  // `keep` holds the player alive until the load finishes.
  auto keep = std::static_pointer_cast<MZVideoPlayer>(shared_from_this());
  auto composition = composition_;
  const std::vector<std::string> keys = {av::kAssetKeyPlayable};
  composition->loadValuesAsynchronouslyForKeys(keys, [keep, composition, keys] {
    // The load callback hops to the main queue, so prepareToPlayAsset always runs there.
    dispatch::MainQueue::shared()->async(
        [keep, composition, keys] { keep->prepareToPlayAsset(composition, keys); });
  });
}

// Stops at the first key whose load failed and reports it. A loaded but unplayable asset is
// reported with a localized error in kMZVideoPlayerErrorDomain.
void MZVideoPlayer::prepareToPlayAsset(const std::shared_ptr<av::Asset>& asset,
                                       const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    ns::Error error;
    if (asset->statusOfValueForKey(key, &error) == av::KeyValueStatus::Failed) {
      assetFailedToPrepareForPlayback(error);
      return;
    }
  }
  if (!asset->isPlayable()) {
    auto bundle = ns::Bundle::mainBundle();
    const std::string description = bundle->localizedString("Item cannot be played", "");
    const std::string reason = bundle->localizedString(
        "The assets tracks were loaded, but could not be made playable.", "");
    assetFailedToPrepareForPlayback(ns::Error(
        kMZVideoPlayerErrorDomain, 0,
        Json{{ns::kLocalizedDescriptionKey, description}, {"NSLocalizedFailureReason", reason}}));
    return;
  }
  // Must run before playerItem_ is reassigned. Otherwise the old item's status observer and end
  // notification would stay registered.
  stopObservingItem();
  playerItem_ = av::PlayerItem::playerItemWithAsset(asset);
  // The item gets its own copy of the mix, so later changes to audioMix_ only take effect once
  // pushed to the item again.
  playerItem_->setAudioMix(audioMix_ ? std::make_shared<const av::MutableAudioMix>(*audioMix_)
                                     : nullptr);
  playerItem_->setAudioTimePitchAlgorithm(audioTimePitchAlgorithm_);
  auto self = std::static_pointer_cast<MZVideoPlayer>(shared_from_this());
  // With the Initial option the status callback fires at once with the item's current status.
  playerItem_->addObserver(self, av::kPlayerItemStatusKey,
                           av::kKeyValueObservingOptionInitial | av::kKeyValueObservingOptionNew);
  // Weak capture: the notification block does not keep the player alive, and it does nothing once
  // the player is gone.
  std::weak_ptr<MZVideoPlayer> weak = self;
  endToken_ = ns::NotificationCenter::defaultCenter()
                  .addObserver(av::kPlayerItemDidPlayToEndTimeNotification, playerItem_,
                               [weak](const ns::Notification& note) {
                                 if (auto player = weak.lock()) {
                                   player->playerItemDidReachEnd(
                                       std::static_pointer_cast<av::PlayerItem>(note.object));
                                 }
                               })
                  .id;
  seekToZeroBeforePlay_ = false;
  // The av::Player is created once. Later compositions only swap its current item, so the player's
  // observers are added just once.
  if (!player_) {
    player_ = av::Player::playerWithPlayerItem(playerItem_);
    const unsigned options = av::kKeyValueObservingOptionInitial | av::kKeyValueObservingOptionNew;
    player_->addObserver(self, av::kPlayerCurrentItemKey, options);
    player_->addObserver(self, av::kPlayerRateKey, options);
  }
  // A player created just above already holds the item, so the swap is skipped in that case.
  if (player_->currentItem() != playerItem_) player_->replaceCurrentItemWithPlayerItem(playerItem_);
}

// An endToken_ of 0 means no end notification is registered.
void MZVideoPlayer::stopObservingItem() {
  if (!playerItem_) return;
  playerItem_->removeObserver(this, av::kPlayerItemStatusKey);
  if (endToken_) ns::NotificationCenter::defaultCenter().removeObserver({endToken_});
  endToken_ = 0;
}

// Stops the ticks and resets the scrubber before telling the delegate about the failure.
void MZVideoPlayer::assetFailedToPrepareForPlayback(const ns::Error& error) {
  removePlayerTimeObserver();
  syncScrubber();
  if (auto d = delegate()) d->MZVideoPlayerFailedToPrepare_error(*this, error);
}

void MZVideoPlayer::observeValueForKeyPath(const std::string& keyPath,
                                           const std::shared_ptr<av::PlayerItem>& object) {
  // Ignores other keys and any earlier item whose status changes after it was replaced.
  if (keyPath != av::kPlayerItemStatusKey || object != playerItem_) return;
  switch (object->status()) {
    case av::PlayerItemStatus::Failed:
      assetFailedToPrepareForPlayback(object->error().value_or(ns::Error()));
      break;
    case av::PlayerItemStatus::ReadyToPlay: {
      // Ticks start before the delegate hears of readiness. An invalid duration is reported as 0
      // seconds.
      initScrubberTimer();
      const av::Time duration = playerItemDuration();
      totalDuration_ = duration.isValid() ? duration.seconds() : 0;
      if (auto d = delegate()) d->MZVideoPlayerReadyToPlay_duration(*this, totalDuration_);
      break;
    }
    case av::PlayerItemStatus::Unknown:
      removePlayerTimeObserver();
      syncScrubber();
      break;
  }
}

void MZVideoPlayer::observeValueForKeyPath(const std::string& keyPath,
                                           const std::shared_ptr<av::Player>& object) {
  if (keyPath == av::kPlayerCurrentItemKey) {
    // Only a non-null current item is forwarded, so the delegate can attach the player to its
    // layer.
    if (object->currentItem()) {
      if (auto d = delegate()) d->MZVideoPlayerLayerDisplay_avplayer(*this, object);
    }
  }
  // The rate needs nothing.
}

// Invalid until the current item is ready to play.
av::Time MZVideoPlayer::playerItemDuration() const {
  if (playerItem_ && playerItem_->status() == av::PlayerItemStatus::ReadyToPlay) {
    return playerItem_->duration();
  }
  return av::Time::invalid();
}

double MZVideoPlayer::tickInterval() {
  const double seconds = playerItemDuration().seconds();
  if (!std::isfinite(seconds)) return 0.1;
  double width = ui::Screen::mainScreen()->bounds().size.width;
  auto d = delegate();
  if (d) {
    auto answer = d->MZVideoPlayerSyncScrub(*this);
    if (answer) {
      if (auto slider = asSlider(answer)) width = slider->frame().size.width;
    } else if (auto progress = d->MZVideoPlayerSyncScrubProgressWidth(*this)) {
      width = *progress;
    }
  }
  // A width of zero or less, or an empty item, would make the interval unusable.
  const double interval = width > 0 ? 0.5 * seconds / width : 0.0;
  return std::isfinite(interval) && interval > 0 ? interval : 0.1;
}

void MZVideoPlayer::initScrubberTimer() {
  // Any running observer is removed first, so only one periodic observer exists at a time.
  removePlayerTimeObserver();
  if (!playerItemDuration().isValid() || !player_) return;
  const double interval = tickInterval();
  std::weak_ptr<MZVideoPlayer> weak = std::static_pointer_cast<MZVideoPlayer>(shared_from_this());
  timeObserver_ =
      player_->addPeriodicTimeObserverForInterval(av::Time::makeWithSeconds(interval, kNanoseconds),
                                                  dispatch::MainQueue::shared(), [weak](av::Time) {
                                                    if (auto self = weak.lock())
                                                      self->syncScrubber();
                                                  });
}

// With an invalid duration, a slider is set to 0, or a ready item reports position 0 to the
// callback.
void MZVideoPlayer::syncScrubber() {
  const av::Time duration = playerItemDuration();
  auto d = delegate();
  const bool ready = playerItem_ && playerItem_->status() == av::PlayerItemStatus::ReadyToPlay;
  if (!duration.isValid()) {
    if (!d) return;
    auto answer = d->MZVideoPlayerSyncScrub(*this);
    if (auto slider = asSlider(answer)) {
      slider->setValue(0);
    } else if (ready) {
      d->MZVideoPlayerSyncScrub_duration(*this, 0);
    }
    return;
  }
  const double total = duration.seconds();
  if (!std::isfinite(total)) return;
  // With a slider range of 0 to 1 and 15 s played of 60 s, the slider value becomes 0.25. A slider
  // is left alone when the total is 0.
  duration_ = player_ ? player_->currentTime().seconds() : 0;
  if (!d) return;
  auto answer = d->MZVideoPlayerSyncScrub(*this);
  // A delegate that answers with a non-slider view gets neither a slider update nor the callback.
  if (answer) {
    if (auto slider = asSlider(answer); slider && total > 0) {
      const double low = slider->minimumValue(), high = slider->maximumValue();
      slider->setValue(low + (high - low) * duration_ / total);
    }
  } else if (ready) {
    d->MZVideoPlayerSyncScrub_duration(*this, duration_);
  }
}

void MZVideoPlayer::removePlayerTimeObserver() {
  if (!timeObserver_) return;
  if (player_) player_->removeTimeObserver(timeObserver_);
  timeObserver_.reset();
}

void MZVideoPlayer::playerItemDidReachEnd(const std::shared_ptr<av::PlayerItem>&) {
  // Playback that reached the end restarts from zero on the next play().
  seekToZeroBeforePlay_ = true;
  if (auto d = delegate()) d->MZVideoPlayerPlayDidReachEnd(*this);
}

void MZVideoPlayer::play() {
  if (!player_) return;
  if (seekToZeroBeforePlay_) {
    seekToZeroBeforePlay_ = false;
    player_->seekToTime(av::Time::zero(), av::Time::zero(), av::Time::zero());
  }
  // The rate is set again after play(), so rate_ is applied each time playback starts.
  player_->play();
  player_->setRate(rate_);
}

void MZVideoPlayer::pause() {
  if (player_) player_->pause();
}

// Mutes the whole player, music included. setMuteOriginalSound silences only the original track.
void MZVideoPlayer::mute(bool muted) {
  if (player_) player_->setVolume(muted ? 0.0f : 1.0f);
}

void MZVideoPlayer::resetDisplay() {
  seekToZeroBeforePlay_ = false;
  if (player_) player_->seekToTime(av::Time::zero(), av::Time::zero(), av::Time::zero());
}

// The seek uses the asset duration's timescale, or 600 when that duration is not numeric. Zero
// tolerances ask for an exact seek.
void MZVideoPlayer::seekToTime(double seconds) {
  if (!player_) return;
  std::int32_t timescale = 600;
  if (auto item = player_->currentItem(); item && item->asset()) {
    const av::Time d = item->asset()->duration();
    if (d.isNumeric() && d.timescale > 0) timescale = d.timescale;
  }
  player_->seekToTime(av::Time::makeWithSeconds(seconds, timescale), av::Time::zero(),
                      av::Time::zero());
}

void MZVideoPlayer::setRate(float rate) {
  // Rates outside 0.5–2 and repeats of the current rate are ignored.
  if (rate < 0.5f || rate > 2.0f || rate == rate_) return;
  rate_ = rate;
  if (player_) player_->setRate(rate);
}

bool MZVideoPlayer::isPlaying() const {
  // A paused video whose scrub started during playback still counts as playing.
  if (restoreAfterScrubbingRate_ != 0) return true;
  return player_ && player_->rate() != 0;
}

void MZVideoPlayer::beginScrubbing() {
  // A paused video stores 0 here, so endScrubbing will not start it. The ticks are removed so they
  // do not move the slider during the drag.
  restoreAfterScrubbingRate_ = player_ ? player_->rate() : 0;
  if (player_) player_->setRate(0);
  removePlayerTimeObserver();
}

void MZVideoPlayer::scrub(const std::shared_ptr<ui::View>& sender) {
  auto slider = std::dynamic_pointer_cast<ui::Slider>(sender);
  // Slider moves that arrive while a seek is still running are dropped, not queued.
  if (!slider || isSeeking_ || !player_) return;
  const av::Time duration = playerItemDuration();
  if (!duration.isValid()) return;
  const double total = duration.seconds();
  if (!std::isfinite(total)) return;
  const double low = slider->minimumValue(), high = slider->maximumValue();
  if (high == low) return;
  // Maps the slider onto the item's length. For example, value 0.5 on a 0–1 slider of a 60 s item
  // seeks to 30 s.
  const double position = total * (slider->value() - low) / (high - low);
  char line[64];
  std::snprintf(line, sizeof line, "%f", position);
  base::log(base::LogLevel::kInfo, line);
  isSeeking_ = true;
  std::weak_ptr<MZVideoPlayer> weak = std::static_pointer_cast<MZVideoPlayer>(shared_from_this());
  player_->seekToTime(av::Time::makeWithSeconds(position, kNanoseconds), [weak](bool) {
    dispatch::MainQueue::shared()->async([weak] {
      // The seek flag is cleared on the main queue whatever the seek's finished flag says.
      if (auto self = weak.lock()) self->isSeeking_ = false;
    });
  });
}

void MZVideoPlayer::endScrubbing() {
  // Restarts the ticks that beginScrubbing removed, only when the item's duration is valid and
  // finite.
  if (!timeObserver_) {
    const av::Time duration = playerItemDuration();
    if (!duration.isValid()) return;
    if (std::isfinite(duration.seconds()) && player_) {
      const double interval = tickInterval();
      std::weak_ptr<MZVideoPlayer> weak =
          std::static_pointer_cast<MZVideoPlayer>(shared_from_this());
      timeObserver_ = player_->addPeriodicTimeObserverForInterval(
          av::Time::makeWithSeconds(interval, kNanoseconds), dispatch::MainQueue::shared(),
          [weak](av::Time) {
            if (auto self = weak.lock()) self->syncScrubber();
          });
    }
  }
  // Resumes at the rate stored before the drag and clears it, which ends isScrubbing().
  if (restoreAfterScrubbingRate_ != 0) {
    if (player_) player_->setRate(restoreAfterScrubbingRate_);
    restoreAfterScrubbingRate_ = 0;
  }
}

void MZVideoPlayer::setMuteOriginalSound(bool mute) {
  if (mute == muteOriginalSound_) return;
  muteOriginalSound_ = mute;
  // An asset without sound has no mix, so only the flag is stored.
  if (!audioMix_) return;
  auto parameters = audioMix_->inputParameters();
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    if (it->trackID() == kMZVideoPlayerOriginalAudioTrackID) {
      parameters.erase(it);
      break;
    }
  }
  // The original entry is rebuilt at the front with volume 0 or 1. When the composition has no
  // track 200, the entry is only removed.
  if (composition_ && composition_->trackWithTrackID(kMZVideoPlayerOriginalAudioTrackID)) {
    av::AudioMixInputParameters original(kMZVideoPlayerOriginalAudioTrackID);
    original.setAudioTimePitchAlgorithm(audioTimePitchAlgorithm_);
    original.setVolume(mute ? 0.0f : 1.0f, av::Time::zero());
    parameters.insert(parameters.begin(), original);
  }
  audioMix_->setInputParameters(std::move(parameters));
  // The item holds its own copy of the mix, so a fresh copy is pushed for the change to be heard.
  if (playerItem_)
    playerItem_->setAudioMix(std::make_shared<const av::MutableAudioMix>(*audioMix_));
}

void MZVideoPlayer::setAudioUrls(std::vector<ns::Url> urls) {
  audioUrls_ = std::move(urls);
  // Every audio track except the original is removed, and only the original's mix entry is kept.
  // Music from an earlier call is replaced, not added to.
  if (!composition_) return;
  bool removed = false;
  for (const auto& track : composition_->tracksWithMediaType(av::kMediaTypeAudio)) {
    if (track->trackID() != kMZVideoPlayerOriginalAudioTrackID) {
      composition_->removeTrack(track);
      removed = true;
    }
  }
  std::vector<av::AudioMixInputParameters> parameters;
  if (audioMix_) {
    for (const auto& p : audioMix_->inputParameters()) {
      if (p.trackID() == kMZVideoPlayerOriginalAudioTrackID) parameters.push_back(p);
    }
  }
  const av::Time total = composition_->duration();
  for (const auto& url : audioUrls_) {
    auto music = av::Asset::assetWithURL(url);
    const av::Time length = music->duration();
    // Music of no length cannot be looped: skipped like music without sound.
    if (!length.isNumeric() || length.seconds() <= 0) continue;
    av::TimeRange range = av::TimeRange::make(av::Time::zero(), length);
    // Music longer than the composition is cut to the composition's length.
    if (av::compare(length, total) > 0) range = av::TimeRange::make(av::Time::zero(), total);
    auto sources = music->tracksWithMediaType(av::kMediaTypeAudio);
    if (sources.empty()) continue;
    int repeats = 0;
    if (av::compare(range.duration, total) < 0) {
      // Number of extra copies after the first. For example, 10 s of video and 4 s of music give
      // ceil(10/4) − 1 = 2. The track then holds 0–4 s, 4–8 s and a last 2 s piece at 8 s.
      repeats = static_cast<int>(std::ceil(total.seconds() / length.seconds())) - 1;
    }
    // Track ID 0 lets the composition pick the ID.
    auto track = composition_->addMutableTrackWithMediaType(av::kMediaTypeAudio, 0);
    if (!track) continue;
    track->setPreferredTransform(sources.front()->preferredTransform());
    (void)track->insertTimeRange(range, sources.front(), av::Time::zero());
    av::Time cursor = av::Time::zero();
    for (int i = 0; i < repeats; ++i) {
      cursor = cursor + range.duration;
      if (i == repeats - 1) {
        (void)track->insertTimeRange(av::TimeRange::make(av::Time::zero(), total - cursor),
                                     sources.front(), cursor);
      } else {
        (void)track->insertTimeRange(range, sources.front(), cursor);
      }
    }
    av::AudioMixInputParameters entry(track->trackID());
    entry.setAudioTimePitchAlgorithm(audioTimePitchAlgorithm_);
    // Music entries set only the pitch algorithm, with no volume.
    parameters.push_back(entry);
  }
  // The composition is reloaded when music was added, or when only removals took place, so the new
  // item picks up the changed tracks.
  if (!parameters.empty() && !audioUrls_.empty()) {
    // Without sound of its own the video has no mix, and the music plays at its own volume.
    if (audioMix_) audioMix_->setInputParameters(std::move(parameters));
    setComposition(composition_);
  } else if (removed) {
    setComposition(composition_);
  }
}
