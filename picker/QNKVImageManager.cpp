/*
 * Serves the picker's photo-library work from one shared instance: listing albums and assets as
 * models, requesting thumbnails, full images, data and videos, saving into the library and
 * exporting videos to an app folder. manager() creates the instance lazily under a mutex and
 * measures the screen width and scale. With the grid thumbnail size from setColumnNumber, those
 * values drive every image target size. A process reset clears all three and drops the instance.
 * Progress handlers, save answers and composition conversions are moved to the main queue; export
 * answers go through ExportAnswer.
 */
#include "picker/QNKVImageManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <utility>

#include "picker/MZBlurryBrush.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImagePickerConfig.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetExportSession.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/VideoComposition.h"
#include "platform/base/Log.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/photos/AssetChangeRequest.h"
#include "platform/photos/AssetResourceCreationOptions.h"
#include "platform/photos/Collection.h"
#include "platform/photos/FetchOptions.h"
#include "platform/photos/ObjectPlaceholder.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/Screen.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/media/QNVideoInfoModel.h"

namespace {

// Guards sharedManager; manager() and deallocManager() both take it, so creation and reset never
// interleave.
base::Mutex managerMutex;
std::shared_ptr<QNKVImageManager> sharedManager;

// Shared by every picker page; plain values written on the main thread.
double kvScreenWidth = 0;
double kvScreenScale = 0;
// Zero until setColumnNumber runs, and set back to zero by the reset hook.
cg::Size gridThumbnailSize{0, 0};

// A case-sensitive suffix test; false when the tail is longer than the text.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Both values are passed as long long to match %lld, even for one-value patterns; the short
// duration patterns fit the 64-byte buffer.
std::string format(const char* pattern, long long a, long long b = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, a, b);
  return buffer;
}

}  // namespace

std::shared_ptr<QNKVImageManager> QNKVImageManager::manager() {
  // A function-local static registers the reset hook once, on the first call; after a reset the
  // next call builds a fresh instance and measures the screen again.
  static const bool registered = [] {
    base::ProcessState::addResetHook("QNKVImageManager", [] {
      deallocManager();
      kvScreenWidth = 0;
      kvScreenScale = 0;
      gridThumbnailSize = cg::Size{0, 0};
    });
    return true;
  }();
  (void)registered;
  base::MutexLock lock(managerMutex);
  // Width and scale are measured only when the instance is created; after that only
  // configKVScreenWidth, setPhotoWidth and setColumnNumber change them.
  if (!sharedManager) {
    sharedManager = std::make_shared<QNKVImageManager>();
    sharedManager->configKVScreenWidth();
  }
  return sharedManager;
}

void QNKVImageManager::deallocManager() {
  base::MutexLock lock(managerMutex);
  sharedManager.reset();
}

// Static readers of the shared metrics; they give zero before the first manager() call and after a
// reset.
double QNKVImageManager::screenWidth() { return kvScreenWidth; }
double QNKVImageManager::screenScale() { return kvScreenScale; }
cg::Size QNKVImageManager::assetGridThumbnailSize() { return gridThumbnailSize; }

ph::AuthorizationStatus QNKVImageManager::authorizationStatus() {
  return ph::PhotoLibrary::authorizationStatus();
}

// An undecided status starts a request in the background but still returns false for this call;
// only a later check sees the answer.
bool QNKVImageManager::authorizationStatusAuthorized() {
  auto status = authorizationStatus();
  if (status == ph::AuthorizationStatus::NotDetermined) requestAuthorizationWithCompletion(nullptr);
  return status == ph::AuthorizationStatus::Authorized;
}

void QNKVImageManager::requestAuthorizationWithCompletion(ns::OnceFunction<void()> completion) {
  // The request starts from a global queue and the completion hops to the main queue. The status
  // the library reports is dropped, so the completion must read authorizationStatus itself.
  dispatch::globalQueue()->async([completion = std::move(completion)]() mutable {
    ph::PhotoLibrary::requestAuthorization(
        [completion = std::move(completion)](ph::AuthorizationStatus) mutable {
          dispatch::MainQueue::shared()->async([completion = std::move(completion)]() mutable {
            if (completion) std::move(completion)();
          });
        });
  });
}

void QNKVImageManager::configKVScreenWidth() {
  kvScreenWidth = ui::Screen::mainScreen()->bounds().size.width;
  // The scale is 1.5 on screens wider than 700 points and 2 otherwise: a 375-point screen gives 2,
  // a 1024-point one 1.5. It turns point sizes into request pixel sizes.
  kvScreenScale = kvScreenWidth > 700 ? 1.5 : 2;
}

void QNKVImageManager::setPhotoWidth(double width) {
  photoWidth_ = width;
  // Stores half the given width as the screen width, so 750 gives 375; the scale stays as it was.
  kvScreenWidth = width / 2;
}

void QNKVImageManager::setColumnNumber(long columnNumber) {
  // Re-measures the screen first, so any width set by setPhotoWidth is replaced here.
  configKVScreenWidth();
  columnNumber_ = columnNumber;
  // Screen width less 12, split across the columns, less 4. With 375 points and 4 columns: (375 -
  // 12) / 4 - 4 = 86.75 points, which becomes a 173.5-pixel square at scale 2.
  double side = (kvScreenWidth - 8 - 4) / static_cast<double>(columnNumber) - 4;
  gridThumbnailSize = cg::Size{side * kvScreenScale, side * kvScreenScale};
}

ph::FetchOptions QNKVImageManager::fetchOptions(bool allowPickingVideo,
                                                bool allowPickingImage) const {
  ph::FetchOptions options;
  // Each disallowed kind replaces the predicate with a single media-type test; when both flags are
  // false, the second assignment is the one kept.
  if (!allowPickingVideo) options.predicate = "mediaType == 1";
  if (!allowPickingImage) options.predicate = "mediaType == 2";
  // Only the descending setting adds a sort, newest creation date first; the ascending setting
  // keeps the fetch's own order.
  if (!sortAscendingByModificationDate) {
    options.sortDescriptors = {ph::SortDescriptor{"creationDate", false}};
  }
  return options;
}

// Reports the first non-empty smart album whose subtype is the user library, then stops; when none
// matches, the completion is never called.
void QNKVImageManager::getCameraRollAlbum(bool allowPickingVideo, bool allowPickingImage,
                                          bool needFetchAssets, const AlbumCompletion& completion) {
  auto options = fetchOptions(allowPickingVideo, allowPickingImage);
  auto smartAlbums = ph::AssetCollection::fetchAssetCollectionsWithType(
      ph::AssetCollectionType::SmartAlbum, ph::AssetCollectionSubtype::Any);
  for (const auto& collection : smartAlbums) {
    if (!collection || collection->estimatedAssetCount() == 0) continue;
    if (!isCameraRollAlbum(*collection)) continue;
    auto result = ph::Asset::fetchAssetsInAssetCollection(*collection, options);
    auto model =
        modelWithResult(std::move(result), collection->localizedTitle(), true, needFetchAssets);
    if (completion) completion(model);
    return;
  }
}

