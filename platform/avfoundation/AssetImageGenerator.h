#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Time.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Size.h"

namespace dispatch {
class SerialQueue;
}

namespace av {

enum class AssetImageGeneratorResult { Succeeded = 0, Failed = 1, Cancelled = 2 };

// The device's aperture modes. Frames here carry no clean aperture, so every mode gives the
// encoded pixels.
inline constexpr const char* kAssetImageGeneratorApertureModeCleanAperture = "CleanAperture";
inline constexpr const char* kAssetImageGeneratorApertureModeProductionAperture =
    "ProductionAperture";
inline constexpr const char* kAssetImageGeneratorApertureModeEncodedPixels = "EncodedPixels";

// Still pictures of an asset's first video track (a file's or a composition's), decoded with
// the FFmpeg libraries: the frame showing at a time, turned upright by the track's display
// transform when asked (quarter turns exactly), shrunk to fit a maximum size. Thread-safe (each
// picture or batch opens the files on its own).
class AssetImageGenerator {
 public:
  // Called once per requested time, on the generator's worker thread: the time exactly as
  // asked, the picture (nullptr unless it succeeded), the picture's own time, the result and
  // the error of a failure.
  using CompletionHandler =
      std::function<void(Time requestedTime, cg::ImageRef image, Time actualTime,
                         AssetImageGeneratorResult result, const std::optional<ns::Error>& error)>;

  static std::shared_ptr<AssetImageGenerator> assetImageGeneratorWithAsset(
      std::shared_ptr<Asset> asset);

  explicit AssetImageGenerator(std::shared_ptr<Asset> asset) : asset_(std::move(asset)) {}

  bool appliesPreferredTrackTransform() const { return appliesTransform_; }
  void setAppliesPreferredTrackTransform(bool applies) { appliesTransform_ = applies; }
  // How far from the requested time the asynchronous pictures may be: a frame decoded on the way
  // within the distance serves. Without a number (the default) and in the one-time call the
  // frame showing at the time is taken, which every tolerance allows.
  Time requestedTimeToleranceBefore() const { return toleranceBefore_; }
  void setRequestedTimeToleranceBefore(Time tolerance) { toleranceBefore_ = tolerance; }
  Time requestedTimeToleranceAfter() const { return toleranceAfter_; }
  void setRequestedTimeToleranceAfter(Time tolerance) { toleranceAfter_ = tolerance; }
  // Zero sides mean no limit; the picture keeps its aspect within the box.
  cg::Size maximumSize() const { return maximumSize_; }
  void setMaximumSize(const cg::Size& size) { maximumSize_ = size; }
  const std::string& apertureMode() const { return apertureMode_; }
  void setApertureMode(std::string mode) { apertureMode_ = std::move(mode); }

  // The frame at `requestedTime` (the last frame for a time past the end); nullptr with the
  // error for an asset without pictures or a file that does not decode. `actualTime` gets the
  // frame's own time.
  cg::ImageRef copyCGImageAtTime(Time requestedTime, Time* actualTime = nullptr,
                                 ns::Error* error = nullptr) const;

  // Every time answered once through `handler`, in time order, from one pass over the track: it
  // repositions only where a key frame lets decoding skip ahead. Batches run one after another.
  void generateCGImagesAsynchronouslyForTimes(std::vector<Time> requestedTimes,
                                              CompletionHandler handler);
  // Times not yet answered are answered as cancelled.
  void cancelAllCGImageGeneration();

 private:
  struct Batch;
  static void run(const Batch& batch);

  std::shared_ptr<Asset> asset_;
  bool appliesTransform_ = false;
  cg::Size maximumSize_;
  Time toleranceBefore_ = Time::invalid();
  Time toleranceAfter_ = Time::invalid();
  std::string apertureMode_ = kAssetImageGeneratorApertureModeEncodedPixels;
  std::shared_ptr<dispatch::SerialQueue> worker_;
  // Batches started before this count are cancelled.
  std::shared_ptr<std::atomic<std::uint64_t>> cancelledBefore_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::atomic<std::uint64_t> nextBatch_ = 0;
};

}  // namespace av
