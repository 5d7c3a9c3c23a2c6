#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Data.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/photos/ImageRequestOptions.h"
#include "platform/photos/PhotosTypes.h"

namespace ph {
class Asset;
}
namespace ui {
class Image;
}

// Asks the photo library for an asset's data or picture, from iCloud when it must, keeping an
// animated GIF whole. Answers come where the photo library gives them; only the progress of an
// iCloud download is moved to the main queue. Any thread.
class JRPHAssetManager {
 public:
  using DataCompletion =
      std::function<void(std::shared_ptr<const ns::Data> data, const Json& info, bool degraded)>;
  using ImageCompletion =
      std::function<void(std::shared_ptr<ui::Image> image, const Json& info, bool degraded)>;

  static bool jr_IsGif(const ph::Asset& asset);
  // 0 when `asset` is none (the completion then has nothing at once).
  static ph::ImageRequestID jr_GetPhotoDataWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                     DataCompletion completion,
                                                     ph::AssetProgressHandler progressHandler);
  // A picture whose shorter side is `photoWidth`.
  static ph::ImageRequestID jr_GetPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                 double photoWidth, ImageCompletion completion,
                                                 ph::AssetProgressHandler progressHandler);
};
