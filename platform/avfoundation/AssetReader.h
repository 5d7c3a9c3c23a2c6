#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/PixelBuffer.h"
#include "platform/avfoundation/Time.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/Result.h"

namespace av {

class Asset;
class AssetTrack;
class MutableAudioMix;
class VideoComposition;
class AssetReader;

// With the device's numbering.
enum class AssetReaderStatus { Unknown = 0, Reading = 1, Completed = 2, Failed = 3, Cancelled = 4 };

// Where a reader's samples come out (the device's AVAssetReaderOutput). Decoding happens on the
// thread that asks for the next sample; one thread at a time per output.
class AssetReaderOutput {
 public:
  virtual ~AssetReaderOutput();

  const std::string& mediaType() const { return mediaType_; }
  // Samples are never shared with the reader here; kept for callers that set it.
  bool alwaysCopiesSampleData() const { return alwaysCopies_; }
  void setAlwaysCopiesSampleData(bool copies) { alwaysCopies_ = copies; }

  // The next sample in presentation order; nullptr at the end, on failure (the reader's status
  // says which) or before the reader started.
  SampleBufferRef copyNextSampleBuffer();

 protected:
  friend class AssetReader;
  AssetReaderOutput(std::string mediaType, std::vector<std::shared_ptr<AssetTrack>> tracks,
                    const Json* settings);
  struct Source;
  // Prepares decoding over the reader's range; an error refuses the start.
  virtual ns::Result<void> start(const Asset& asset, const TimeRange& range) = 0;
  // nullptr at the end.
  virtual ns::Result<SampleBufferRef> produce() = 0;

  std::string mediaType_;
  std::vector<std::shared_ptr<AssetTrack>> tracks_;
  std::shared_ptr<const Json> settings_;
  bool alwaysCopies_ = true;
  std::weak_ptr<AssetReader> reader_;
  std::atomic<bool> ended_{false};
};

// The samples of one track: video frames in the pixel format the settings name ('420v' when
// none), sound as 16-bit 44.1 kHz stereo PCM (or what the settings ask).
class AssetReaderTrackOutput : public AssetReaderOutput {
 public:
  static std::shared_ptr<AssetReaderTrackOutput> assetReaderTrackOutputWithTrack(
      std::shared_ptr<AssetTrack> track, const Json* outputSettings);
  ~AssetReaderTrackOutput() override;

 private:
  AssetReaderTrackOutput(std::shared_ptr<AssetTrack> track, const Json* settings);
  ns::Result<void> start(const Asset& asset, const TimeRange& range) override;
  ns::Result<SampleBufferRef> produce() override;
  std::unique_ptr<Source> source_;
};

// The sound of several tracks mixed: each at the mix's volume for its track ID, summed without
// normalising, then clipped.
class AssetReaderAudioMixOutput : public AssetReaderOutput {
 public:
  static std::shared_ptr<AssetReaderAudioMixOutput> assetReaderAudioMixOutputWithAudioTracks(
      std::vector<std::shared_ptr<AssetTrack>> tracks, const Json* audioSettings);
  ~AssetReaderAudioMixOutput() override;

  std::shared_ptr<const MutableAudioMix> audioMix() const { return audioMix_; }
  void setAudioMix(std::shared_ptr<const MutableAudioMix> mix) { audioMix_ = std::move(mix); }

 private:
  AssetReaderAudioMixOutput(std::vector<std::shared_ptr<AssetTrack>> tracks, const Json* settings);
  ns::Result<void> start(const Asset& asset, const TimeRange& range) override;
  ns::Result<SampleBufferRef> produce() override;
  std::shared_ptr<const MutableAudioMix> audioMix_;
  std::unique_ptr<Source> source_;
};

// Frames drawn by a video composition over video tracks, one every frame duration.
class AssetReaderVideoCompositionOutput : public AssetReaderOutput {
 public:
  static std::shared_ptr<AssetReaderVideoCompositionOutput>
  assetReaderVideoCompositionOutputWithVideoTracks(std::vector<std::shared_ptr<AssetTrack>> tracks,
                                                   const Json* videoSettings);
  ~AssetReaderVideoCompositionOutput() override;

  std::shared_ptr<const VideoComposition> videoComposition() const { return composition_; }
  void setVideoComposition(std::shared_ptr<const VideoComposition> composition) {
    composition_ = std::move(composition);
  }

 private:
  AssetReaderVideoCompositionOutput(std::vector<std::shared_ptr<AssetTrack>> tracks,
                                    const Json* settings);
  ns::Result<void> start(const Asset& asset, const TimeRange& range) override;
  ns::Result<SampleBufferRef> produce() override;
  struct Drawn;
  // nullopt after the last frame.
  ns::Result<std::optional<Drawn>> draw();
  ns::Result<Drawn> handle(Drawn drawn);
  ns::Result<SampleBufferRef> package(Drawn drawn);

  std::shared_ptr<const VideoComposition> composition_;
  std::unique_ptr<Source> source_;
  struct Stages;
  std::unique_ptr<Stages> stages_;  // last: stopped before the rest goes
};

// Reads decoded samples of an asset (a file or a composition) over a time range through its
// outputs (the device's AVAssetReader). Thread-safe; each output is read from one thread.
class AssetReader : public std::enable_shared_from_this<AssetReader> {
 public:
  // nullptr with the error for no asset or one that does not load.
  static std::shared_ptr<AssetReader> assetReaderWithAsset(std::shared_ptr<Asset> asset,
                                                           ns::Error* error = nullptr);

  const std::shared_ptr<Asset>& asset() const { return asset_; }
  // The whole asset by default (start zero, duration positive infinity).
  TimeRange timeRange() const;
  void setTimeRange(const TimeRange& range);

  bool canAddOutput(const std::shared_ptr<AssetReaderOutput>& output) const;
  void addOutput(std::shared_ptr<AssetReaderOutput> output);
  std::vector<std::shared_ptr<AssetReaderOutput>> outputs() const;

  // False with status failed and the error when an output cannot start.
  bool startReading();
  void cancelReading();
  AssetReaderStatus status() const;
  std::optional<ns::Error> error() const;

  explicit AssetReader(std::shared_ptr<Asset> asset) : asset_(std::move(asset)) {}

 private:
  friend class AssetReaderOutput;
  void outputEnded();
  void outputFailed(ns::Error error);

  std::shared_ptr<Asset> asset_;
  mutable base::Mutex mutex_;
  TimeRange timeRange_ GUARDED_BY(mutex_) = TimeRange::make(Time::zero(), Time::infinity());
  std::vector<std::shared_ptr<AssetReaderOutput>> outputs_ GUARDED_BY(mutex_);
  AssetReaderStatus status_ GUARDED_BY(mutex_) = AssetReaderStatus::Unknown;
  std::optional<ns::Error> error_ GUARDED_BY(mutex_);
};

}  // namespace av