void QNKVImageManager::getAllAlbums(bool allowPickingVideo, bool allowPickingImage,
                                    bool needFetchAssets, const AlbumsCompletion& completion) {
  auto options = fetchOptions(allowPickingVideo, allowPickingImage);
  using Type = ph::AssetCollectionType;
  using Subtype = ph::AssetCollectionSubtype;
  // Collections from five fetches, kept in this order: my photo stream, all smart albums,
  // top-level user collections, synced albums and shared cloud albums. The album list follows that
  // order, except for the camera roll.
  std::vector<std::vector<std::shared_ptr<ph::Collection>>> fetches;
  auto add = [&fetches](const auto& result) { fetches.emplace_back(result.begin(), result.end()); };
  add(ph::AssetCollection::fetchAssetCollectionsWithType(Type::Album, Subtype::AlbumMyPhotoStream));
  add(ph::AssetCollection::fetchAssetCollectionsWithType(Type::SmartAlbum, Subtype::Any));
  add(ph::Collection::fetchTopLevelUserCollectionsWithOptions());
  add(ph::AssetCollection::fetchAssetCollectionsWithType(Type::Album, Subtype::AlbumSyncedAlbum));
  add(ph::AssetCollection::fetchAssetCollectionsWithType(Type::Album, Subtype::AlbumCloudShared));

  auto delegate = pickerDelegate.lock();
  std::vector<std::shared_ptr<QNKVAlbumModel>> albums;
  for (const auto& fetch : fetches) {
    for (const auto& item : fetch) {
      // Folders are not opened.
      auto collection = std::dynamic_pointer_cast<ph::AssetCollection>(item);
      // The estimate drops empty collections early. The real count after the media filter is
      // checked again below, so an album holding only disallowed kinds is dropped too.
      if (!collection || collection->estimatedAssetCount() == 0) continue;
      auto result = ph::Asset::fetchAssetsInAssetCollection(*collection, options);
      if (result.count() == 0) continue;
      // The delegate can veto an album by its title and filtered result; with no delegate every
      // album passes.
      if (delegate && !delegate->isAlbumCanSelect(collection->localizedTitle(), result)) continue;
      auto subtype = collection->assetCollectionSubtype();
      if (subtype == Subtype::SmartAlbumAllHidden ||
          subtype == Subtype::SmartAlbumRecentlyDeleted) {
        continue;
      }
      // The camera roll goes to the front whichever fetch it came from; if several match, the last
      // one seen ends up first.
      if (isCameraRollAlbum(*collection)) {
        albums.insert(albums.begin(),
                      modelWithResult(std::move(result), collection->localizedTitle(), true,
                                      needFetchAssets));
      } else {
        albums.push_back(modelWithResult(std::move(result), collection->localizedTitle(), false,
                                         needFetchAssets));
      }
    }
  }
  if (completion) completion(std::move(albums));
}

// Takes the allowed kinds from the shared picker config.
void QNKVImageManager::getAssetsFromFetchResult(const ph::FetchResult<ph::Asset>& result,
                                                const AssetsCompletion& completion) {
  auto config = QNKVImagePickerConfig::sharedInstance();
  getAssetsFromFetchResult(result, config->allowPickingVideo(), config->allowPickingImage(),
                           completion);
}

// Keeps the fetch result's order. Rejected assets leave no gap, so model indexes need not match
// result indexes.
void QNKVImageManager::getAssetsFromFetchResult(const ph::FetchResult<ph::Asset>& result,
                                                bool allowPickingVideo, bool allowPickingImage,
                                                const AssetsCompletion& completion) {
  std::vector<std::shared_ptr<QNKVAssetModel>> models;
  for (const auto& asset : result) {
    if (auto model = assetModelWithAsset(asset, allowPickingVideo, allowPickingImage)) {
      models.push_back(std::move(model));
    }
  }
  if (completion) completion(std::move(models));
}

void QNKVImageManager::getAssetFromFetchResult(
    const ph::FetchResult<ph::Asset>& result, long index, bool allowPickingVideo,
    bool allowPickingImage,
    const std::function<void(std::shared_ptr<QNKVAssetModel>)>& completion) {
  std::shared_ptr<QNKVAssetModel> model;
  // A negative index, or an index with no object, yields a null model; the completion runs in
  // every case.
  if (index >= 0) {
    if (auto asset = result.objectAtIndex(static_cast<std::size_t>(index))) {
      model = assetModelWithAsset(asset, allowPickingVideo, allowPickingImage);
    }
  }
  if (completion) completion(model);
}

std::shared_ptr<QNKVAssetModel> QNKVImageManager::assetModelWithAsset(
    const std::shared_ptr<ph::Asset>& asset, bool allowPickingVideo, bool allowPickingImage) {
  if (!asset) return nullptr;
  auto delegate = pickerDelegate.lock();
  // Filters in this order: the delegate's veto, the video and image flags, then the minimum size
  // when hideWhenCanNotSelect is set. Audio items pass the kind checks.
  if (delegate && !delegate->isAssetCanSelect(asset)) return nullptr;
  auto type = getAssetType(*asset);
  using Type = omvi::picker::AssetModelMediaType;
  if (type == Type::Video && !allowPickingVideo) return nullptr;
  if ((type == Type::Photo || type == Type::PhotoGif) && !allowPickingImage) return nullptr;
  if (hideWhenCanNotSelect && !isPhotoSelectableWithAsset(*asset)) return nullptr;
  // Durations go through "%0.0f" and back to whole seconds; non-videos read as 0.
  long seconds = 0;
  // The format rounds to the nearest second: 9.6 seconds prints as 10 and shows as 0:10.
  if (type == Type::Video) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.0f", asset->duration());
    seconds = std::atol(buffer);
  }
  // The three-argument factory is used, so videos also get the slow-motion check.
  return QNKVAssetModel::modelWithAsset(asset, type, getNewTimeFromDurationSecond(seconds));
}

