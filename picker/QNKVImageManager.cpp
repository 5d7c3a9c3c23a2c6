#include "picker/QNKVImageManager.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "picker/QNKVImagePickerConfig.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/photos/Collection.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/Screen.h"

namespace {

std::mutex managerMutex;
std::shared_ptr<QNKVImageManager> sharedManager;

// Shared by every picker page; plain values written on the main thread.
double kvScreenWidth = 0;
double kvScreenScale = 0;
cg::Size gridThumbnailSize{0, 0};

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string format(const char* pattern, long long a, long long b = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, a, b);
  return buffer;
}

}  // namespace

std::shared_ptr<QNKVImageManager> QNKVImageManager::manager() {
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
  std::lock_guard lock(managerMutex);
  if (!sharedManager) {
    sharedManager = std::make_shared<QNKVImageManager>();
    sharedManager->configKVScreenWidth();
  }
  return sharedManager;
}

void QNKVImageManager::deallocManager() {
  std::lock_guard lock(managerMutex);
  sharedManager.reset();
}

double QNKVImageManager::screenWidth() { return kvScreenWidth; }
double QNKVImageManager::screenScale() { return kvScreenScale; }
cg::Size QNKVImageManager::assetGridThumbnailSize() { return gridThumbnailSize; }

ph::AuthorizationStatus QNKVImageManager::authorizationStatus() {
  return ph::PhotoLibrary::authorizationStatus();
}

bool QNKVImageManager::authorizationStatusAuthorized() {
  auto status = authorizationStatus();
  if (status == ph::AuthorizationStatus::NotDetermined) requestAuthorizationWithCompletion(nullptr);
  return status == ph::AuthorizationStatus::Authorized;
}

void QNKVImageManager::requestAuthorizationWithCompletion(std::function<void()> completion) {
  dispatch::globalQueue()->async([completion = std::move(completion)]() mutable {
    ph::PhotoLibrary::requestAuthorization(
        [completion = std::move(completion)](ph::AuthorizationStatus) mutable {
          dispatch::MainQueue::shared()->async([completion = std::move(completion)] {
            if (completion) completion();
          });
        });
  });
}

void QNKVImageManager::configKVScreenWidth() {
  kvScreenWidth = ui::Screen::mainScreen()->bounds().size.width;
  kvScreenScale = kvScreenWidth > 700 ? 1.5 : 2;
}

void QNKVImageManager::setPhotoWidth(double width) {
  photoWidth_ = width;
  kvScreenWidth = width / 2;
}

void QNKVImageManager::setColumnNumber(long columnNumber) {
  configKVScreenWidth();
  columnNumber_ = columnNumber;
  double side = (kvScreenWidth - 8 - 4) / static_cast<double>(columnNumber) - 4;
  gridThumbnailSize = cg::Size{side * kvScreenScale, side * kvScreenScale};
}

ph::FetchOptions QNKVImageManager::fetchOptions(bool allowPickingVideo,
                                                bool allowPickingImage) const {
  ph::FetchOptions options;
  if (!allowPickingVideo) options.predicate = "mediaType == 1";
  if (!allowPickingImage) options.predicate = "mediaType == 2";
  if (!sortAscendingByModificationDate) {
    options.sortDescriptors = {ph::SortDescriptor{"creationDate", false}};
  }
  return options;
}

void QNKVImageManager::getCameraRollAlbum(bool allowPickingVideo, bool allowPickingImage,
                                          bool needFetchAssets,
                                          const AlbumCompletion& completion) {
  auto options = fetchOptions(allowPickingVideo, allowPickingImage);
  auto smartAlbums = ph::AssetCollection::fetchAssetCollectionsWithType(
      ph::AssetCollectionType::SmartAlbum, ph::AssetCollectionSubtype::Any);
  for (const auto& collection : smartAlbums) {
    if (!collection || collection->estimatedAssetCount() == 0) continue;
    if (!isCameraRollAlbum(*collection)) continue;
    auto result = ph::Asset::fetchAssetsInAssetCollection(*collection, options);
    auto model = modelWithResult(std::move(result), collection->localizedTitle(), true,
                                 needFetchAssets);
    if (completion) completion(model);
    return;
  }
}

