#include "platform/avfoundation/PlayerItem.h"

namespace av {

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithAsset(std::shared_ptr<Asset> asset) {
  return std::make_shared<PlayerItem>(std::move(asset));
}

PlayerItem::PlayerItem(std::shared_ptr<Asset> asset) : asset_(std::move(asset)) {}

Time PlayerItem::duration() const { return asset_ ? asset_->duration() : Time::invalid(); }

}  // namespace av
