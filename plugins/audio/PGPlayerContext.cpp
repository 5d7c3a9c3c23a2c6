/*
 * Holds one page player's system player and ties it to the lock screen and the remote commands.
 * play and setPlaybackRate drive the player, and the page's rate is applied a short moment after
 * playback starts. addPlayerObservers and removePlayerObservers attach and detach the plug-in's
 * watch over the current item. setPlayingCenterInfoDelay_newInfo either refreshes the display
 * already shown or asks itemInfo for fresh fields, and applyNowPlaying writes them.
 * configRemoteCommandCenterWithPlayerContext registers the command targets once; each deferred
 * callback holds the context or plug-in weakly, so one that is gone is skipped.
 */
#include "plugins/audio/PGPlayerContext.h"

#include <chrono>

#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/mediaplayer/NowPlayingInfoCenter.h"
#include "platform/mediaplayer/RemoteCommandCenter.h"
#include "platform/uikit/Application.h"
#include "plugins/audio/PGAudio.h"
#include "plugins/audio/PGPlayerItemInfo.h"

namespace {

// The wait before the page's rate is applied after play(); the callback's rate check then tells
// whether playback still runs.
constexpr auto kRateDelay = std::chrono::milliseconds(100);
constexpr auto kInfoDelay = std::chrono::seconds(1);
// addPlayerObservers and removePlayerObservers walk this same list, so each observation added is
// also removed.
const std::string kItemKeys[] = {av::kPlayerItemStatusKey, av::kPlayerItemLoadedTimeRangesKey,
                                 av::kPlayerItemPlaybackBufferEmptyKey,
                                 av::kPlayerItemPlaybackLikelyToKeepUpKey};

}  // namespace

PGPlayerContext::PGPlayerContext() = default;

// Pauses first so no more playback follows; the display is cleared last, and only when this
// context had configured it.
PGPlayerContext::~PGPlayerContext() {
  if (player) player->pause();
  removePlayerObservers();
  removeRemoteCommandTargets();
  m_listenerList.clear();
  jsCallbackId.clear();
  playPath.clear();
  clearPlayingCenterInfo();
}

std::shared_ptr<PGPlayerContext> PGPlayerContext::self() {
  return std::static_pointer_cast<PGPlayerContext>(shared_from_this());
}

void PGPlayerContext::play() {
  if (!player) return;
  player->play();
  // The seek is in seconds: at timescale 600 a start of 5 becomes 3000/600 = 5 s. startTime is
  // then reset to 0, so only the next play after setting it seeks.
  if (startTime > 0) {
    player->seekToTime(av::Time::make(startTime * 600, 600));
    startTime = 0;
  }
  std::weak_ptr<PGPlayerContext> weak = self();
  dispatch::MainQueue::shared()->after(kRateDelay, [weak] {
    auto context = weak.lock();
    // A player paused meanwhile stays paused.
    if (!context || !context->player || context->player->rate() <= 0) return;
    context->player->setRate(static_cast<float>(context->playbackRate));
    context->setPlayingCenterInfoWithRate(static_cast<float>(context->playbackRate));
  });
}

// A new rate is always stored but reaches the player only while it plays; when paused, the next
// play() applies it after kRateDelay.
void PGPlayerContext::setPlaybackRate(double rate) {
  if (rate == playbackRate) return;
  playbackRate = rate;
  if (player && player->rate() > 0) {
    player->setRate(static_cast<float>(rate));
    setPlayingCenterInfoWithRate(static_cast<float>(rate));
  }
}

// True when the buffered time is no more than 3 s behind the play position: at 10 s, a buffered 7
// gives true and 6.5 false.
bool PGPlayerContext::isCacheFinish() const {
  if (!player || !player->currentItem()) return false;
  return buffered >= player->currentTime().seconds() - 3;
}

