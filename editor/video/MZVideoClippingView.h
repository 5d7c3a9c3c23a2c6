#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZScrollView.h"
#include "editor/video/MZDataFilterVideoView.h"
#include "editor/video/MZVideoPlayer.h"
#include "platform/foundation/Url.h"

class MZDataFilterVideoView;
class MZDrawView;
class MZFilter;
class MZStickerView;
class MZVideoClippingView;
namespace av {
class Asset;
}
namespace ui {
class Image;
}

// The video canvas's side of the stage. The first four are required (still asked for, as every
// method is); the rest are optional.
class MZVideoClippingViewDelegate {
 public:
  virtual void mz_videoClippingViewReadyToPlay(MZVideoClippingView& view) { (void)view; }
  virtual void mz_videoClippingViewFailedToPrepare_error(MZVideoClippingView& view,
                                                         const ns::Error& error) {
    (void)view;
    (void)error;
  }
  virtual void mz_videoClippingView_duration(MZVideoClippingView& view, double time) {
    (void)view;
    (void)time;
  }
  // nullopt: not implemented (the main screen's width is used).
  virtual std::optional<double> mz_videoClippingViewProgressWidth(MZVideoClippingView& view) {
    (void)view;
    return std::nullopt;
  }
  virtual void mz_videoClippingViewPlay(MZVideoClippingView& view) { (void)view; }
  virtual void mz_videoClippingViewPause(MZVideoClippingView& view) { (void)view; }
  virtual void mz_videoClippingViewPlayToEndTime(MZVideoClippingView& view) { (void)view; }

 protected:
  ~MZVideoClippingViewDelegate() = default;
};

// The video editor's stage: plays the video through the player into a filtered video view,
// with a drawing layer and a sticker layer on top, all in one zooming view so they scale
// together. Owns the trim range, the rate, the original-sound mute and the music; loops between
// the trim start and end; makes the overlay the export burns in; keeps and restores its edit
// data. Main thread.
class MZVideoClippingView : public MZScrollView,
                            public MZVideoPlayerDelegate,
                            public ui::ScrollViewDelegate,
                            public MZEditingProtocol {
 public:
  static std::shared_ptr<MZVideoClippingView> create(const cg::Rect& frame);
  explicit MZVideoClippingView(const cg::Rect& frame);
  ~MZVideoClippingView() override;

  std::shared_ptr<MZVideoClippingViewDelegate> clipDelegate() const { return clipDelegate_.lock(); }
  void setClipDelegate(std::weak_ptr<MZVideoClippingViewDelegate> d) {
    clipDelegate_ = std::move(d);
  }

  double startTime() const { return startTime_; }
  void setStartTime(double t) { startTime_ = t; }
  double endTime() const { return endTime_; }
  void setEndTime(double t) { endTime_ = t; }
  double totalDuration() const { return totalDuration_; }
  bool isScrubbing() const { return isScrubbing_; }
  cg::Rect cropRect() const { return cropRect_; }
  void setCropRect(const cg::Rect& rect);
  cg::Rect originalRect() const { return originalRect_; }
  std::shared_ptr<MZDataFilterVideoView> playerView() const { return playerView_.lock(); }
  const std::shared_ptr<MZVideoPlayer>& videoPlayer() const { return videoPlayer_; }
  std::shared_ptr<ui::View> zoomingView() const { return zoomingView_.lock(); }
  std::shared_ptr<MZDrawView> drawView() const { return drawView_.lock(); }
  std::shared_ptr<MZStickerView> stickerView() const { return stickerView_.lock(); }
  bool muteOriginal() const { return muteOriginal_; }
  const std::vector<ns::Url>& audioUrls() const { return audioUrls_; }
  const std::shared_ptr<av::Asset>& asset() const { return asset_; }
  double old_startTime() const { return oldStartTime_; }
  double old_endTime() const { return oldEndTime_; }
  bool hasWatermark() const;
  std::shared_ptr<ui::View> overlayView() const;
  std::shared_ptr<MZFilter> filter() const;

  void setVideoAsset(const std::shared_ptr<av::Asset>& asset,
                     const std::shared_ptr<ui::Image>& placeholder);
  void save();
  void cancel();
  void playVideo();
  void pauseVideo();
  void replayVideo();
  void resetVideoDisplay();
  void seekToTime(double seconds);
  void beginScrubbing();
  void endScrubbing();
  bool isPlaying() const;
  void muteOriginalVideo(bool mute);
  void setAudioMix(std::vector<ns::Url> urls);
  // The player's rate, 1 when it reports 0 or there is none.
  float rate() const;
  void setRate(float rate);

  // Whether a sticker's rectangle (zooming-view coordinates) has left the visible area.
  bool videoClippingMoveCenter(const cg::Rect& rect) const;

  // The edit data as the editing calls pass it: each top-level entry of the video edit data under
  // its own key, kept as JSON.
  std::optional<omvi::editor::EditDictionary> photoEditData() const override;
  void setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) override;
  // The same data as one JSON object: trim, drawing, stickers and filter under their keys.
  std::optional<Json> videoEditData() const;
  void setVideoEditData(const std::optional<Json>& data);

  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;

  void MZVideoPlayerLayerDisplay_avplayer(MZVideoPlayer& player,
                                          const std::shared_ptr<av::Player>& avplayer) override;
  void MZVideoPlayerReadyToPlay_duration(MZVideoPlayer& player, double duration) override;
  void MZVideoPlayerPlayDidReachEnd(MZVideoPlayer& player) override;
  void MZVideoPlayerFailedToPrepare_error(MZVideoPlayer& player, const ns::Error& error) override;
  void MZVideoPlayerSyncScrub_duration(MZVideoPlayer& player, double position) override;
  std::optional<double> MZVideoPlayerSyncScrubProgressWidth(MZVideoPlayer& player) override;

 private:
  void customInit();

  std::weak_ptr<MZVideoClippingViewDelegate> clipDelegate_;
  double startTime_ = 0, endTime_ = 0, totalDuration_ = 0;
  bool isScrubbing_ = false;
  cg::Rect cropRect_;
  float rate_ = 0;
  std::weak_ptr<MZDataFilterVideoView> playerView_;
  std::shared_ptr<MZVideoPlayer> videoPlayer_;
  cg::Rect originalRect_;
  std::weak_ptr<ui::View> zoomingView_;
  std::weak_ptr<MZDrawView> drawView_;
  std::weak_ptr<MZStickerView> stickerView_;
  bool muteOriginal_ = false;
  std::vector<ns::Url> audioUrls_;
  std::shared_ptr<av::Asset> asset_;
  double oldStartTime_ = 0, oldEndTime_ = 0;
};