omvi::picker::AssetModelMediaType QNKVImageManager::getAssetType(const ph::Asset& asset) const {
  switch (asset.mediaType()) {
    case ph::AssetMediaType::Video:
      return omvi::picker::AssetModelMediaType::Video;
    case ph::AssetMediaType::Audio:
      return omvi::picker::AssetModelMediaType::Audio;
    // An image whose name ends in lower-case .gif therefore counts as a plain photo.
    case ph::AssetMediaType::Image:
      // Only the upper-case extension counts, as the device's rule does.
      return endsWith(asset.valueForKey("filename").value_or(""), "GIF")
                 ? omvi::picker::AssetModelMediaType::PhotoGif
                 : omvi::picker::AssetModelMediaType::Photo;
    // Any other media type reads as a photo.
    default:
      return omvi::picker::AssetModelMediaType::Photo;
  }
}

std::shared_ptr<QNKVAlbumModel> QNKVImageManager::modelWithResult(ph::FetchResult<ph::Asset> result,
                                                                  std::string name,
                                                                  bool isCameraRoll,
                                                                  bool needFetchAssets) {
  auto model = std::make_shared<QNKVAlbumModel>();
  // Read before result is moved into the model.
  long count = static_cast<long>(result.count());
  model->setResult(std::move(result), needFetchAssets);
  model->setName(std::move(name));
  model->isCameraRoll = isCameraRoll;
  model->count = count;
  return model;
}

// For example, 5 gives 0:05, 42 gives 0:42, 125 gives 2:05 and 600 gives 10:00. Minutes are never
// split into hours, so 3725 gives 62:05.
std::string QNKVImageManager::getNewTimeFromDurationSecond(long seconds) {
  if (seconds < 10) return format("0:0%lld", seconds);
  if (seconds < 60) return format("0:%lld", seconds);
  long minutes = seconds / 60;
  long rest = seconds % 60;
  return rest > 9 ? format("%lld:%lld", minutes, rest) : format("%lld:0%lld", minutes, rest);
}

std::string QNKVImageManager::getBytesFromDataLength(long long length) {
  char buffer[64];
  // There are three bands: 104858 bytes and up in megabytes with one decimal, 1024 and up in whole
  // kilobytes, and the rest in bytes. 2,000,000 is first cut to 1953 whole kilobytes, and 1953 /
  // 1024 shows as 1.9M; 50,000 gives 49K; 512 gives 512B.
  if (length >= 104858) {
    std::snprintf(buffer, sizeof buffer, "%0.1fM", static_cast<double>(length / 1024) / 1024.0);
  } else if (length >= 1024) {
    std::snprintf(buffer, sizeof buffer, "%0.0fK", static_cast<double>(length) / 1024.0);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lldB", length);
  }
  return buffer;
}

// True when the very object is in the list or, when both are photo-library objects, an equal one
// is; other objects match only by identity.
bool QNKVImageManager::isAssetsArray(const std::vector<std::shared_ptr<objc::Object>>& assets,
                                     const std::shared_ptr<objc::Object>& asset) const {
  auto photo = std::dynamic_pointer_cast<ph::Object>(asset);
  return std::any_of(assets.begin(), assets.end(), [&](const std::shared_ptr<objc::Object>& item) {
    if (item == asset) return true;
    auto other = std::dynamic_pointer_cast<ph::Object>(item);
    return photo && other && photo->isEqual(*other);
  });
}

bool QNKVImageManager::isCameraRollAlbum(const ph::AssetCollection& collection) const {
  return collection.assetCollectionSubtype() == ph::AssetCollectionSubtype::SmartAlbumUserLibrary;
}

// Both the pixel width and the pixel height must reach their minimums.
bool QNKVImageManager::isPhotoSelectableWithAsset(const ph::Asset& asset) const {
  return asset.pixelWidth() >= minPhotoWidthSelectable &&
         asset.pixelHeight() >= minPhotoHeightSelectable;
}

cg::Size QNKVImageManager::photoSizeWithAsset(const ph::Asset& asset) const {
  return cg::Size{static_cast<double>(asset.pixelWidth()),
                  static_cast<double>(asset.pixelHeight())};
}

namespace {

// True only for a boolean true under the key; a missing, null or non-boolean value reads as false.
bool flag(const Json& info, const char* key) {
  if (!info.is_object()) return false;
  auto it = info.find(key);
  return it != info.end() && it->is_boolean() && it->get<bool>();
}

// Any non-null value counts, so an error entry of any kind makes this true.
bool has(const Json& info, const char* key) {
  return info.is_object() && info.contains(key) && !info.at(key).is_null();
}

// The same upper-case suffix rule as getAssetType.
bool isGifName(const ph::Asset& asset) {
  return endsWith(asset.valueForKey("filename").value_or(""), "GIF");
}

// Moves the caller's progress handler to the main queue; a stop the caller asks for there
// reaches the download at its next report.
ph::AssetProgressHandler onMainQueue(ph::AssetProgressHandler handler) {
  if (!handler) return nullptr;
  // Shared by the library-side wrapper and the main-queue calls. A stop set on the main thread is
  // seen at the library's next report; the atomic bridges the two threads.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  return [handler = std::move(handler), stopped](
             double progress, const std::optional<ns::Error>& error, bool* stop, const Json& info) {
    if (stopped->load() && stop) *stop = true;
    // Each report is copied to the main queue. The caller's stop lands in a local flag there,
    // because the library's stop pointer cannot be written once the wrapper has returned.
    dispatch::MainQueue::shared()->async([handler, stopped, progress, error, info] {
      bool stopHere = false;
      handler(progress, error, &stopHere, info);
      if (stopHere) stopped->store(true);
    });
  };
}

}  // namespace

cg::Size QNKVImageManager::photoTargetSize(const ph::Asset& asset, double photoWidth) const {
  // Requests narrower than both the screen width and photoPreviewMaxWidth reuse the grid thumbnail
  // size, whatever the asset's shape.
  if (photoWidth < kvScreenWidth && photoWidth < photoPreviewMaxWidth) return gridThumbnailSize;
  // Width over height; a zero height falls back to 1, a square.
  double aspect =
      asset.pixelHeight() > 0 ? static_cast<double>(asset.pixelWidth()) / asset.pixelHeight() : 1;
  if (aspect <= 0) aspect = 1;
  // photoWidth 375 at scale 2 gives 1125, so a 4000 × 3000 photo (aspect 1.33) gets 1125 × 843.75.
  // A 3:1 panorama is widened to 3375 × 1125, so its height is 1125 rather than 375. Aspects under
  // 0.2 halve the width.
  double width = photoWidth * kvScreenScale * 1.5;
  if (aspect > 1.8) width *= aspect;
  if (aspect < 0.2) width *= 0.5;
  return cg::Size{width, width / aspect};
}

