#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picker/QNKVAlbumModel.h"
#include "picker/QNKVAssetModel.h"
#include "platform/graphics/Size.h"
#include "platform/objc/Object.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetCollection.h"
#include "platform/photos/FetchOptions.h"
#include "platform/photos/FetchResult.h"
#include "platform/photos/PhotosTypes.h"

namespace ns {
struct Error;
}
namespace ph {
class CachingImageManager;
}
namespace ui {
class Image;
}
class PGGalleryOption;

// What the picker's delegate may refuse. Both answer yes unless overridden.
class QNKVImagePickerControllerDelegate {
 public:
  virtual ~QNKVImagePickerControllerDelegate() = default;
  virtual bool isAlbumCanSelect(const std::string& albumName,
                                const ph::FetchResult<ph::Asset>& result) {
    (void)albumName;
    (void)result;
    return true;
  }
  virtual bool isAssetCanSelect(const std::shared_ptr<ph::Asset>& asset) {
    (void)asset;
    return true;
  }
};

// The one object through which the picker, the gallery and camera plug-ins and the photo editor
// reach the photo library: authorisation, albums, asset models, texts, and the settings and
// crop hand-over fields the picker pages share. One per process. Fetches run on the caller's
// thread and complete before they return; fields are written on the main thread.
class QNKVImageManager {
 public:
  using AlbumCompletion = std::function<void(std::shared_ptr<QNKVAlbumModel> model)>;
  using AlbumsCompletion =
      std::function<void(std::vector<std::shared_ptr<QNKVAlbumModel>> albums)>;
  using AssetsCompletion =
      std::function<void(std::vector<std::shared_ptr<QNKVAssetModel>> models)>;

  static std::shared_ptr<QNKVImageManager> manager();
  // Drops the shared instance; the next `manager()` makes a new one (tests).
  static void deallocManager();

  // The screen values every picker page shares.
  static double screenWidth();
  static double screenScale();
  static cg::Size assetGridThumbnailSize();

  static ph::AuthorizationStatus authorizationStatus();
  // Asks the user when the status is not determined; true only when authorised.
  bool authorizationStatusAuthorized();
  // The completion runs on the main queue once the library has answered.
  void requestAuthorizationWithCompletion(std::function<void()> completion);

  void configKVScreenWidth();
  double photoWidth() const { return photoWidth_; }
  // Also makes the shared screen width half of it.
  void setPhotoWidth(double width);
  long columnNumber() const { return columnNumber_; }
  // Recomputes the grid thumbnail size.
  void setColumnNumber(long columnNumber);

  // The fetch options of album and asset fetches.
  ph::FetchOptions fetchOptions(bool allowPickingVideo, bool allowPickingImage) const;
  void getCameraRollAlbum(bool allowPickingVideo, bool allowPickingImage, bool needFetchAssets,
                          const AlbumCompletion& completion);
  void getAllAlbums(bool allowPickingVideo, bool allowPickingImage, bool needFetchAssets,
                    const AlbumsCompletion& completion);
  // Takes what may be picked from the picker config.
  void getAssetsFromFetchResult(const ph::FetchResult<ph::Asset>& result,
                                const AssetsCompletion& completion);
  void getAssetsFromFetchResult(const ph::FetchResult<ph::Asset>& result, bool allowPickingVideo,
                                bool allowPickingImage, const AssetsCompletion& completion);
  void getAssetFromFetchResult(const ph::FetchResult<ph::Asset>& result, long index,
                               bool allowPickingVideo, bool allowPickingImage,
                               const std::function<void(std::shared_ptr<QNKVAssetModel>)>& completion);
  std::shared_ptr<QNKVAssetModel> assetModelWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                      bool allowPickingVideo,
                                                      bool allowPickingImage);
  QNKVAssetModelMediaType getAssetType(const ph::Asset& asset) const;
  std::shared_ptr<QNKVAlbumModel> modelWithResult(ph::FetchResult<ph::Asset> result,
                                                  std::string name, bool isCameraRoll,
                                                  bool needFetchAssets);

  static std::string getNewTimeFromDurationSecond(long seconds);
  static std::string getBytesFromDataLength(long long length);

  // By object equality: photo-library objects by identifier, others by identity.
  bool isAssetsArray(const std::vector<std::shared_ptr<objc::Object>>& assets,
                     const std::shared_ptr<objc::Object>& asset) const;
  bool isCameraRollAlbum(const ph::AssetCollection& collection) const;
  std::string getAssetIdentifier(const ph::Asset& asset) const { return asset.localIdentifier(); }
  bool isPhotoSelectableWithAsset(const ph::Asset& asset) const;
  cg::Size photoSizeWithAsset(const ph::Asset& asset) const;

  // Settings the picker controller pushes.
  bool shouldFixOrientation = false;
  bool sortAscendingByModificationDate = false;
  bool hideWhenCanNotSelect = false;
  bool isSelectOriginalPhoto = false;
  bool originImageOnly = false;
  std::shared_ptr<ph::CachingImageManager> cachingImageManager;
  std::weak_ptr<QNKVImagePickerControllerDelegate> pickerDelegate;
  double photoPreviewMaxWidth = 0;
  long minPhotoWidthSelectable = 0;
  long minPhotoHeightSelectable = 0;

  // Hand-over fields of the crop-to-size flow; the manager only keeps them.
  std::shared_ptr<PGGalleryOption> option;
  std::function<void(std::shared_ptr<ui::Image> croppedImage)> cropSuccessCallback;
  std::function<void(const ns::Error& error)> cropFailCallback;
  std::function<void(std::shared_ptr<objc::Object> editingController)> cropCancelCallback;
  std::shared_ptr<ui::Image> originalEditImage;
  // The file name of the video being exported.
  std::string filename;

 private:
  double photoWidth_ = 0;
  long columnNumber_ = 0;
};
