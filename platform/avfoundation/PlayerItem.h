#pragma once

#include <memory>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Time.h"

namespace av {

// What a player plays: an asset and its duration. Thread-safe.
class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
 public:
  static std::shared_ptr<PlayerItem> playerItemWithAsset(std::shared_ptr<Asset> asset);

  explicit PlayerItem(std::shared_ptr<Asset> asset);

  const std::shared_ptr<Asset>& asset() const { return asset_; }
  // The asset's duration; invalid when it cannot be read.
  Time duration() const;

 private:
  std::shared_ptr<Asset> asset_;
};

}  // namespace av