// Needs a live plug-in and a current item, else nothing is observed. The end-of-play notification
// is filtered to this item, reaches the plug-in weakly, and its token is kept for removal.
void PGPlayerContext::addPlayerObservers() {
  auto plugin = delegate.lock();
  auto item = player ? player->currentItem() : nullptr;
  if (!plugin || !item) return;
  for (const auto& key : kItemKeys) item->addObserver(plugin, key);
  std::weak_ptr<PGAudio> weakPlugin = plugin;
  endObservation_ = ns::NotificationCenter::defaultCenter().addObserver(
      av::kPlayerItemDidPlayToEndTimeNotification, std::weak_ptr<void>(item),
      [weakPlugin](const ns::Notification& notification) {
        if (auto target = weakPlugin.lock()) target->playbackFinished(notification);
      });
}

void PGPlayerContext::removePlayerObservers() {
  auto plugin = delegate.lock();
  auto item = player ? player->currentItem() : nullptr;
  // The token is dropped even without an item, so it never stays registered.
  if (endObservation_) ns::NotificationCenter::defaultCenter().removeObserver(*endObservation_);
  endObservation_.reset();
  if (!item) return;
  player->pause();
  for (const auto& key : kItemKeys) item->removeObserver(plugin.get(), key);
  // Detached after its key observers are gone, so the player holds no item that is still watched.
  player->replaceCurrentItemWithPlayerItem(nullptr);
}

// Takes the newInfo false path, where the delay flag has no effect: the display is refreshed at
// once.
void PGPlayerContext::setPlayingCenterInfoWithRate(float) {
  setPlayingCenterInfoDelay_newInfo(true, false);
}

void PGPlayerContext::setPlayingCenterInfoWithRate_delay(long, bool delay) {
  setPlayingCenterInfoDelay_newInfo(delay, false);
}

void PGPlayerContext::applyNowPlaying(mp::NowPlayingInfo info) {
  // Read when applied, so a delayed display shows the state of that moment.
  const float rate = player ? player->rate() : 0;
  auto item = player ? player->currentItem() : nullptr;
  // An unknown duration shows 0, as does a paused or negative rate.
  const av::Time duration = item ? item->duration() : av::Time::invalid();
  info.values[mp::kMPMediaItemPropertyPlaybackDuration] =
      duration.isValid() ? duration.seconds() : 0.0;
  info.values[mp::kMPNowPlayingInfoPropertyElapsedPlaybackTime] =
      item ? item->currentTime().seconds() : 0.0;
  info.values[mp::kMPNowPlayingInfoPropertyPlaybackRate] = rate > 0 ? rate : 0.0f;
  mp::NowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(std::move(info));
}

// Does nothing without backgroundControl. With newInfo false, the display's fields are kept and
// only duration, position and rate are refreshed. With newInfo true, itemInfo supplies fields,
// possibly later, shown at once or kInfoDelay later; each stage rechecks the context and
// backgroundControl, so turning it off in between suppresses the update.
void PGPlayerContext::setPlayingCenterInfoDelay_newInfo(bool delay, bool newInfo) {
  if (!backgroundControl) return;
  ui::Application::sharedApplication()->beginReceivingRemoteControlEvents();
  std::weak_ptr<PGPlayerContext> weak = self();
  if (!newInfo) {
    auto current = mp::NowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    applyNowPlaying(current.value_or(mp::NowPlayingInfo{}));
    return;
  }
  if (!itemInfo) return;
  itemInfo->getNowPlayingInfo([weak, delay](mp::NowPlayingInfo fields) {
    auto context = weak.lock();
    if (!context || !context->backgroundControl) return;
    if (!delay) {
      context->applyNowPlaying(std::move(fields));
      return;
    }
    dispatch::MainQueue::shared()->after(kInfoDelay, [weak, fields = std::move(fields)] {
      auto later = weak.lock();
      if (later && later->backgroundControl) later->applyNowPlaying(fields);
    });
  });
}