// The short overloads fill photoWidth with the smaller of the screen width and
// photoPreviewMaxWidth, pass no progress handler and allow network access.
ph::ImageRequestID QNKVImageManager::getPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                       PhotoCompletion completion) {
  return getPhotoWithAsset(asset, std::min(kvScreenWidth, photoPreviewMaxWidth),
                           std::move(completion), nullptr, true);
}

ph::ImageRequestID QNKVImageManager::getPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                       double photoWidth,
                                                       PhotoCompletion completion) {
  return getPhotoWithAsset(asset, photoWidth, std::move(completion), nullptr, true);
}

ph::ImageRequestID QNKVImageManager::getPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                       PhotoCompletion completion,
                                                       ProgressHandler progressHandler,
                                                       bool networkAccessAllowed) {
  return getPhotoWithAsset(asset, std::min(kvScreenWidth, photoPreviewMaxWidth),
                           std::move(completion), std::move(progressHandler), networkAccessAllowed);
}

ph::ImageRequestID QNKVImageManager::getPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                       double photoWidth,
                                                       PhotoCompletion completion,
                                                       ProgressHandler progressHandler,
                                                       bool networkAccessAllowed) {
  // A null asset returns the invalid request ID, and the completion is never called.
  if (!asset) return ph::kInvalidImageRequestID;
  cg::Size target = photoTargetSize(*asset, photoWidth);
  ph::ImageRequestOptions options;
  options.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
  // Holds the newest image delivered so far, often a degraded one, so the cloud paths below can
  // fall back on it when a download gives nothing; the mutex guards it across the callbacks of the
  // nested requests.
  struct Last {
    base::Mutex mutex;
    std::shared_ptr<ui::Image> image;
  };
  auto last = std::make_shared<Last>();
  // The callbacks hold the manager strongly, so it lives until the library stops calling back,
  // even after deallocManager.
  auto self = shared_from_this();
  auto progress = onMainQueue(std::move(progressHandler));
  return ph::ImageManager::defaultManager()->requestImageForAsset(
      asset, target, ph::ImageContentMode::AspectFill, options,
      [self, asset, target, last, completion, progress, networkAccessAllowed](
          std::shared_ptr<ui::Image> image, const Json& info) {
        if (image) {
          base::MutexLock lock(last->mutex);
          last->image = image;
        }
        // This may run more than once per request, once for each delivered image; the degraded
        // flag from info tells a first low-quality image from the final one.
        if (image && !flag(info, ph::kImageCancelledKey) && !has(info, ph::kImageErrorKey)) {
          if (completion) {
            completion(self->fixOrientation(image), info,
                       flag(info, ph::kImageResultIsDegradedKey));
          }
        }
        // A failed request for a cloud item with network allowed is not final: it goes on to the
        // download below.
        const bool inCloud = has(info, ph::kImageResultIsInCloudKey);
        // A picture that cannot be made still ends the request, so callers' failure paths run.
        if (!image && !flag(info, ph::kImageCancelledKey) && has(info, ph::kImageErrorKey) &&
            !(inCloud && networkAccessAllowed)) {
          if (completion) completion(nullptr, info, false);
          return;
        }
        // Stops when an image arrived, network access is off or the item is not marked as in the
        // cloud; only a missing image of a cloud item with network allowed is downloaded.
        if (image || !networkAccessAllowed || !inCloud) return;
        // Videos go through downloadVideoPicture; if that yields nothing, the last image seen,
        // possibly null, is handed on.
        if (asset->mediaType() == ph::AssetMediaType::Video) {
          self->downloadVideoPicture(
              asset, target, progress,
              [last, completion](std::shared_ptr<ui::Image> photo, const Json& pictureInfo) {
                if (!photo) {
                  base::MutexLock lock(last->mutex);
                  photo = last->image;
                }
                if (completion) completion(std::move(photo), pictureInfo, false);
              });
          return;
        }
        // Other kinds are fetched as data with the caller's progress handler, then decoded and
        // scaled here.
        ph::ImageRequestOptions download;
        download.progressHandler = progress;
        download.networkAccessAllowed = true;
        download.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
        ph::ImageManager::defaultManager()->requestImageDataForAsset(
            asset, download,
            [self, target, last, completion](std::optional<ns::Data> data,
                                             std::optional<std::string>, ui::ImageOrientation,
                                             const Json& dataInfo) {
              std::shared_ptr<ui::Image> result;
              // Decoded no larger than the target it is scaled to, so that photos past the
              // decode limits still show.
              auto decoded =
                  data ? ui::Image::reducedImageWithData(
                             *data,
                             static_cast<int>(std::ceil(std::max(target.width, target.height))))
                       : nullptr;
              if (decoded) {
                decoded = ui::Image::imageWithCGImage(decoded->CGImage(), 0.1,
                                                      decoded->imageOrientation());
              }
              // scaleImage only shrinks, down to the target computed above; a decode or scale that
              // yields nothing falls back to the last image seen.
              if (decoded) result = self->scaleImage(decoded, target);
              if (!result) {
                base::MutexLock lock(last->mutex);
                result = last->image;
              }
              // The degraded flag is false for this final answer, even when it carries the
              // fallback image.
              if (completion) completion(self->fixOrientation(result), dataInfo, false);
            });
      });
}

// Both answers carry the picture's info. A failed video download answers on the main queue; the
// picture answer comes wherever the library calls it.
void QNKVImageManager::downloadVideoPicture(
    const std::shared_ptr<ph::Asset>& asset, cg::Size target, ph::AssetProgressHandler progress,
    std::function<void(std::shared_ptr<ui::Image>, const Json& info)> completion) {
  // A video's picture is a frame of the video: the whole item comes down first.
  ph::VideoRequestOptions download;
  download.networkAccessAllowed = true;
  download.progressHandler = std::move(progress);
  auto self = shared_from_this();
  ph::ImageManager::defaultManager()->requestAVAssetForVideo(
      asset, download,
      [self, asset, target, completion](std::shared_ptr<av::Asset> video, const Json& info) {
        if (!video) {
          dispatch::MainQueue::shared()->async([completion, info] { completion(nullptr, info); });
          return;
        }
        // Once the video is local, the picture is requested in high quality, so a single final
        // image is delivered.
        ph::ImageRequestOptions local;
        local.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
        local.deliveryMode = ph::ImageRequestOptionsDeliveryMode::HighQualityFormat;
        ph::ImageManager::defaultManager()->requestImageForAsset(
            asset, target, ph::ImageContentMode::AspectFill, local,
            [self, completion](std::shared_ptr<ui::Image> image, const Json& pictureInfo) {
              completion(self->fixOrientation(image), pictureInfo);
            });
      });
}

