#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/photos/ImageManager.h"

namespace ph {

// An image manager that prepares pictures ahead: after startCaching, a request for the same
// item, size and mode is answered from the prepared picture (final at once, no degraded
// answer). Thread-safe.
class CachingImageManager : public ImageManager {
 public:
  bool allowsCachingHighQualityImages() const { return allowsHighQuality_; }
  void setAllowsCachingHighQualityImages(bool allows) { allowsHighQuality_ = allows; }

  void startCachingImagesForAssets(const std::vector<std::shared_ptr<Asset>>& assets,
                                   cg::Size targetSize, ImageContentMode contentMode,
                                   const ImageRequestOptions& options);
  void stopCachingImagesForAssets(const std::vector<std::shared_ptr<Asset>>& assets,
                                  cg::Size targetSize, ImageContentMode contentMode,
                                  const ImageRequestOptions& options);
  void stopCachingImagesForAllAssets();
  std::size_t cachedImageCount();

  ImageRequestID requestImageForAsset(const std::shared_ptr<Asset>& asset, cg::Size targetSize,
                                      ImageContentMode contentMode,
                                      const ImageRequestOptions& options,
                                      ImageHandler resultHandler) override;

 private:
  static std::string keyFor(const Asset& asset, cg::Size targetSize, ImageContentMode mode);

  base::Mutex cacheMutex_;
  // A null picture: being prepared.
  std::map<std::string, std::shared_ptr<ui::Image>> cache_ GUARDED_BY(cacheMutex_);
  bool allowsHighQuality_ = true;
};

}  // namespace ph