// hasRemoteCommandCenter makes repeat calls no-ops until clearPlayingCenterInfo resets it.
// targetsRegistered_ keeps targets from being added twice, while fresh fields are fetched each
// time.
void PGPlayerContext::configRemoteCommandCenterWithPlayerContext() {
  if (hasRemoteCommandCenter) return;
  hasRemoteCommandCenter = true;
  std::weak_ptr<PGPlayerContext> weak = self();
  dispatch::MainQueue::shared()->async([weak] {
    auto context = weak.lock();
    if (!context) return;
    if (!context->targetsRegistered_) {
      context->targetsRegistered_ = true;
      auto center = mp::RemoteCommandCenter::sharedCommandCenter();
      // Turns a handler member into a callback that holds the context weakly and reports
      // CommandFailed once it is gone.
      auto bind = [weak](mp::RemoteCommandHandlerStatus (PGPlayerContext::*handler)(
                      const mp::RemoteCommandEvent&)) {
        return [weak, handler](const mp::RemoteCommandEvent& event) {
          auto target = weak.lock();
          return target ? ((*target).*handler)(event)
                        : mp::RemoteCommandHandlerStatus::CommandFailed;
        };
      };
      std::weak_ptr<void> target = context;
      center->playCommand().addTarget(target, bind(&PGPlayerContext::remoteCommandPlay));
      center->pauseCommand().addTarget(target, bind(&PGPlayerContext::remoteCommandPause));
      center->nextTrackCommand().addTarget(target, bind(&PGPlayerContext::remoteCommandNextTrack));
      center->previousTrackCommand().addTarget(target,
                                               bind(&PGPlayerContext::remoteCommandPreviousTrack));
      center->togglePlayPauseCommand().addTarget(
          target, bind(&PGPlayerContext::remoteCommandTogglePlayPause));
    }
    context->setPlayingCenterInfoDelay_newInfo(false, true);
  });
}

void PGPlayerContext::removeRemoteCommandTargets() {
  // Resetting the flag lets a later configuration register the targets again.
  if (!targetsRegistered_) return;
  targetsRegistered_ = false;
  auto center = mp::RemoteCommandCenter::sharedCommandCenter();
  for (mp::RemoteCommand* command :
       {&center->playCommand(), &center->pauseCommand(), &center->nextTrackCommand(),
        &center->previousTrackCommand(), &center->togglePlayPauseCommand()}) {
    command->removeTarget(this);
  }
}

void PGPlayerContext::clearPlayingCenterInfo() {
  // Resetting the flag lets configuration run again.
  if (!hasRemoteCommandCenter) return;
  hasRemoteCommandCenter = false;
  ui::Application::sharedApplication()->endReceivingRemoteControlEvents();
  mp::NowPlayingInfoCenter::defaultCenter()->setNowPlayingInfo(std::nullopt);
}

mp::RemoteCommandHandlerStatus PGPlayerContext::remoteCommandPlay(const mp::RemoteCommandEvent&) {
  // isNeedPlay is what the toggle command reads to choose between play and pause.
  isNeedPlay = true;
  play();
  setPlayingCenterInfoWithRate(1);
  if (auto plugin = delegate.lock()) plugin->sendEventListener("play", std::nullopt, self());
  return mp::RemoteCommandHandlerStatus::Success;
}

mp::RemoteCommandHandlerStatus PGPlayerContext::remoteCommandPause(const mp::RemoteCommandEvent&) {
  isNeedPlay = false;
  playing = false;
  if (player) player->pause();
  setPlayingCenterInfoWithRate(0);
  if (auto plugin = delegate.lock()) plugin->sendEventListener("pause", std::nullopt, self());
  return mp::RemoteCommandHandlerStatus::Success;
}

mp::RemoteCommandHandlerStatus PGPlayerContext::remoteCommandNextTrack(
    const mp::RemoteCommandEvent&) {
  // Only the page is told; it picks the track.
  if (auto plugin = delegate.lock()) plugin->sendEventListener("next", std::nullopt, self());
  return mp::RemoteCommandHandlerStatus::Success;
}

mp::RemoteCommandHandlerStatus PGPlayerContext::remoteCommandPreviousTrack(
    const mp::RemoteCommandEvent&) {
  if (auto plugin = delegate.lock()) plugin->sendEventListener("prev", std::nullopt, self());
  return mp::RemoteCommandHandlerStatus::Success;
}

mp::RemoteCommandHandlerStatus PGPlayerContext::remoteCommandTogglePlayPause(
    const mp::RemoteCommandEvent& event) {
  // Chooses by the page's wish to play, not by the player's rate.
  return isNeedPlay ? remoteCommandPause(event) : remoteCommandPlay(event);
}