// The caller's completion goes straight to the library; only the progress handler is moved to the
// main queue. Network access is allowed.
ph::ImageRequestID QNKVImageManager::requestImageDataForAsset(
    const std::shared_ptr<ph::Asset>& asset, ImageDataCompletion completion,
    ProgressHandler progressHandler) {
  ph::ImageRequestOptions options;
  options.progressHandler = onMainQueue(std::move(progressHandler));
  options.networkAccessAllowed = true;
  options.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
  return ph::ImageManager::defaultManager()->requestImageDataForAsset(asset, options,
                                                                      std::move(completion));
}

void QNKVImageManager::getOriginalPhotoDataWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                     OriginalDataCompletion completion) {
  if (!asset) return;
  ph::ImageRequestOptions options;
  options.networkAccessAllowed = true;
  // A name ending in GIF asks for the original version of the data rather than the current one;
  // other photos use the default version.
  if (isGifName(*asset)) options.version = ph::ImageRequestOptionsVersion::Original;
  options.deliveryMode = ph::ImageRequestOptionsDeliveryMode::HighQualityFormat;
  ph::ImageManager::defaultManager()->requestImageDataForAsset(
      asset, options,
      [completion = std::move(completion)](std::optional<ns::Data> data, std::optional<std::string>,
                                           ui::ImageOrientation, const Json& info) {
        // Missing data, a cancel or any error ends silently, without calling the completion. The
        // degraded flag is always false here.
        if (!data || flag(info, ph::kImageCancelledKey) || has(info, ph::kImageErrorKey)) return;
        if (completion) completion(*data, info, false);
      });
}

void QNKVImageManager::getOriginalPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                 PhotoCompletion newCompletion) {
  if (!asset) return;
  ph::ImageRequestOptions options;
  options.networkAccessAllowed = true;
  options.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
  auto self = shared_from_this();
  // Requests the maximum size with aspect fit. Failures end without calling the completion, and
  // the completion may run more than once, with the degraded flag.
  ph::ImageManager::defaultManager()->requestImageForAsset(
      asset, ph::kImageManagerMaximumSize, ph::ImageContentMode::AspectFit, options,
      [self, completion = std::move(newCompletion)](std::shared_ptr<ui::Image> image,
                                                    const Json& info) {
        if (!image || flag(info, ph::kImageCancelledKey) || has(info, ph::kImageErrorKey)) return;
        if (completion) {
          completion(self->fixOrientation(image), info, flag(info, ph::kImageResultIsDegradedKey));
        }
      });
}

// Drops the degraded flag, so this caller cannot tell a first low-quality image from the final
// one.
void QNKVImageManager::getOriginalPhotoWithAsset(
    const std::shared_ptr<ph::Asset>& asset,
    std::function<void(std::shared_ptr<ui::Image> photo, const Json& info)> completion) {
  getOriginalPhotoWithAsset(asset, [completion = std::move(completion)](
                                       std::shared_ptr<ui::Image> photo, const Json& info, bool) {
    if (completion) completion(std::move(photo), info);
  });
}

void QNKVImageManager::getPostImageWithAlbumModel(
    const QNKVAlbumModel& model, std::function<void(std::shared_ptr<ui::Image>)> completion) {
  // The newest item in either order.
  auto asset =
      sortAscendingByModificationDate ? model.result().lastObject() : model.result().firstObject();
  if (!asset) return;
  // Asks at 80 points wide; when that is below both kvScreenWidth and photoPreviewMaxWidth, the
  // grid thumbnail size is requested. The completion runs once for each delivered image.
  getPhotoWithAsset(
      asset, 80,
      [completion = std::move(completion)](std::shared_ptr<ui::Image> photo, const Json&, bool) {
        if (completion) completion(std::move(photo));
      });
}

void QNKVImageManager::getVideoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                         PlayerItemCompletion completion) {
  getVideoWithAsset(asset, nullptr, std::move(completion));
}

// Passes the completion to the library unchanged; a null asset does nothing.
void QNKVImageManager::getVideoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                         ProgressHandler progressHandler,
                                         PlayerItemCompletion completion) {
  if (!asset) return;
  ph::VideoRequestOptions options;
  options.networkAccessAllowed = true;
  options.progressHandler = onMainQueue(std::move(progressHandler));
  ph::ImageManager::defaultManager()->requestPlayerItemForVideo(asset, options,
                                                                std::move(completion));
}

void QNKVImageManager::getPhotosBytesWithArray(
    const std::vector<std::shared_ptr<QNKVAssetModel>>& photos,
    std::function<void(const std::string& totalBytes)> completion) {
  // An empty list answers "0B" at once.
  if (photos.empty()) {
    if (completion) completion("0B");
    return;
  }
  struct Tally {
    base::Mutex mutex;
    long long total = 0;
    std::size_t answers = 0;
  };
  auto tally = std::make_shared<Tally>();
  // The sum is reported only when the number of answers reaches the number of models given.
  const std::size_t expected = photos.size();
  ph::ImageRequestOptions options;
  options.resizeMode = ph::ImageRequestOptionsResizeMode::Fast;
  options.networkAccessAllowed = true;
  for (const auto& model : photos) {
    auto asset = std::dynamic_pointer_cast<ph::Asset>(model->asset);
    if (!asset) continue;
    bool isVideo = model->type == omvi::picker::AssetModelMediaType::Video;
    ph::ImageManager::defaultManager()->requestImageDataForAsset(
        asset, options,
        [tally, expected, isVideo, completion](std::optional<ns::Data> data,
                                               std::optional<std::string>, ui::ImageOrientation,
                                               const Json&) {
          // A video's answer reports "video" at once and adds to neither the total nor the answer
          // count.
          if (isVideo) {
            if (completion) completion("video");
            return;
          }
          std::string text;
          {
            base::MutexLock lock(tally->mutex);
            tally->total += data ? static_cast<long long>(data->size()) : 0;
            // The text is formed under the lock, but the completion runs after the lock is
            // released. For example, sizes of 1000, 2000 and 500,000 bytes total 503,000, shown as
            // 0.5M.
            if (++tally->answers != expected) return;
            text = getBytesFromDataLength(tally->total);
          }
          if (completion) completion(text);
        });
  }
}

