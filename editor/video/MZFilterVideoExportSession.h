#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/video/MZAssetExportSession.h"
#include "platform/avfoundation/Time.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Size.h"
#include "platform/objc/Object.h"

class MZFilter;
namespace av {
class Asset;
class AssetTrack;
class MutableAudioMix;
class MutableComposition;
class VideoComposition;
}  // namespace av
namespace ci {
class Context;
}
namespace ui {
class View;
}

inline constexpr const char* kMZFilterVideoExportSessionErrorDomain =
    "MZFilterVideoExportSessionError";

// Exports the edited video: the chosen range of the source at a speed, with or without its own
// sound, background music looped under it and fading to 30 %, the colour filter and the burnt-in
// overlay, re-encoded by an MZAssetExportSession. Prepared on the main thread; frames are
// filtered on the export's worker thread; the completion block runs on the main queue.
class MZFilterVideoExportSession : public objc::Object, public MZAssetExportSessionDelegate {
 public:
  using CompletionHandler = std::function<void(std::optional<ns::Error>)>;
  using ProgressHandler = std::function<void(float)>;

  static std::shared_ptr<MZFilterVideoExportSession> sessionWithAsset(
      std::shared_ptr<av::Asset> asset);
  static std::shared_ptr<MZFilterVideoExportSession> sessionWithURL(const ns::Url& url);
  ~MZFilterVideoExportSession() override;

  const std::shared_ptr<av::Asset>& asset() const { return asset_; }
  const std::optional<std::filesystem::path>& outputURL() const { return outputURL_; }
  void setOutputURL(std::optional<std::filesystem::path> url) { outputURL_ = std::move(url); }
  av::TimeRange timeRange() const { return timeRange_; }
  void setTimeRange(const av::TimeRange& range) { timeRange_ = range; }
  bool isOrignalSound() const { return isOrignalSound_; }
  void setIsOrignalSound(bool keep) { isOrignalSound_ = keep; }
  const std::vector<ns::Url>& audioUrls() const { return audioUrls_; }
  void setAudioUrls(std::vector<ns::Url> urls) { audioUrls_ = std::move(urls); }
  const std::shared_ptr<ui::View>& overlayView() const { return overlayView_; }
  void setOverlayView(std::shared_ptr<ui::View> view) { overlayView_ = std::move(view); }
  const std::shared_ptr<MZFilter>& filter() const { return filter_; }
  void setFilter(std::shared_ptr<MZFilter> filter) { filter_ = std::move(filter); }
  float rate() const { return rate_; }
  // Values of 0 or less are ignored.
  void setRate(float rate) {
    if (rate > 0) rate_ = rate;
  }

  // What the last export built (for callers and tests).
  const std::shared_ptr<av::MutableComposition>& composition() const { return composition_; }
  const std::shared_ptr<av::VideoComposition>& videoComposition() const {
    return videoComposition_;
  }
  const std::shared_ptr<av::MutableAudioMix>& audioMix() const { return audioMix_; }

  void exportAsynchronouslyWithCompletionHandler(CompletionHandler completion,
                                                 ProgressHandler progress = nullptr);
  void cancelExport();

  // 3 and 2 for the quarter turns (0, 1, -1, 0) and (0, -1, 1, 0), 1 for a half turn, else 0.
  static long orientationFromAVAssetTrack(const std::shared_ptr<av::AssetTrack>& track);
  std::shared_ptr<MZFilter> _generateRenderingFilterForVideoSize(cg::Size size) const;
  std::shared_ptr<MZFilter> _generateWaterFilterForVideoSize(cg::Size size) const;
  cg::ImageRef _generateWaterImageForVideoSize(cg::Size size) const;
  // The overlay's rounding of a view's side.
  static double roundedOverlaySide(double value);

  void assetExportSessionDidProgress(MZAssetExportSession& session) override;

  explicit MZFilterVideoExportSession(std::shared_ptr<av::Asset> asset);  // initWithAsset:

 private:
  // The asked range inside the asset's duration; nullopt when nothing of it is left.
  std::optional<av::TimeRange> clampedTimeRange() const;
  std::shared_ptr<av::Asset> asset_;
  std::optional<std::filesystem::path> outputURL_;
  av::TimeRange timeRange_;
  bool isOrignalSound_ = true;
  std::vector<ns::Url> audioUrls_;
  std::shared_ptr<ui::View> overlayView_;
  std::shared_ptr<MZFilter> filter_;
  float rate_ = 1.0f;

  std::shared_ptr<av::MutableComposition> composition_;
  std::shared_ptr<av::VideoComposition> videoComposition_;
  std::shared_ptr<av::MutableAudioMix> audioMix_;
  std::shared_ptr<ci::Context> context_;
  std::shared_ptr<MZAssetExportSession> exportSession_;
  ProgressHandler progressHandler_;
};
