#pragma once

#include <memory>
#include <string>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/Time.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Size.h"

namespace av {

// The device's aperture modes. Frames here carry no clean aperture, so every mode gives the
// encoded pixels.
inline constexpr const char* kAssetImageGeneratorApertureModeCleanAperture = "CleanAperture";
inline constexpr const char* kAssetImageGeneratorApertureModeProductionAperture =
    "ProductionAperture";
inline constexpr const char* kAssetImageGeneratorApertureModeEncodedPixels = "EncodedPixels";

// Still pictures of an asset's first video track (a file's or a composition's), decoded with
// the FFmpeg libraries: the frame showing at a time, turned upright by the track's display
// transform when asked (quarter turns exactly), shrunk to fit a maximum size. Thread-safe (each
// picture opens the files on its own).
class AssetImageGenerator {
 public:
  static std::shared_ptr<AssetImageGenerator> assetImageGeneratorWithAsset(
      std::shared_ptr<Asset> asset);

  explicit AssetImageGenerator(std::shared_ptr<Asset> asset) : asset_(std::move(asset)) {}

  bool appliesPreferredTrackTransform() const { return appliesTransform_; }
  void setAppliesPreferredTrackTransform(bool applies) { appliesTransform_ = applies; }
  // How far from the requested time a frame may be; frames are always taken exactly, which
  // every tolerance allows.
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

 private:
  std::shared_ptr<Asset> asset_;
  bool appliesTransform_ = false;
  cg::Size maximumSize_;
  Time toleranceBefore_ = Time::invalid();
  Time toleranceAfter_ = Time::invalid();
  std::string apertureMode_ = kAssetImageGeneratorApertureModeEncodedPixels;
};

}  // namespace av
