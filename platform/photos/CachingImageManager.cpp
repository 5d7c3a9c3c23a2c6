/*
 * Keeps prepared pictures in a map keyed by asset identifier, target size and content mode.
 * startCaching reserves a key with a null entry and starts a decode whose picture is stored only
 * if the key is still there; stopping removes keys, which drops stored pictures and makes pending
 * results be discarded. A request that finds a stored picture is answered from it; otherwise the
 * base manager handles it as usual.
 */
#include "platform/photos/CachingImageManager.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"

namespace ph {

// The three parts are joined with |, so the same asset at another size or mode is a separate
// entry.
std::string CachingImageManager::keyFor(const Asset& asset, cg::Size targetSize,
                                        ImageContentMode mode) {
  return asset.localIdentifier() + "|" + std::to_string(targetSize.width) + "x" +
         std::to_string(targetSize.height) + "|" + std::to_string(static_cast<int>(mode));
}

void CachingImageManager::startCachingImagesForAssets(
    const std::vector<std::shared_ptr<Asset>>& assets, cg::Size targetSize,
    ImageContentMode contentMode, const ImageRequestOptions&) {
  // Callbacks hold only a weak pointer, so pending decodes neither keep the manager alive nor
  // touch it once it is gone.
  std::weak_ptr<ImageManager> weak = weak_from_this();
  for (const auto& asset : assets) {
    // Null assets and those the simulation reports as cloud items are not prepared.
    if (!asset || LibrarySimulation::shared().cloudItemFor(asset->localIdentifier(), false))
      continue;
    std::string key = keyFor(*asset, targetSize, contentMode);
    {
      base::MutexLock lock(cacheMutex_);
      // A key already present, prepared or in progress, is not started again; the null entry marks
      // it in progress.
      if (cache_.count(key)) continue;
      cache_[key] = nullptr;
    }
    AssetRecord record = asset->record();
    // Tells the decode whether its result is still wanted: false once the key was stopped or the
    // manager destroyed.
    auto stillWanted = [weak, key] {
      auto self = std::static_pointer_cast<CachingImageManager>(weak.lock());
      if (!self) return false;
      base::MutexLock lock(self->cacheMutex_);
      return self->cache_.contains(key);
    };
    pictureLater(record, targetSize, contentMode, stillWanted,
                 [weak, key](std::shared_ptr<ui::Image> image, bool) {
                   auto self = std::static_pointer_cast<CachingImageManager>(weak.lock());
                   if (!self) return;
                   base::MutexLock lock(self->cacheMutex_);
                   auto it = self->cache_.find(key);
                   // Stopped meanwhile: nothing is kept.
                   if (it != self->cache_.end() && image) it->second = image;
                 });
  }
}

void CachingImageManager::stopCachingImagesForAssets(
    const std::vector<std::shared_ptr<Asset>>& assets, cg::Size targetSize,
    ImageContentMode contentMode, const ImageRequestOptions&) {
  base::MutexLock lock(cacheMutex_);
  for (const auto& asset : assets) {
    if (asset) cache_.erase(keyFor(*asset, targetSize, contentMode));
  }
}

void CachingImageManager::stopCachingImagesForAllAssets() {
  base::MutexLock lock(cacheMutex_);
  cache_.clear();
}

// Counts only finished pictures; null entries still being prepared are left out.
std::size_t CachingImageManager::cachedImageCount() {
  base::MutexLock lock(cacheMutex_);
  std::size_t n = 0;
  for (const auto& [key, image] : cache_) n += image ? 1 : 0;
  return n;
}

ImageRequestID CachingImageManager::requestImageForAsset(const std::shared_ptr<Asset>& asset,
                                                         cg::Size targetSize,
                                                         ImageContentMode contentMode,
                                                         const ImageRequestOptions& options,
                                                         ImageHandler resultHandler) {
  std::shared_ptr<ui::Image> cached;
  if (asset) {
    base::MutexLock lock(cacheMutex_);
    auto it = cache_.find(keyFor(*asset, targetSize, contentMode));
    if (it != cache_.end()) cached = it->second;
  }
  // A missing key or a null entry, still preparing or left null because the decode gave no
  // picture, falls through to the base manager.
  if (!cached) {
    return ImageManager::requestImageForAsset(asset, targetSize, contentMode, options,
                                              std::move(resultHandler));
  }
  // The request is started and finished before the handler runs, and the answer is final, never
  // degraded.
  auto request = start();
  request->finished = true;
  finish(request->id);
  Json info = infoFor(*request);
  info[kImageResultIsDegradedKey] = false;
  // Synchronous requests get the handler on the caller's thread before this returns; others get it
  // on the main queue.
  if (options.synchronous) {
    if (resultHandler) resultHandler(cached, info);
  } else {
    dispatch::MainQueue::shared()->async([resultHandler = std::move(resultHandler), cached, info] {
      if (resultHandler) resultHandler(cached, info);
    });
  }
  return request->id;
}

}  // namespace ph
