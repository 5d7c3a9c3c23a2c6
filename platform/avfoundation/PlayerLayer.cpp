/*
 * Shows the current item's picture by taking a still from an AssetImageGenerator at the player's
 * current time whenever the layer is drawn, and keeps that still until the item or time changes.
 * setPlayer drops the kept still, and the video gravity string is mapped onto the layer's contents
 * gravity.
 */
#include "platform/avfoundation/PlayerLayer.h"

#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/avfoundation/PlayerItemOutput.h"

namespace av {

std::shared_ptr<PlayerLayer> PlayerLayer::playerLayerWithPlayer(std::shared_ptr<Player> player) {
  auto layer = std::make_shared<PlayerLayer>();
  layer->setPlayer(std::move(player));
  return layer;
}

// Goes through the setter, because the member initializer alone leaves the contents gravity unset.
PlayerLayer::PlayerLayer() { setVideoGravity(kLayerVideoGravityResizeAspect); }

void PlayerLayer::setPlayer(std::shared_ptr<Player> player) {
  player_ = std::move(player);
  // Clearing the kept still makes isReadyForDisplay false until the new player's first frame is
  // drawn.
  frame_.reset();
  frameItem_.reset();
  frameTime_ = Time::invalid();
  setContents(nullptr);
}

void PlayerLayer::setVideoGravity(std::string gravity) {
  videoGravity_ = std::move(gravity);
  // Any string other than the two named ones is treated as aspect fit.
  setContentsGravity(videoGravity_ == kLayerVideoGravityResize ? ca::kGravityResize
                     : videoGravity_ == kLayerVideoGravityResizeAspectFill
                         ? ca::kGravityResizeAspectFill
                         : ca::kGravityResizeAspect);
}

void PlayerLayer::display() {
  auto item = player_ ? player_->currentItem() : nullptr;
  if (!item || item->status() != PlayerItemStatus::ReadyToPlay) {
    setContents(frame_ = nullptr);
    return;
  }
  for (const auto& output : item->outputs()) {
    // Whoever pulls the frames draws them instead.
    if (output->suppressesPlayerRendering()) {
      setContents(frame_ = nullptr);
      return;
    }
  }
  const Time now = player_->currentTime();
  // The item is held weakly, so a freed item never matches a later one.
  if (frame_ && frameItem_.lock() == item && frameTime_ == now) return;
  AssetImageGenerator generator(item->asset());
  generator.setAppliesPreferredTrackTransform(true);
  // When no still can be taken, the one kept from before stays shown.
  if (cg::ImageRef frame = generator.copyCGImageAtTime(now)) {
    frame_ = std::move(frame);
    frameItem_ = item;
    frameTime_ = now;
  }
  setContents(frame_);
}

}  // namespace av
