#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/video/MZAssetExportSession.h"
#include "platform/avfoundation/Time.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/OnceFunction.h"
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
  using CompletionHandler = ns::OnceFunction<void(std::optional<ns::Error>)>;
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
  // The steps of an export, in order.
  // A new export replaces the last one: cancels the inner session if one runs, drops the
  // progress block and all it built, then keeps the new progress block.
  void replaceLastExport(ProgressHandler progress);
  // Deletes an existing file at the output URL; a failure is logged and the export goes on.
  void removeExistingOutput() const;
  // The asked range inside the asset's duration; nullopt when nothing of it is left.
  std::optional<av::TimeRange> clampedTimeRange() const;
  // Lays each background music file, looped to `length`, on its own track of the composition,
  // and makes the audio mix that fades them; a file without sound is skipped. True when any
  // music was laid.
  bool addBackgroundMusic(av::Time length, av::Time scaled);
  // With a filter, an overlay or a turned video: the video composition that filters every frame
  // through the colour filter and then the overlay, at 30 frames a second and the render size,
  // with a Core Image context made once and reused. Without, there is none.
  void makeVideoComposition(const std::shared_ptr<av::AssetTrack>& video);
  // The inner session that re-encodes the composition to an MPEG-4 file at the output URL, with
  // this object as its delegate for progress.
  void makeInnerSession();
  // Starts the inner session. When it ends, its status and error are taken at once; then, on the
  // main queue, the end is logged and the completion block told the outcome: the file counts
  // only with a video track when `wantsVideo` and a sound track when `wantsAudio`.
  void startInnerSession(CompletionHandler completion, bool wantsVideo, bool wantsAudio);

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
