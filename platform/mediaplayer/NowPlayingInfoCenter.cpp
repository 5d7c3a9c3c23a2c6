/*
 * Keeps the shared center's one optional now-playing dictionary under a mutex, and renders a
 * dictionary as JSON with the artwork reduced to its bounds.
 */
#include "platform/mediaplayer/NowPlayingInfoCenter.h"

#include "platform/base/ProcessState.h"
#include "platform/mediaplayer/MediaItemArtwork.h"

namespace mp {

Json NowPlayingInfo::toJson() const {
  Json out = values;
  if (artwork) {
    const cg::Size size = artwork->bounds();
    out[kMPMediaItemPropertyArtwork] = Json{{"width", size.width}, {"height", size.height}};
  }
  return out;
}

std::shared_ptr<NowPlayingInfoCenter> NowPlayingInfoCenter::defaultCenter() {
  static base::Mutex mutex;
  static std::shared_ptr<NowPlayingInfoCenter> instance;
  // Registers the reset hook once. A reset drops the shared center, so the next defaultCenter()
  // call makes a fresh one, while holders of the old pointer keep theirs.
  static const bool registered = [] {
    base::ProcessState::addResetHook("mp::NowPlayingInfoCenter", [] {
      base::MutexLock lock(mutex);
      instance.reset();
    });
    return true;
  }();
  (void)registered;
  base::MutexLock lock(mutex);
  if (!instance) instance = std::make_shared<NowPlayingInfoCenter>();
  return instance;
}

std::optional<NowPlayingInfo> NowPlayingInfoCenter::nowPlayingInfo() const {
  base::MutexLock lock(mutex_);
  return info_;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
  base::MutexLock lock(mutex_);
  info_ = std::move(info);
}

}  // namespace mp
