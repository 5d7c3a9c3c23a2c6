#pragma once

#include <memory>
#include <string>

#include "platform/avfoundation/Time.h"
#include "platform/graphics/CGImage.h"
#include "platform/uikit/Layer.h"

namespace av {

class Player;
class PlayerItem;

inline constexpr const char* kLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* kLayerVideoGravityResizeAspectFill =
    "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char* kLayerVideoGravityResize = "AVLayerVideoGravityResize";

// Shows the picture of its player's current item at the player's current time (the device's
// AVPlayerLayer): each time the layer is drawn it takes the frame showing then, turned upright,
// placed by the video gravity. Main thread.
class PlayerLayer : public ca::Layer {
 public:
  static std::shared_ptr<PlayerLayer> playerLayerWithPlayer(std::shared_ptr<Player> player);
  PlayerLayer();

  const std::shared_ptr<Player>& player() const { return player_; }
  void setPlayer(std::shared_ptr<Player> player);
  const std::string& videoGravity() const { return videoGravity_; }
  void setVideoGravity(std::string gravity);
  // Whether a frame has been shown.
  bool isReadyForDisplay() const { return frame_ != nullptr; }

  void display() override;

 private:
  std::shared_ptr<Player> player_;
  std::string videoGravity_ = kLayerVideoGravityResizeAspect;
  // The last frame taken, kept while the item and time stay the same.
  std::weak_ptr<PlayerItem> frameItem_;
  Time frameTime_ = Time::invalid();
  cg::ImageRef frame_;
};

}  // namespace av
