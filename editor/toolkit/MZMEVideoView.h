#pragma once

#include <memory>

#include "platform/avfoundation/Time.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/View.h"

namespace av {
class Asset;
class Player;
class PlayerItem;
class PlayerLayer;
}  // namespace av

// Plays a video asset without end in its player layer (resize-aspect: the whole picture
// visible). Playback starts once the item is ready; at its end the player goes back to time
// zero. Main thread.
class MZMEVideoView : public ui::View {
 public:
  explicit MZMEVideoView(const cg::Rect& frame = {});
  ~MZMEVideoView() override;

  const std::shared_ptr<av::Asset>& asset() const { return asset_; }
  // Nothing when it is the asset already set.
  void setAsset(const std::shared_ptr<av::Asset>& asset);
  const std::shared_ptr<av::Player>& player() const { return player_; }
  std::shared_ptr<av::PlayerLayer> playerLayer() const;
  const std::shared_ptr<av::PlayerItem>& playerItem() const { return playerItem_; }
  bool isPlaying() const;
  av::Time itemDuration() const;
  av::Time playableDuration() const;

  void setupAVPlay();
  void unsetupAVPlay();
  void playerItemDidReachEnd();

 private:
  class StatusObserver;
  void statusChanged();

  std::shared_ptr<av::Asset> asset_;
  std::shared_ptr<av::Player> player_;
  std::shared_ptr<av::PlayerItem> playerItem_;
  std::shared_ptr<StatusObserver> observer_;
  ns::NotificationCenter::Token endToken_{};
};