std::shared_ptr<ui::Image> QNKVImageManager::scaleImage(const std::shared_ptr<ui::Image>& image,
                                                        cg::Size size) const {
  // Only shrinks: a null image, or one no wider than the target, comes back as is. Otherwise it is
  // drawn into the target's full width and height, so its own aspect is not kept.
  if (!image || image->size().width <= size.width) return image;
  // Scale 1 makes the result's pixels equal the target's numbers, which photoTargetSize already
  // gives in pixels.
  ui::GraphicsBeginImageContextWithOptions(size, false, 1);
  auto context = ui::GraphicsGetCurrentContext();
  if (!context) return image;
  image->drawInRect(*context, cg::Rect{{0, 0}, size});
  auto scaled = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return scaled;
}

std::shared_ptr<ui::Image> QNKVImageManager::fixOrientation(
    const std::shared_ptr<ui::Image>& image) const {
  // With shouldFixOrientation off, images pass through untouched.
  if (!shouldFixOrientation || !image) return image;
  return UIImage_MZBlurryBrush::MZME_fixOrientation(image);
}

namespace {

// Now, or just after the library's newest item when the clock (a manual one) is behind it: a
// new item is the newest, last in the grid, and never taken for an item that was there.
ns::Date newItemDate() {
  const ns::Date now = ns::Date::now();
  ph::FetchOptions options;
  options.sortDescriptors = {{"creationDate", false}};
  options.fetchLimit = 1;
  auto newest = ph::Asset::fetchAssetsWithOptions(options).firstObject();
  auto date = newest ? newest->creationDate() : std::nullopt;
  // If the newest item is dated 10:00:05 and the clock reads 10:00:00, the new item is dated
  // 10:00:06.
  if (date && date->timeIntervalSince1970() >= now.timeIntervalSince1970()) {
    return date->dateByAddingTimeInterval(1);
  }
  return now;
}

// One change block that adds a resource, then the completion on the main queue.
void saveResource(const std::function<void(ph::AssetCreationRequest&)>& addResource,
                  const char* failureKey, QNKVImageManager::SaveCompletion completion) {
  // Filled inside the change block and read in the completion; the shared holder outlives both,
  // and it stays empty if the block never ran.
  auto placeholder = std::make_shared<std::shared_ptr<ph::ObjectPlaceholder>>();
  // Worked out before the change starts, by a fetch on the calling thread.
  const ns::Date created = newItemDate();
  ph::PhotoLibrary::sharedPhotoLibrary()->performChanges(
      [addResource, placeholder, created] {
        auto request = ph::AssetCreationRequest::creationRequestForAsset();
        addResource(*request);
        request->setCreationDate(created);
        *placeholder = request->placeholderForCreatedAsset();
      },
      [placeholder, failureKey, completion = std::move(completion)](
          bool success, std::optional<ns::Error> error) mutable {
        dispatch::MainQueue::shared()->async([placeholder, failureKey,
                                              completion = std::move(completion), success,
                                              error = std::move(error)]() mutable {
          if (success) {
            if (completion) {
              // The new item's local identifier, or an empty string when no placeholder was made.
              std::move(completion)(std::nullopt,
                                    *placeholder ? (*placeholder)->localIdentifier() : "");
            }
            return;
          }
          // Callers wait for an answer: a failure without an error still gets one.
          if (!error) error = ns::Error("gallery", -1);
          std::string message = QNLocalizable::devLocalizedStringForKey(failureKey);
          if (auto at = message.find("%@"); at != std::string::npos) {
            message.replace(at, 2, error->localizedDescription());
          }
          base::log(base::LogLevel::kError, message);
          if (completion) std::move(completion)(error, "");
        });
      });
}

}  // namespace

void QNKVImageManager::savePhotoWithImage(const std::shared_ptr<ui::Image>& image,
                                          SaveCompletion completion) {
  std::optional<ns::Data> jpeg;
  // JPEG at quality 0.9; a null image or a failed encoding saves empty data.
  if (image) jpeg = ui::ImageJPEGRepresentation(*image, 0.9);
  saveResource(
      [jpeg](ph::AssetCreationRequest& request) {
        ph::AssetResourceCreationOptions options;
        options.shouldMoveFile = true;
        request.addResourceWithType(ph::AssetResourceType::Photo, jpeg.value_or(ns::Data{}),
                                    options);
      },
      "Error saving photo: %@", std::move(completion));
}

void QNKVImageManager::saveVideoWithUrl(const ns::Url& url, SaveCompletion completion) {
  saveResource(
      [url](ph::AssetCreationRequest& request) {
        ph::AssetResourceCreationOptions options;
        // This option asks the library to move the file at url into the library rather than copy
        // it.
        options.shouldMoveFile = true;
        request.addResourceWithType(ph::AssetResourceType::Video, url, options);
      },
      "Error saving video: %@", std::move(completion));
}

// For example, IMG_0042.MOV with kind origin gives IMG_0042_origin.mp4, and a.b.mov gives
// a_origin.mp4, because the first dot ends the stem.
std::string QNKVImageManager::videoOutputFilename(const std::string& libraryFilename,
                                                  const std::string& kind) {
  // Only the last path component may reach a file name.
  std::string name = libraryFilename;
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (auto dot = name.find('.'); dot != std::string::npos) {
    return name.substr(0, dot) + "_" + kind + ".mp4";
  }
  // A name with no dot becomes the current milliseconds followed by a number from 0 to 99, with no
  // separator between them.
  auto millis = static_cast<long long>(ns::Date::now().timeIntervalSince1970() * 1000);
  static base::Mutex randomMutex;
  static std::mt19937 random{std::random_device{}()};
  int number;
  {
    base::MutexLock lock(randomMutex);
    number = static_cast<int>(random() % 100);
  }
  return std::to_string(millis) + std::to_string(number) + "_" + kind + ".mp4";
}

// getVideoOutputPathWithAsset writes the name from a library callback and videoOutputPath reads
// it, possibly on other threads, so both go through the mutex.
std::string QNKVImageManager::filename() const {
  base::MutexLock lock(filenameMutex_);
  return filename_;
}

void QNKVImageManager::setFilename(std::string name) {
  base::MutexLock lock(filenameMutex_);
  filename_ = std::move(name);
}

// The getters and setters of all three callbacks share cropMutex_.
QNKVImageManager::CropSuccessCallback QNKVImageManager::cropSuccessCallback() const {
  base::MutexLock lock(cropMutex_);
  return cropSuccessCallback_;
}

void QNKVImageManager::setCropSuccessCallback(CropSuccessCallback callback) {
  base::MutexLock lock(cropMutex_);
  cropSuccessCallback_ = std::move(callback);
}

QNKVImageManager::CropFailCallback QNKVImageManager::cropFailCallback() const {
  base::MutexLock lock(cropMutex_);
  return cropFailCallback_;
}

