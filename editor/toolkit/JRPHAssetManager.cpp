/*
 * Fetches a photo-library asset's raw bytes, or a picture sized to a given shorter side, in up to
 * two requests. The first request goes out with the given options. If it returns nothing and the
 * info marks the asset as in iCloud, a second request is sent with network access, and only that
 * one carries the caller's progress handler, moved to the main queue. The completion runs wherever
 * the library answers, with the info and the degraded flag passed through. The returned ID is
 * always that of the first request.
 */
#include "editor/toolkit/JRPHAssetManager.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/ImageManager.h"

namespace {

// True only when the key is present and holds a boolean true; a missing key, a non-boolean value
// or false all give false.
bool infoFlag(const Json& info, const char* key) {
  auto it = info.find(key);
  return it != info.end() && it->is_boolean() && it->get<bool>();
}

// A result counts as failed when the cancelled flag is set or the error key holds a non-null
// value; an absent error key and an explicit null both mean no error.
bool failed(const Json& info) {
  return infoFlag(info, ph::kImageCancelledKey) ||
         (info.contains(ph::kImageErrorKey) && !info[ph::kImageErrorKey].is_null());
}

// The caller's progress handler, on the main queue.
ph::AssetProgressHandler onMain(ph::AssetProgressHandler handler) {
  // An empty handler stays empty, so the retry request gets no progress handler rather than one
  // that forwards to nothing.
  if (!handler) return nullptr;
  return [handler](double progress, const std::optional<ns::Error>& error, bool* stop,
                   const Json& info) {
    // The stop infoFlag belongs to the library's thread: a handler on the main queue cannot set it.
    (void)stop;
    // progress, error and info are captured by value so they outlive this call; the handler gets a
    // local flag, so whatever it writes to stop is dropped.
    dispatch::MainQueue::shared()->async([handler, progress, error, info] {
      bool ignored = false;
      handler(progress, error, &ignored, info);
    });
  };
}

}  // namespace

// An asset with no identifier value yields an empty optional, which never equals the GIF
// identifier, so it counts as not a GIF.
bool JRPHAssetManager::jr_IsGif(const ph::Asset& asset) {
  return asset.valueForKey("uniformTypeIdentifier") ==
         std::optional<std::string>("com.compuserve.gif");
}

ph::ImageRequestID JRPHAssetManager::jr_GetPhotoDataWithAsset(
    const std::shared_ptr<ph::Asset>& asset, DataCompletion completion,
    ph::AssetProgressHandler progressHandler) {
  // With no asset, the completion runs at once on the caller's thread with null data, empty info
  // and degraded false, and 0 stands for no request.
  if (!asset) {
    if (completion) completion(nullptr, Json(), false);
    return 0;
  }
  ph::ImageRequestOptions options;
  options.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
  options.networkAccessAllowed = true;
  const bool gif = jr_IsGif(*asset);
  // Only a GIF asks for the original version; every other asset takes the library's default
  // version.
  if (gif) options.version = ph::ImageRequestOptionsVersion::Original;
  // The manager is captured so that the retry inside the handler reuses the same instance.
  auto manager = ph::ImageManager::defaultManager();
  return manager->requestImageDataForAsset(
      asset, options,
      [asset, gif, manager, completion, progressHandler](std::optional<ns::Data> data,
                                                         std::optional<std::string>,
                                                         ui::ImageOrientation, const Json& info) {
        const bool degraded = infoFlag(info, ph::kImageResultIsDegradedKey);
        // Data that arrives alongside a cancel or error flag does not count as success; it falls
        // through to the last branch instead.
        if (!failed(info) && data) {
          if (completion)
            completion(std::make_shared<const ns::Data>(std::move(*data)), info, degraded);
          return;
        }
        // Retries only when nothing came back and the asset is in iCloud. The retry repeats the
        // first options and adds the progress handler, and its request ID is dropped.
        if (!data && infoFlag(info, ph::kImageResultIsInCloudKey)) {
          ph::ImageRequestOptions retry;
          retry.networkAccessAllowed = true;
          retry.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
          if (gif) retry.version = ph::ImageRequestOptionsVersion::Original;
          retry.progressHandler = onMain(progressHandler);
          manager->requestImageDataForAsset(
              asset, retry,
              [completion](std::optional<ns::Data> again, std::optional<std::string>,
                           ui::ImageOrientation, const Json& againInfo) {
                // The retry's answer is passed on as it is, with no further retry, whether or not
                // it failed.
                if (!completion) return;
                completion(again ? std::make_shared<const ns::Data>(std::move(*again)) : nullptr,
                           againInfo, infoFlag(againInfo, ph::kImageResultIsDegradedKey));
              });
          return;
        }
        // Every other outcome (cancelled, an error, or no data with no iCloud flag) hands over
        // whatever data came with the first info, so callers must check for null.
        if (completion) {
          completion(data ? std::make_shared<const ns::Data>(std::move(*data)) : nullptr, info,
                     degraded);
        }
      });
}

ph::ImageRequestID JRPHAssetManager::jr_GetPhotoWithAsset(
    const std::shared_ptr<ph::Asset>& asset, double photoWidth, ImageCompletion completion,
    ph::AssetProgressHandler progressHandler) {
  if (!asset) {
    if (completion) completion(nullptr, Json(), false);
    return 0;
  }
  // The shorter side becomes photoWidth and the longer side keeps the aspect ratio. With
  // photoWidth 300 a 4000×3000 asset asks for 400×300, a 3000×4000 asset for 300×400, and an asset
  // reporting a zero dimension for 300×300.
  const double pixelWidth = static_cast<double>(asset->pixelWidth());
  const double pixelHeight = static_cast<double>(asset->pixelHeight());
  cg::Size size{photoWidth, photoWidth};
  if (pixelWidth > 0 && pixelHeight > 0) {
    size = pixelWidth > pixelHeight ? cg::Size{photoWidth * pixelWidth / pixelHeight, photoWidth}
                                    : cg::Size{photoWidth, photoWidth * pixelHeight / pixelWidth};
  }
  ph::ImageRequestOptions options;
  // This first request sets no network access; only the iCloud retry below turns it on.
  options.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
  auto manager = ph::ImageManager::defaultManager();
  return manager->requestImageForAsset(
      asset, size, ph::ImageContentMode::AspectFill, options,
      [asset, size, manager, completion, progressHandler](std::shared_ptr<ui::Image> image,
                                                          const Json& info) {
        const bool degraded = infoFlag(info, ph::kImageResultIsDegradedKey);
        if (!failed(info) && image) {
          if (completion) completion(std::move(image), info, degraded);
          return;
        }
        // Same retry rule as the data request, with the same target size and content mode, but
        // there is no GIF version choice here.
        if (!image && infoFlag(info, ph::kImageResultIsInCloudKey)) {
          ph::ImageRequestOptions retry;
          retry.networkAccessAllowed = true;
          retry.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
          retry.progressHandler = onMain(progressHandler);
          manager->requestImageForAsset(
              asset, size, ph::ImageContentMode::AspectFill, retry,
              [completion](std::shared_ptr<ui::Image> again, const Json& againInfo) {
                if (completion) {
                  completion(std::move(again), againInfo,
                             infoFlag(againInfo, ph::kImageResultIsDegradedKey));
                }
              });
          return;
        }
        // A failed or empty result that is not in iCloud reaches the completion with the image
        // (possibly null) and the first info.
        if (completion) completion(std::move(image), info, degraded);
      });
}
