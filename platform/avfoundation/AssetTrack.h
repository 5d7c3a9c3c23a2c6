#pragma once

#include <string>

#include "platform/avfoundation/Time.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Size.h"

namespace av {

// The device's media type names.
inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";
inline constexpr const char* kMediaTypeSubtitle = "sbtl";

// One track of an asset, as read from the file when the asset loaded. Immutable; any thread.
class AssetTrack {
 public:
  struct Properties {
    int trackID = 0;
    std::string mediaType;
    // Pixels as stored, before the preferred transform turns them for display.
    cg::Size naturalSize;
    // How the stored frames are turned for display (the file's display matrix).
    cg::AffineTransform preferredTransform;
    // Frames per second; 0 for tracks without frames.
    float nominalFrameRate = 0;
    // Bits per second over the track's duration.
    float estimatedDataRate = 0;
    Time duration;
  };

  explicit AssetTrack(Properties properties) : properties_(std::move(properties)) {}

  int trackID() const { return properties_.trackID; }
  const std::string& mediaType() const { return properties_.mediaType; }
  cg::Size naturalSize() const { return properties_.naturalSize; }
  cg::AffineTransform preferredTransform() const { return properties_.preferredTransform; }
  float nominalFrameRate() const { return properties_.nominalFrameRate; }
  float estimatedDataRate() const { return properties_.estimatedDataRate; }
  Time duration() const { return properties_.duration; }

 private:
  Properties properties_;
};

}  // namespace av