void QNKVImageManager::setCropFailCallback(CropFailCallback callback) {
  base::MutexLock lock(cropMutex_);
  cropFailCallback_ = std::move(callback);
}

QNKVImageManager::CropCancelCallback QNKVImageManager::cropCancelCallback() const {
  base::MutexLock lock(cropMutex_);
  return cropCancelCallback_;
}

void QNKVImageManager::setCropCancelCallback(CropCancelCallback callback) {
  base::MutexLock lock(cropMutex_);
  cropCancelCallback_ = std::move(callback);
}

// Taking a callback empties its slot, so a second taker gets nothing.
QNKVImageManager::CropSuccessCallback QNKVImageManager::takeCropSuccessCallback() {
  base::MutexLock lock(cropMutex_);
  return std::exchange(cropSuccessCallback_, nullptr);
}

QNKVImageManager::CropFailCallback QNKVImageManager::takeCropFailCallback() {
  base::MutexLock lock(cropMutex_);
  return std::exchange(cropFailCallback_, nullptr);
}

namespace {

constexpr const char* kVideoExportFailed = "Video export failed";

std::string devText(const char* key) { return QNLocalizable::devLocalizedStringForKey(key); }

// The one answer of an export: whichever of success and failure comes first.
struct ExportAnswer {
  QNKVImageManager::ExportSuccess success;
  QNKVImageManager::ExportFailure failure;

  void succeed(const std::string& path) const {
    if (success) success(path);
  }
  void fail(const std::string& message, const std::optional<ns::Error>& error) const {
    if (failure) failure(message, error);
  }
};

const char* exportStatusName(av::AssetExportSessionStatus status) {
  switch (status) {
    case av::AssetExportSessionStatus::Waiting:
      return "AVAssetExportSessionStatusWaiting";
    case av::AssetExportSessionStatus::Exporting:
      return "AVAssetExportSessionStatusExporting";
    case av::AssetExportSessionStatus::Completed:
      return "AVAssetExportSessionStatusCompleted";
    case av::AssetExportSessionStatus::Failed:
      return "AVAssetExportSessionStatusFailed";
    case av::AssetExportSessionStatus::Cancelled:
      return "AVAssetExportSessionStatusCancelled";
    default:
      return "AVAssetExportSessionStatusUnknown";
  }
}

}  // namespace

// Domain gallery and code -100, with the reason in the user info; the cloud path below adds an
// underlying error to it.
ns::Error QNKVImageManager::unknownFormatError() {
  return ns::Error("gallery", -100, Json{{"reason", "unknown format"}});
}

// Returns nothing when there is no option, the save path is empty, no free name is found or the
// folder handle cannot be duplicated; callers turn that into a failure with no error.
std::optional<QNKVImageManager::VideoOutput> QNKVImageManager::videoOutputPath(
    const std::string& kind) const {
  std::optional<std::string> folder;
  if (option) folder = option->savePath();
  if (!folder || folder->empty()) return std::nullopt;
  // The app's writable roots are its own folders: a fresh app may not have made them yet.
  for (auto root : {PTPathUtil::kPrivateDocuments, PTPathUtil::kPublicDocuments,
                    PTPathUtil::kPublicDownloads}) {
    PTPathUtil::ensureDirExist(PTPathUtil::rootPath(root, nullptr));
  }
  // A name already taken gets "(1)", "(2)", ...: an earlier answer's file stays as it is.
  auto place = PTPathUtil::newFilePlace(*folder, videoOutputFilename(filename(), kind), "", "",
                                        false, nullptr);
  if (!place || place->name.empty()) return std::nullopt;
  // The result holds its own duplicate of the folder handle, shared by every copy of the result.
  auto held = place->folder.duplicate();
  if (!held) return std::nullopt;
  return VideoOutput{std::make_shared<const ns::FileDescriptor>(std::move(*held)), place->name,
                     place->displayPath()};
}

// The two-argument forms pass the 960 × 540 preset, and the success-only form also passes a null
// failure handler.
void QNKVImageManager::getVideoOutputPathWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                   ExportSuccess success, ExportFailure failure) {
  getVideoOutputPathWithAsset(asset, av::kAssetExportPreset960x540, std::move(success),
                              std::move(failure));
}

void QNKVImageManager::getVideoOutputPathWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                   ExportSuccess completion) {
  getVideoOutputPathWithAsset(asset, std::move(completion), nullptr);
}

void QNKVImageManager::getVideoOutputPathWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                   const std::string& /*presetName*/,
                                                   ExportSuccess success, ExportFailure failure) {
  ExportAnswer answer{std::move(success), std::move(failure)};
  // A null asset fails at once, on the caller's thread, with the unknown-format error.
  if (!asset) {
    answer.fail(devText(kVideoExportFailed), unknownFormatError());
    return;
  }
  ph::VideoRequestOptions options;
  options.version = ph::VideoRequestOptionsVersion::Current;
  options.deliveryMode = ph::VideoRequestOptionsDeliveryMode::HighQualityFormat;
  options.networkAccessAllowed = true;
  options.progressHandler = [](double, const std::optional<ns::Error>&, bool*, const Json&) {};
  auto self = shared_from_this();
  ph::ImageManager::defaultManager()->requestAVAssetForVideo(
      asset, options, [self, asset, answer](std::shared_ptr<av::Asset> video, const Json& info) {
        // The library's file name is stored before any export, because videoOutputPath builds the
        // output name from it.
        self->setFilename(asset->valueForKey("filename").value_or(""));
        // A composition is first written out to a temporary MP4 and exported from there; if no
        // file results, the export fails with unknown format.
        if (auto composition = std::dynamic_pointer_cast<av::Composition>(video)) {
          self->convertAVCompositionToAvasset(
              composition, [self, answer](std::shared_ptr<av::Asset> file) {
                if (!file) {
                  answer.fail(devText(kVideoExportFailed), unknownFormatError());
                  return;
                }
                self->qnExportAssetVideo(file, answer.success, answer.failure);
              });
          return;
        }
        if (video) {
          self->qnExportAssetVideo(video, answer.success, answer.failure);
          return;
        }
        // With no video at all the error is unknown format, plus an underlying cloud-download
        // error when info marks the item as in the cloud and failed.
        ns::Error error = unknownFormatError();
        // A video kept in iCloud that did not come down says so below.
        if (has(info, ph::kImageResultIsInCloudKey) && has(info, ph::kImageErrorKey)) {
          Json userInfo = error.userInfo();
          userInfo[ns::kUnderlyingErrorKey] =
              Json{{"domain", ph::kCloudErrorDomain}, {"code", ph::kCloudErrorDownloadFailed}};
          error = ns::Error(error.domain, error.code, std::move(userInfo));
        }
        answer.fail(devText(kVideoExportFailed), error);
      });
}

