#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/video/MZVideoClippingView.h"
#include "editor/video/MZVideoTrimmerView.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/uikit/GestureRecognizerDelegate.h"
#include "platform/uikit/View.h"

class MZAudioItem;
class MZFilterVideoExportSession;
class MZVideoEditingView;
namespace av {
class Asset;
}

// Hears the canvas's player. Every method is optional.
class MZVideoEditingPlayerDelegate {
 public:
  virtual void mz_videoEditingViewFailedToPrepare_error(MZVideoEditingView& view,
                                                        const ns::Error& error) {
    (void)view;
    (void)error;
  }
  virtual void mz_videoEditingViewPlay(MZVideoEditingView& view) { (void)view; }
  virtual void mz_videoEditingViewPause(MZVideoEditingView& view) { (void)view; }
  virtual void mz_videoEditingViewPlayToEndTime(MZVideoEditingView& view) { (void)view; }

 protected:
  ~MZVideoEditingPlayerDelegate() = default;
};

// The video editor's canvas: the clipping view (the player under the drawing and sticker
// layers), which every editing call reaches, and the trimmer strip shown in clip mode. It keeps
// the audio list, turns trimmer drags into trim times, makes and restores the edit data and
// exports the edited video into a folder of the app's temporary folder. Main thread.
class MZVideoEditingView : public ui::View,
                           public MZEditingProtocol,
                           public ui::GestureRecognizerDelegate,
                           private MZVideoClippingViewDelegate,
                           private MZVideoTrimmerViewDelegate {
 public:
  static constexpr const char* kOutputFolderName = "com.VexlorEditing.video";
  using ExportCompletion = ns::OnceFunction<void(const std::optional<ns::Url>& url,
                                                 const std::optional<ns::Error>& error)>;
  using ExportProgress = std::function<void(float)>;

  static std::shared_ptr<MZVideoEditingView> create(const cg::Rect& frame);
  explicit MZVideoEditingView(const cg::Rect& frame);
  ~MZVideoEditingView() override;

  std::shared_ptr<MZVideoEditingPlayerDelegate> playerDelegate() const {
    return playerDelegate_.lock();
  }
  void setPlayerDelegate(std::weak_ptr<MZVideoEditingPlayerDelegate> d) {
    playerDelegate_ = std::move(d);
  }

  const std::vector<std::shared_ptr<MZAudioItem>>& audioUrls() const { return audioUrls_; }
  // Applies the list: enabled tracks with a URL play under the video, the original entry's flag
  // mutes or unmutes its sound.
  void setAudioUrls(std::vector<std::shared_ptr<MZAudioItem>> audioUrls);

  bool isClipping() const { return isClipping_; }
  void setIsClipping(bool clipping) { setIsClipping(clipping, false); }
  void setIsClipping(bool clipping, bool animated);
  // The saved trim comes back, then clip mode ends.
  void cancelClipping(bool animated);

  double minClippingDuration() const { return minClippingDuration_; }
  void setMinClippingDuration(double seconds) { minClippingDuration_ = seconds; }
  double maxClippingDuration() const { return maxClippingDuration_; }
  void setMaxClippingDuration(double seconds) { maxClippingDuration_ = seconds; }
  double editToolbarDefaultHeight() const { return editToolbarDefaultHeight_; }
  void setEditToolbarDefaultHeight(double height) { editToolbarDefaultHeight_ = height; }

  std::shared_ptr<MZVideoClippingView> clippingView() const { return clippingView_.lock(); }
  std::shared_ptr<MZVideoTrimmerView> trimmerView() const { return trimmerView_.lock(); }
  cg::Rect clippingRect() const { return clippingRect_; }
  void setClippingRect(const cg::Rect& rect);
  const std::shared_ptr<av::Asset>& asset() const { return asset_; }
  const std::shared_ptr<MZFilterVideoExportSession>& exportSession() const {
    return exportSession_;
  }

  void setVideoAsset(const std::shared_ptr<av::Asset>& asset,
                     const std::shared_ptr<ui::Image>& placeholder);
  float rate() const;
  void setRate(float rate);
  void playVideo();
  void pauseVideo();
  void resetVideoDisplay();

  ui::EdgeInsets refer_clippingInsets() const;
  cg::Rect refer_clippingRect() const;

  // The folder exports go to, and the file the next export would write for the current asset.
  static std::filesystem::path outputFolder();
  std::filesystem::path outputFileName() const;
  // Empties the output folder (keeping the files the asset reads) and writes the edited video
  // there; `completion` gets the file's URL and the error, once.
  void exportAsynchronouslyWithTrimVideo(ExportCompletion completion,
                                         ExportProgress progress = nullptr);

  std::optional<omvi::editor::EditDictionary> photoEditData() const override;
  void setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) override;
  // The same data as one JSON object (URLs as text).
  std::optional<Json> videoEditData() const;
  void setVideoEditData(const std::optional<Json>& data);

  void layoutSubviews() override;
  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;
  bool gestureRecognizer(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

 private:
  void customInit();
  void applyGridRange();
  std::vector<std::filesystem::path> sourceFiles() const;

  void mz_videoClippingViewReadyToPlay(MZVideoClippingView& view) override;
  void mz_videoClippingViewFailedToPrepare_error(MZVideoClippingView& view,
                                                 const ns::Error& error) override;
  void mz_videoClippingView_duration(MZVideoClippingView& view, double time) override;
  std::optional<double> mz_videoClippingViewProgressWidth(MZVideoClippingView& view) override;
  void mz_videoClippingViewPlay(MZVideoClippingView& view) override;
  void mz_videoClippingViewPause(MZVideoClippingView& view) override;
  void mz_videoClippingViewPlayToEndTime(MZVideoClippingView& view) override;

  void mz_videoTrimmerViewDidBeginResizing_gridRange(MZVideoTrimmerView& view,
                                                     omvi::editor::GridRange range) override;
  void mz_videoTrimmerViewDidResizing_gridRange(MZVideoTrimmerView& view,
                                                omvi::editor::GridRange range) override;
  void mz_videoTrimmerViewDidEndResizing_gridRange(MZVideoTrimmerView& view,
                                                   omvi::editor::GridRange range) override;

  std::weak_ptr<MZVideoEditingPlayerDelegate> playerDelegate_;
  std::vector<std::shared_ptr<MZAudioItem>> audioUrls_;
  bool audioUrlsSet_ = false;
  bool isClipping_ = false;
  double minClippingDuration_ = 1.0;
  double maxClippingDuration_ = 0;
  std::weak_ptr<MZVideoClippingView> clippingView_;
  std::weak_ptr<MZVideoTrimmerView> trimmerView_;
  cg::Rect clippingRect_;
  std::shared_ptr<av::Asset> asset_;
  std::shared_ptr<MZFilterVideoExportSession> exportSession_;
  double editToolbarDefaultHeight_ = 44;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
