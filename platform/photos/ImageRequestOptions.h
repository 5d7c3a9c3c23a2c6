#pragma once

#include <functional>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/photos/PhotosTypes.h"

namespace ph {

// Reports a download from iCloud: progress 0 to 1, the error that ended it, a flag to set to
// stop it, and the request's info. Called on a background queue.
using AssetProgressHandler = std::function<void(
    double progress, const std::optional<ns::Error>& error, bool* stop, const Json& info)>;

// How an image or image-data request is served. Plain value.
struct ImageRequestOptions {
  ImageRequestOptionsVersion version = ImageRequestOptionsVersion::Current;
  ImageRequestOptionsDeliveryMode deliveryMode = ImageRequestOptionsDeliveryMode::Opportunistic;
  ImageRequestOptionsResizeMode resizeMode = ImageRequestOptionsResizeMode::Fast;
  // Items kept in iCloud are downloaded; without it they give no image.
  bool networkAccessAllowed = false;
  // Answered on the calling thread before the request returns, once, at full quality.
  bool synchronous = false;
  AssetProgressHandler progressHandler;
};

// How a video request is served. Plain value.
struct VideoRequestOptions {
  // Current hands out a slow-motion clip as a composition, Original as the file.
  VideoRequestOptionsVersion version = VideoRequestOptionsVersion::Current;
  VideoRequestOptionsDeliveryMode deliveryMode = VideoRequestOptionsDeliveryMode::Automatic;
  bool networkAccessAllowed = false;
  AssetProgressHandler progressHandler;
};

}  // namespace ph