void QNKVImageManager::convertAVCompositionToAvasset(
    const std::shared_ptr<av::Composition>& composition,
    ns::OnceFunction<void(std::shared_ptr<av::Asset>)> completion) {
  // Every answer of the conversion goes through onMain, so the completion runs on the main queue.
  auto onMain = [completion = std::move(completion)](std::shared_ptr<av::Asset> asset) mutable {
    dispatch::MainQueue::shared()->async([completion = std::move(completion), asset]() mutable {
      if (completion) std::move(completion)(asset);
    });
  };
  auto session = av::AssetExportSession::exportSessionWithAsset(
      composition, av::kAssetExportPresetHighestQuality);
  if (!session) {
    onMain(nullptr);
    return;
  }
  // A random 32-bit number names the temporary file, as in 123456video.mp4.
  std::uint32_t number;
  {
    static base::Mutex randomMutex;
    static std::mt19937 random{std::random_device{}()};
    base::MutexLock lock(randomMutex);
    number = static_cast<std::uint32_t>(random());
  }
  auto output = ns::temporaryDirectory() / (std::to_string(number) + "video.mp4");
  session->setOutputURL(output);
  session->setOutputFileType(av::kFileTypeMPEG4);
  session->setShouldOptimizeForNetworkUse(true);
  session->exportAsynchronouslyWithCompletionHandler(
      [session, output, onMain = std::move(onMain)]() mutable {
        // Any status other than completed answers null.
        if (session->status() == av::AssetExportSessionStatus::Completed) {
          onMain(av::Asset::assetWithPath(output));
        } else {
          onMain(nullptr);
        }
      });
}

void QNKVImageManager::qnExportAssetVideo(const std::shared_ptr<av::Asset>& asset,
                                          ExportSuccess success, ExportFailure failure) {
  ExportAnswer answer{std::move(success), std::move(failure)};
  // The name kind is compressMedium when the option asks for compression and origin otherwise.
  const bool compress = option && option->videoCompress();
  auto output = videoOutputPath(compress ? "compressMedium" : "origin");
  if (!output) {
    answer.fail(devText(kVideoExportFailed), std::nullopt);
    return;
  }
  // Only a file asset, not a composition, is compressed or copied; anything else, null included,
  // fails with no error.
  const bool isFile = asset && !std::dynamic_pointer_cast<av::Composition>(asset);
  if (isFile && compress) {
    QNVideoInfoModel::compressVideoWithVideoUrl(
        ns::Url::fileUrlWithPath(asset->path()), output->path(),
        [answer, output = *output](const std::optional<Json>& result) {
          // Success is read from a tempFilePath key in the result; the answer gives the displayed
          // output path, not a file URL.
          if (result && result->is_object() && result->contains("tempFilePath")) {
            answer.succeed(output.shown);
            return;
          }
          answer.fail("Video compressd failed", std::nullopt);
        });
    return;
  }
  std::optional<ns::Error> error;
  if (isFile) {
    auto copied = ns::FileManager::copyItem(asset->path(), output->path());
    if (copied.ok()) {
      // The copy path answers with a file URL string, unlike the compress path's plain shown path.
      answer.succeed(ns::Url::fileUrlWithPath(output->shown).absoluteString());
      return;
    }
    error = copied.error();
  }
  answer.fail(devText(kVideoExportFailed), error);
}

void QNKVImageManager::startExportVideoWithVideoSource(VideoSource source,
                                                       const std::string& presetName,
                                                       ExportSuccess success,
                                                       ExportFailure failure) {
  auto self = shared_from_this();
  ExportAnswer answer{std::move(success), std::move(failure)};
  // The whole export is set up on a global queue; nothing here moves the answers to the main
  // queue.
  dispatch::globalQueue()->async([self, source = std::move(source), presetName, answer] {
    std::shared_ptr<av::AssetExportSession> session;
    std::shared_ptr<av::Asset> asset;
    // A given session brings its own asset, and a file asset gets a new session with presetName. A
    // composition with no session ends in the unsupported-type failure below.
    if (auto given = std::get_if<std::shared_ptr<av::AssetExportSession>>(&source)) {
      session = *given;
      if (session) asset = session->asset();
    } else if (auto file = std::get_if<std::shared_ptr<av::Asset>>(&source)) {
      asset = *file;
      // Only a file asset gets a new session.
      if (asset && !std::dynamic_pointer_cast<av::Composition>(asset)) {
        session = av::AssetExportSession::exportSessionWithAsset(asset, presetName);
      }
    }
    auto info = QNVideoInfoModel::getVideoInfoByAsset(asset);
    std::vector<std::string> types;
    if (session) types = session->supportedFileTypes();
    if (types.empty()) {
      answer.fail(devText("This video type does not currently support export"), std::nullopt);
      return;
    }
    // MP4 is used when the session supports it; otherwise the first type the session lists.
    bool mp4 = std::find(types.begin(), types.end(), av::kFileTypeMPEG4) != types.end();
    session->setOutputFileType(mp4 ? av::kFileTypeMPEG4 : types.front());
    auto output = self->videoOutputPath("compressed");
    if (!output) {
      answer.fail(devText(kVideoExportFailed), std::nullopt);
      return;
    }
    session->setOutputURL(output->path());
    session->setShouldOptimizeForNetworkUse(true);
    if (info && info->videoComposition()) {
      // With compression on, the render size is halved and cut to whole numbers: 1920 × 1080
      // becomes 960 × 540, and a height of 1081 also becomes 540.
      if (self->option && self->option->videoCompress()) {
        info->videoComposition()->setRenderSize(
            cg::Size{static_cast<double>(static_cast<long>(info->width() / 2)),
                     static_cast<double>(static_cast<long>(info->height() / 2))});
      }
      session->setVideoComposition(info->videoComposition());
    }
    // The folder stays open until the session is done writing in it.
    session->exportAsynchronouslyWithCompletionHandler([session, answer, output = *output] {
      auto status = session->status();
      base::log(base::LogLevel::kInfo, exportStatusName(status));
      switch (status) {
        case av::AssetExportSessionStatus::Completed:
          answer.succeed(output.shown);
          break;
        case av::AssetExportSessionStatus::Failed:
          answer.fail(devText(kVideoExportFailed), session->error());
          break;
        case av::AssetExportSessionStatus::Cancelled:
          answer.fail(devText("Export task has been cancelled"), std::nullopt);
          break;
        // Waiting, exporting and unknown statuses give no answer.
        default:
          break;
      }
    });
  });
}
