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
  static std::mutex mutex;
  static std::shared_ptr<NowPlayingInfoCenter> instance;
  static const bool registered = [] {
    base::ProcessState::addResetHook("mp::NowPlayingInfoCenter", [] {
      std::lock_guard lock(mutex);
      instance.reset();
    });
    return true;
  }();
  (void)registered;
  std::lock_guard lock(mutex);
  if (!instance) instance = std::make_shared<NowPlayingInfoCenter>();
  return instance;
}

std::optional<NowPlayingInfo> NowPlayingInfoCenter::nowPlayingInfo() const {
  std::lock_guard lock(mutex_);
  return info_;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
  std::lock_guard lock(mutex_);
  info_ = std::move(info);
}

}  // namespace mp
