#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/Size.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/ImageRequestOptions.h"
#include "platform/photos/PhotosTypes.h"

namespace av {
class Asset;
class PlayerItem;
}  // namespace av
namespace cg {
class ImageSource;
}  // namespace cg

namespace ph {

class Asset;
struct AssetRecord;

// Serves pictures, data and videos of the library's items. Pictures are sized to the target
// (aspect fill or fit; kImageManagerMaximumSize for the whole picture; never enlarged) by scaled
// JPEG decoding, carry the file's EXIF orientation, and are answered on the main queue: first a
// degraded one, then the final one for opportunistic delivery, one final answer otherwise. They
// are decoded a few at a time (DecodeQueue) and the final ones kept by item and size for a while:
// asked again, a kept picture is the one final answer.
// Image data (the file's bytes unchanged) also comes on the main queue; player items and AV
// assets on a background queue. Every request has a unique non-zero id and can be cancelled
// (one answer with kImageCancelledKey follows unless it has finished). Items kept in iCloud give
// no picture without network access (kImageResultIsInCloudKey); with it they download on the
// process clock, reporting progress on a background queue, until done, stopped or failed.
// Errors in info dictionaries are {"domain", "code", "userInfo"}. Thread-safe.
class ImageManager : public std::enable_shared_from_this<ImageManager> {
 public:
  using ImageHandler = std::function<void(std::shared_ptr<ui::Image> image, const Json& info)>;
  // Data, player items and AV assets have one answer each.
  using DataHandler =
      ns::OnceFunction<void(std::optional<ns::Data> data, std::optional<std::string> dataUTI,
                            ui::ImageOrientation orientation, const Json& info)>;
  using PlayerItemHandler =
      ns::OnceFunction<void(std::shared_ptr<av::PlayerItem> playerItem, const Json& info)>;
  using AVAssetHandler = ns::OnceFunction<void(std::shared_ptr<av::Asset> asset, const Json& info)>;
  // Chooses what requestAVAssetForVideo hands out instead of the usual asset (tests).
  using AVAssetSource = std::function<std::shared_ptr<av::Asset>(const Asset& asset)>;

  static std::shared_ptr<ImageManager> defaultManager();
  ImageManager() = default;
  virtual ~ImageManager() = default;

  virtual ImageRequestID requestImageForAsset(const std::shared_ptr<Asset>& asset,
                                              cg::Size targetSize, ImageContentMode contentMode,
                                              const ImageRequestOptions& options,
                                              ImageHandler resultHandler);
  ImageRequestID requestImageDataForAsset(const std::shared_ptr<Asset>& asset,
                                          const ImageRequestOptions& options,
                                          DataHandler resultHandler);
  ImageRequestID requestPlayerItemForVideo(const std::shared_ptr<Asset>& asset,
                                           const VideoRequestOptions& options,
                                           PlayerItemHandler resultHandler);
  ImageRequestID requestAVAssetForVideo(const std::shared_ptr<Asset>& asset,
                                        const VideoRequestOptions& options,
                                        AVAssetHandler resultHandler);
  void cancelImageRequest(ImageRequestID requestID);

  static void setAVAssetSource(AVAssetSource source);

  // The picture of `record` for a target (display pixels), decoded on the calling thread; from
  // `source` when given (the record's file, opened before).
  static std::shared_ptr<ui::Image> renderImage(
      const AssetRecord& record, cg::Size targetSize, ImageContentMode contentMode,
      double fraction = 1, const std::shared_ptr<cg::ImageSource>& source = nullptr);

 protected:
  struct Request {
    ImageRequestID id = 0;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    // Gives the one answer a cancelled request still gets.
    std::function<void(const Json& info)> answerCancelled;
  };
  std::shared_ptr<Request> start();
  // Gets the item local (downloading it when it waits in iCloud and the network may be used),
  // then runs `ready` on a background queue; `unavailable` gets the info of an item that stays
  // in iCloud (without network, stopped, failed). `video`: the request is for the video itself.
  void whenLocal(const std::shared_ptr<Request>& request, const AssetRecord& record, bool video,
                 bool networkAccessAllowed, const AssetProgressHandler& progress,
                 std::function<void()> ready, std::function<void(Json info)> unavailable);
  Json infoFor(const Request& request) const;
  // The picture of `record` for the target, on the calling thread: the final picture kept from
  // an earlier request for the same size (`kept`), else decoded and kept.
  static std::shared_ptr<ui::Image> pictureNow(
      const AssetRecord& record, cg::Size targetSize, ImageContentMode contentMode,
      bool* kept = nullptr, const std::shared_ptr<cg::ImageSource>& source = nullptr);
  // The same on the decode queue, where a request that is no longer `wanted` when its turn comes
  // is dropped unanswered; a kept picture comes at once. `done` may run on any thread.
  static void pictureLater(const AssetRecord& record, cg::Size targetSize,
                           ImageContentMode contentMode, std::function<bool()> wanted,
                           std::function<void(std::shared_ptr<ui::Image>, bool kept)> done);
  void finish(ImageRequestID id);

 private:
  base::Mutex mutex_;
  std::map<ImageRequestID, std::shared_ptr<Request>> requests_ GUARDED_BY(mutex_);
};

}  // namespace ph