void QNKVImageManager::getAllAlbums(bool allowPickingVideo, bool allowPickingImage,
                                    bool needFetchAssets, const AlbumsCompletion& completion) {
  auto options = fetchOptions(allowPickingVideo, allowPickingImage);
  using Type = ph::AssetCollectionType;
  using Subtype = ph::AssetCollectionSubtype;
  std::vector<std::vector<std::shared_ptr<ph::Collection>>> fetches;
  auto add = [&fetches](const auto& result) {
    fetches.emplace_back(result.begin(), result.end());
  };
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
      if (!collection || collection->estimatedAssetCount() == 0) continue;
      auto result = ph::Asset::fetchAssetsInAssetCollection(*collection, options);
      if (result.count() == 0) continue;
      if (delegate && !delegate->isAlbumCanSelect(collection->localizedTitle(), result)) continue;
      auto subtype = collection->assetCollectionSubtype();
      if (subtype == Subtype::SmartAlbumAllHidden || subtype == Subtype::SmartAlbumRecentlyDeleted) {
        continue;
      }
      if (isCameraRollAlbum(*collection)) {
        albums.insert(albums.begin(), modelWithResult(std::move(result),
                                                      collection->localizedTitle(), true,
                                                      needFetchAssets));
      } else {
        albums.push_back(modelWithResult(std::move(result), collection->localizedTitle(), false,
                                         needFetchAssets));
      }
    }
  }
  if (completion) completion(std::move(albums));
}

void QNKVImageManager::getAssetsFromFetchResult(const ph::FetchResult<ph::Asset>& result,
                                                const AssetsCompletion& completion) {
  auto config = QNKVImagePickerConfig::sharedInstance();
  getAssetsFromFetchResult(result, config->allowPickingVideo(), config->allowPickingImage(),
                           completion);
}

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
  if (delegate && !delegate->isAssetCanSelect(asset)) return nullptr;
  auto type = getAssetType(*asset);
  using Type = QNKVAssetModelMediaType;
  if (type == Type::Video && !allowPickingVideo) return nullptr;
  if ((type == Type::Photo || type == Type::PhotoGif) && !allowPickingImage) return nullptr;
  if (hideWhenCanNotSelect && !isPhotoSelectableWithAsset(*asset)) return nullptr;
  // Durations go through "%0.0f" and back to whole seconds; non-videos read as 0.
  long seconds = 0;
  if (type == Type::Video) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.0f", asset->duration());
    seconds = std::atol(buffer);
  }
  return QNKVAssetModel::modelWithAsset(asset, type, getNewTimeFromDurationSecond(seconds));
}

QNKVAssetModelMediaType QNKVImageManager::getAssetType(const ph::Asset& asset) const {
  switch (asset.mediaType()) {
    case ph::AssetMediaType::Video:
      return QNKVAssetModelMediaType::Video;
    case ph::AssetMediaType::Audio:
      return QNKVAssetModelMediaType::Audio;
    case ph::AssetMediaType::Image:
      // Only the upper-case extension counts, as the device's rule does.
      return endsWith(asset.valueForKey("filename").value_or(""), "GIF")
                 ? QNKVAssetModelMediaType::PhotoGif
                 : QNKVAssetModelMediaType::Photo;
    default:
      return QNKVAssetModelMediaType::Photo;
  }
}

std::shared_ptr<QNKVAlbumModel> QNKVImageManager::modelWithResult(
    ph::FetchResult<ph::Asset> result, std::string name, bool isCameraRoll,
    bool needFetchAssets) {
  auto model = std::make_shared<QNKVAlbumModel>();
  long count = static_cast<long>(result.count());
  model->setResult(std::move(result), needFetchAssets);
  model->setName(std::move(name));
  model->isCameraRoll = isCameraRoll;
  model->count = count;
  return model;
}

std::string QNKVImageManager::getNewTimeFromDurationSecond(long seconds) {
  if (seconds < 10) return format("0:0%lld", seconds);
  if (seconds < 60) return format("0:%lld", seconds);
  long minutes = seconds / 60;
  long rest = seconds % 60;
  return rest > 9 ? format("%lld:%lld", minutes, rest) : format("%lld:0%lld", minutes, rest);
}

std::string QNKVImageManager::getBytesFromDataLength(long long length) {
  char buffer[64];
  if (length >= 104858) {
    std::snprintf(buffer, sizeof buffer, "%0.1fM", static_cast<double>(length / 1024) / 1024.0);
  } else if (length >= 1024) {
    std::snprintf(buffer, sizeof buffer, "%0.0fK", static_cast<double>(length) / 1024.0);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lldB", length);
  }
  return buffer;
}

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

bool QNKVImageManager::isPhotoSelectableWithAsset(const ph::Asset& asset) const {
  return asset.pixelWidth() >= minPhotoWidthSelectable &&
         asset.pixelHeight() >= minPhotoHeightSelectable;
}

cg::Size QNKVImageManager::photoSizeWithAsset(const ph::Asset& asset) const {
  return cg::Size{static_cast<double>(asset.pixelWidth()), static_cast<double>(asset.pixelHeight())};
}
