#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/avfoundation/Time.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/Size.h"
#include "platform/objc/Object.h"

namespace av {
class Asset;
class MutableAudioMix;
class MutableComposition;
}  // namespace av
namespace ui {
class View;
}

class MZVideoPlayer;

inline constexpr const char* kMZVideoPlayerErrorDomain = "StitchedStreamPlayer";
// The preferred IDs of the video and of the original sound inside the player's composition.
inline constexpr int kMZVideoPlayerVideoTrackID = 100;
inline constexpr int kMZVideoPlayerOriginalAudioTrackID = 200;

// Hears the player. Optional methods answering a value give nullopt when not implemented.
class MZVideoPlayerDelegate {
 public:
  virtual void MZVideoPlayerLayerDisplay_avplayer(MZVideoPlayer& player,
                                                  const std::shared_ptr<av::Player>& avplayer) = 0;
  virtual void MZVideoPlayerReadyToPlay_duration(MZVideoPlayer& player, double duration) = 0;
  virtual void MZVideoPlayerPlayDidReachEnd(MZVideoPlayer& player) { (void)player; }
  // The slider to keep in step (any view; only a ui::Slider is moved).
  virtual std::optional<std::shared_ptr<ui::View>> MZVideoPlayerSyncScrub(MZVideoPlayer& player) {
    (void)player;
    return std::nullopt;
  }
  virtual void MZVideoPlayerSyncScrub_duration(MZVideoPlayer& player, double position) {
    (void)player;
    (void)position;
  }
  virtual std::optional<double> MZVideoPlayerSyncScrubProgressWidth(MZVideoPlayer& player) {
    (void)player;
    return std::nullopt;
  }
  virtual void MZVideoPlayerFailedToPrepare_error(MZVideoPlayer& player, const ns::Error& error) {
    (void)player;
    (void)error;
  }

 protected:
  ~MZVideoPlayerDelegate() = default;
};

// Plays the edited video: a composition of the asset's first video and audio tracks (IDs 100 and
// 200) with background music looped under it, the original sound mutable, at a rate from 0.5 to
// 2. Reports readiness, failure, the end and the playing position to its delegate. Main thread.
class MZVideoPlayer : public objc::Object,
                      public av::PlayerObserver,
                      public av::PlayerItemObserver {
 public:
  static std::shared_ptr<MZVideoPlayer> create();
  MZVideoPlayer();
  ~MZVideoPlayer() override;

  const std::optional<ns::Url>& URL() const { return url_; }
  // Ignored when the same URL is set again.
  void setURL(const ns::Url& url);
  // The composition the player plays (not the asset that was set).
  std::shared_ptr<av::Asset> asset() const;
  void setAsset(const std::shared_ptr<av::Asset>& asset);
  std::shared_ptr<MZVideoPlayerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZVideoPlayerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::vector<ns::Url>& audioUrls() const { return audioUrls_; }
  void setAudioUrls(std::vector<ns::Url> urls);
  cg::Size size() const { return size_; }
  double totalDuration() const { return totalDuration_; }
  // The playing position last read by the progress ticks.
  double duration() const { return duration_; }
  bool muteOriginalSound() const { return muteOriginalSound_; }
  void setMuteOriginalSound(bool mute);
  float rate() const { return rate_; }
  void setRate(float rate);

  void play();
  void pause();
  void mute(bool muted);
  void resetDisplay();
  void seekToTime(double seconds);
  void beginScrubbing();
  void scrub(const std::shared_ptr<ui::View>& sender);
  void endScrubbing();
  bool isScrubbing() const { return restoreAfterScrubbingRate_ != 0; }
  bool isPlaying() const;
  av::Time playerItemDuration() const;

  // Internals, for the owner's tests.
  const std::shared_ptr<av::Player>& player() const { return player_; }
  const std::shared_ptr<av::PlayerItem>& playerItem() const { return playerItem_; }
  const std::shared_ptr<av::MutableComposition>& composition() const { return composition_; }
  const std::shared_ptr<av::MutableAudioMix>& audioMix() const { return audioMix_; }
  bool hasTimeObserver() const { return timeObserver_ != nullptr; }

  static std::shared_ptr<av::MutableComposition> createAVMutableComposition(
      const std::shared_ptr<av::Asset>& asset, std::shared_ptr<av::MutableAudioMix>* mix,
      const std::string& pitchAlgorithm);

  void observeValueForKeyPath(const std::string& keyPath,
                              const std::shared_ptr<av::Player>& object) override;
  void observeValueForKeyPath(const std::string& keyPath,
                              const std::shared_ptr<av::PlayerItem>& object) override;

 private:
  void setComposition(std::shared_ptr<av::MutableComposition> composition);
  void prepareToPlayAsset(const std::shared_ptr<av::Asset>& asset,
                          const std::vector<std::string>& keys);
  void assetFailedToPrepareForPlayback(const ns::Error& error);
  void initScrubberTimer();
  void syncScrubber();
  void removePlayerTimeObserver();
  void playerItemDidReachEnd(const std::shared_ptr<av::PlayerItem>& item);
  double tickInterval();
  void stopObservingItem();

  std::optional<ns::Url> url_;
  std::weak_ptr<MZVideoPlayerDelegate> delegate_;
  std::vector<ns::Url> audioUrls_;
  cg::Size size_;
  double totalDuration_ = 0;
  double duration_ = 0;
  bool muteOriginalSound_ = false;
  float rate_ = 1.0f;
  std::string audioTimePitchAlgorithm_;
  std::shared_ptr<av::PlayerItem> playerItem_;
  std::shared_ptr<av::Player> player_;
  std::shared_ptr<av::MutableComposition> composition_;
  std::shared_ptr<av::MutableAudioMix> audioMix_;
  float restoreAfterScrubbingRate_ = 0;
  bool seekToZeroBeforePlay_ = false;
  av::PlayerTimeObserverToken timeObserver_;
  bool isSeeking_ = false;
  std::uint64_t endToken_ = 0;
};
