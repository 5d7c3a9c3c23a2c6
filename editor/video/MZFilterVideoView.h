#pragma once

#include <memory>

#include "editor/toolkit/MZFilterImageView.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/avfoundation/PlayerItemVideoOutput.h"
#include "platform/avfoundation/Time.h"
#include "platform/foundation/Json.h"

namespace ca {
class DisplayLink;
}

// Shows the frames of a player's current item through the filter of the filtered image view:
// pulls a pixel buffer from a video output on each screen refresh, only when a new one is there.
// The output is attached once the item is ready; the player's own rendering is suppressed by
// default. Main thread.
class MZFilterVideoView : public MZFilterImageView,
                          public av::PlayerObserver,
                          public av::PlayerItemObserver,
                          public av::PlayerItemOutputPullDelegate {
 public:
  explicit MZFilterVideoView(const cg::Rect& frame = {});
  ~MZFilterVideoView() override;

  const std::shared_ptr<av::Player>& player() const { return player_; }
  void setPlayer(std::shared_ptr<av::Player> player);
  bool autoRotate() const { return autoRotate_; }
  void setAutoRotate(bool on) { autoRotate_ = on; }
  bool shouldSuppressPlayerRendering() const { return suppress_; }
  void setShouldSuppressPlayerRendering(bool suppress);
  bool isPlaying() const;
  av::Time itemDuration() const;
  av::Time playableDuration() const;

  // For the owner's tests.
  const std::shared_ptr<av::PlayerItemVideoOutput>& videoOutput() const { return output_; }
  const std::shared_ptr<ca::DisplayLink>& displayLink() const { return displayLink_; }

  void renderVideo(double hostTime);
  void willRenderFrame(ca::DisplayLink& link);

  void outputMediaDataWillChange(av::PlayerItemVideoOutput& output) override;
  void observeValueForKeyPath(const std::string& keyPath,
                              const std::shared_ptr<av::Player>& object) override;
  void observeValueForKeyPath(const std::string& keyPath,
                              const std::shared_ptr<av::PlayerItem>& object) override;

 private:
  void suspendDisplay();
  void reattachObservers();
  void setupVideoOutputToItem(const std::shared_ptr<av::PlayerItem>& item);
  void unsetupVideoOutputToItem(const std::shared_ptr<av::PlayerItem>& item);

  std::shared_ptr<av::Player> player_;
  bool autoRotate_ = false;
  bool suppress_ = true;
  std::shared_ptr<ca::DisplayLink> displayLink_;
  std::shared_ptr<av::PlayerItemVideoOutput> output_;
  std::shared_ptr<av::PlayerItem> oldItem_;
};
