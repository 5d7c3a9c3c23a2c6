#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/MetadataItem.h"
#include "platform/avfoundation/PixelBuffer.h"
#include "platform/avfoundation/Time.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/Size.h"
#include "platform/objc/Object.h"

namespace av {
class Asset;
class AssetReader;
class AssetReaderOutput;
class AssetWriter;
class AssetWriterInput;
class AssetWriterInputPixelBufferAdaptor;
class AssetTrack;
class MutableAudioMix;
class VideoComposition;
}  // namespace av
namespace dispatch {
class Group;
class Queue;
}  // namespace dispatch

class MZAssetExportSession;

// Progress and a hook to draw each frame. Both optional: the frame hook is used only when
// `implementsRenderFrame` says so.
class MZAssetExportSessionDelegate {
 public:
  virtual ~MZAssetExportSessionDelegate() = default;
  // Main thread.
  virtual void assetExportSessionDidProgress(MZAssetExportSession& session) { (void)session; }
  virtual bool implementsRenderFrame() const { return false; }
  // On the session's video queue: draw `source` into `destination` (the answer is not used).
  virtual bool assetExportSessionRenderFrame(MZAssetExportSession& session,
                                             const av::PixelBufferRef& source,
                                             const av::Time& presentationTime,
                                             const av::PixelBufferRef& destination) {
    (void)session, (void)source, (void)presentationTime, (void)destination;
    return false;
  }
};

// Re-encodes an asset (the edited composition) through a reader and a writer: the video through
// a video composition (the caller's, or one that turns a rotated video upright) into H.264 at a
// bit rate chosen from the picture size, the sound through an optional mix into AAC. Progress
// on the main thread, cancellable. Settings are set on the main thread before the export; the
// completion block runs on the main queue (at once on the calling thread for early failures),
// and the session resets itself right after it.
class MZAssetExportSession : public objc::Object {
 public:
  static std::shared_ptr<MZAssetExportSession> exportSessionWithAsset(
      std::shared_ptr<av::Asset> asset, unsigned long preset);
  MZAssetExportSession();  // init
  ~MZAssetExportSession() override;
  // initWithAsset:preset:
  void initWithAsset(std::shared_ptr<av::Asset> asset, unsigned long preset);

  const std::shared_ptr<av::Asset>& asset() const { return asset_; }
  unsigned long preset() const { return preset_; }
  void setPreset(unsigned long preset) { preset_ = preset; }
  std::shared_ptr<const av::VideoComposition> videoComposition() const { return videoComposition_; }
  void setVideoComposition(std::shared_ptr<const av::VideoComposition> composition);
  std::shared_ptr<const av::MutableAudioMix> audioMix() const { return audioMix_; }
  void setAudioMix(std::shared_ptr<const av::MutableAudioMix> mix);
  const std::string& outputFileType() const { return outputFileType_; }
  void setOutputFileType(std::string type) { outputFileType_ = std::move(type); }
  const std::optional<std::filesystem::path>& outputURL() const { return outputURL_; }
  void setOutputURL(std::optional<std::filesystem::path> url) { outputURL_ = std::move(url); }
  // nullptr: the defaults.
  const std::shared_ptr<const Json>& videoOutputSettings() const { return videoOutputSettings_; }
  void setVideoOutputSettings(const Json* settings);
  const std::shared_ptr<const Json>& videoSettings() const { return videoSettings_; }
  void setVideoSettings(const Json* settings);
  const std::shared_ptr<const Json>& audioSettings() const { return audioSettings_; }
  void setAudioSettings(const Json* settings);
  av::TimeRange timeRange() const { return timeRange_; }
  void setTimeRange(const av::TimeRange& range) { timeRange_ = range; }
  bool shouldOptimizeForNetworkUse() const { return optimizeForNetworkUse_; }
  void setShouldOptimizeForNetworkUse(bool optimize) { optimizeForNetworkUse_ = optimize; }
  const std::vector<av::MetadataItem>& metadata() const { return metadata_; }
  void setMetadata(std::vector<av::MetadataItem> metadata) { metadata_ = std::move(metadata); }
  std::shared_ptr<MZAssetExportSessionDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZAssetExportSessionDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  float progress() const { return progress_.load(); }
  bool cancelled() const { return cancelled_.load(); }
  // The stored error, else the writer's, else the reader's.
  std::optional<ns::Error> error() const;
  // 2 writing, 3 completed, 4 failed, 5 cancelled, 0 otherwise.
  long status() const;
  // Kilobytes the export should take.
  float estimatedExportSize() const;

  // `handler` is required (a contract violation without one) and called exactly once.
  void exportAsynchronouslyWithCompletionHandler(ns::OnceFunction<void()> handler);
  // Not from the session's own queues.
  void cancelExport();

  // The default settings and the preset rule, for callers and tests.
  static Json defaultVideoSettings(cg::Size size, unsigned long preset);
  static Json defaultAudioSettings();
  static long averageBitRateForSize(double width, double height);

 private:
  void setupAudioUsingTracks(const std::vector<std::shared_ptr<av::AssetTrack>>& tracks);
  void setupVideoUsingTracks(const std::vector<std::shared_ptr<av::AssetTrack>>& tracks);
  void beginReadWriteOnAudio();
  void beginReadWriteOnVideo();
  bool readWrite(bool video);
  void markInputComplete(const std::shared_ptr<av::AssetWriterInput>& input,
                         std::optional<ns::Error> error);
  void didAppendToInput(const std::shared_ptr<av::AssetWriterInput>& input, const av::Time& time);
  std::shared_ptr<av::VideoComposition> buildDefaultVideoComposition() const;
  std::shared_ptr<av::VideoComposition> fixedCompositionWithAsset() const;
  void groupEmptied();
  void complete();
  void setProgress(float progress);
  void reset();
  void storeError(ns::Error error);

  std::shared_ptr<av::Asset> asset_;
  unsigned long preset_ = 0;
  std::shared_ptr<const av::VideoComposition> videoComposition_;
  std::shared_ptr<const av::MutableAudioMix> audioMix_;
  std::string outputFileType_;
  std::optional<std::filesystem::path> outputURL_;
  std::shared_ptr<const Json> videoOutputSettings_, videoSettings_, audioSettings_;
  av::TimeRange timeRange_;
  bool optimizeForNetworkUse_ = false;
  std::vector<av::MetadataItem> metadata_;
  std::weak_ptr<MZAssetExportSessionDelegate> delegate_;

  std::atomic<float> progress_{0};
  std::atomic<bool> cancelled_{false};
  int videoOrientation_ = 0;
  cg::Size inputBufferSize_;
  double duration_ = 0;

  mutable base::Mutex mutex_;  // what the queues share with the main thread
  std::optional<ns::Error> error_ GUARDED_BY(mutex_);
  bool failedByReader_ GUARDED_BY(mutex_) = false;
  std::shared_ptr<av::AssetReader> reader_;
  std::shared_ptr<av::AssetReaderOutput> videoOutput_, audioOutput_;
  std::shared_ptr<av::AssetWriter> writer_;
  std::shared_ptr<av::AssetWriterInput> videoInput_, audioInput_;
  std::shared_ptr<av::AssetWriterInputPixelBufferAdaptor> adaptor_;
  ns::OnceFunction<void()> completionHandler_;
  bool needsLeaveAudio_ = false, needsLeaveVideo_ = false;
  std::shared_ptr<dispatch::Queue> audioQueue_, videoQueue_;
  std::shared_ptr<dispatch::Group> group_;
};
