#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "picker/QNKVAlbumModel.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVImagePickerControllerDelegate.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/graphics/Size.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/Object.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetCollection.h"
#include "platform/photos/FetchOptions.h"
#include "platform/photos/FetchResult.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/ImageRequestOptions.h"
#include "platform/photos/PhotosTypes.h"

namespace ns {
struct Error;
class Url;
}  // namespace ns
namespace av {
class Asset;
class AssetExportSession;
class Composition;
}  // namespace av
namespace ph {
class CachingImageManager;
}
namespace ui {
class Image;
}
class PGGalleryOption;

// The one object through which the picker, the gallery and camera plug-ins and the photo editor
// reach the photo library: authorisation, albums, asset models, texts, and the settings and
// crop hand-over fields the picker pages share. One per process. Fetches run on the caller's
// thread and complete before they return; fields are written on the main thread.
class QNKVImageManager : public std::enable_shared_from_this<QNKVImageManager> {
 public:
  using PhotoCompletion =
      std::function<void(std::shared_ptr<ui::Image> photo, const Json& info, bool isDegraded)>;
  // Always called on the main queue.
  using ProgressHandler = ph::AssetProgressHandler;
  using ImageDataCompletion = ph::ImageManager::DataHandler;
  using OriginalDataCompletion =
      std::function<void(const ns::Data& data, const Json& info, bool isDegraded)>;
  using PlayerItemCompletion = ph::ImageManager::PlayerItemHandler;
  using AlbumCompletion = std::function<void(std::shared_ptr<QNKVAlbumModel> model)>;
  using AlbumsCompletion = std::function<void(std::vector<std::shared_ptr<QNKVAlbumModel>> albums)>;
  using AssetsCompletion = std::function<void(std::vector<std::shared_ptr<QNKVAssetModel>> models)>;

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
  void requestAuthorizationWithCompletion(ns::OnceFunction<void()> completion);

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
  void getAssetFromFetchResult(
      const ph::FetchResult<ph::Asset>& result, long index, bool allowPickingVideo,
      bool allowPickingImage,
      const std::function<void(std::shared_ptr<QNKVAssetModel>)>& completion);
  std::shared_ptr<QNKVAssetModel> assetModelWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                                      bool allowPickingVideo,
                                                      bool allowPickingImage);
  omvi::picker::AssetModelMediaType getAssetType(const ph::Asset& asset) const;
  std::shared_ptr<QNKVAlbumModel> modelWithResult(ph::FetchResult<ph::Asset> result,
                                                  std::string name, bool isCameraRoll,
                                                  bool needFetchAssets);

  static std::string getNewTimeFromDurationSecond(long seconds);
  static std::string getBytesFromDataLength(long long length);

  // The total size of the selection's data, or "video" as soon as a video answers.
  void getPhotosBytesWithArray(const std::vector<std::shared_ptr<QNKVAssetModel>>& photos,
                               std::function<void(const std::string& totalBytes)> completion);

  // Pictures of an asset: the preview width by default; answers as the library gives them
  // (possibly degraded first), upright; an item kept in iCloud is downloaded when allowed (a
  // video as a whole, reporting its progress, then its picture taken as a local one's).
  ph::ImageRequestID getPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                       PhotoCompletion completion);
  ph::ImageRequestID getPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset, double photoWidth,
                                       PhotoCompletion completion);
  ph::ImageRequestID getPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                       PhotoCompletion completion, ProgressHandler progressHandler,
                                       bool networkAccessAllowed);
  ph::ImageRequestID getPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset, double photoWidth,
                                       PhotoCompletion completion, ProgressHandler progressHandler,
                                       bool networkAccessAllowed);
  // The pixel size a picture request of `photoWidth` points asks for.
  cg::Size photoTargetSize(const ph::Asset& asset, double photoWidth) const;
  ph::ImageRequestID requestImageDataForAsset(const std::shared_ptr<ph::Asset>& asset,
                                              ImageDataCompletion completion,
                                              ProgressHandler progressHandler);
  // A GIF's original keeps its frames; called only with data.
  void getOriginalPhotoDataWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                     OriginalDataCompletion completion);
  void getOriginalPhotoWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                 PhotoCompletion newCompletion);
  void getOriginalPhotoWithAsset(
      const std::shared_ptr<ph::Asset>& asset,
      std::function<void(std::shared_ptr<ui::Image> photo, const Json& info)> completion);
  // The album's newest item at 80 points; every answer, degraded ones included.
  void getPostImageWithAlbumModel(const QNKVAlbumModel& model,
                                  std::function<void(std::shared_ptr<ui::Image>)> completion);
  void getVideoWithAsset(const std::shared_ptr<ph::Asset>& asset, PlayerItemCompletion completion);
  void getVideoWithAsset(const std::shared_ptr<ph::Asset>& asset, ProgressHandler progressHandler,
                         PlayerItemCompletion completion);

  // Called on the main queue: no error and the new asset's local identifier when saved; a
  // failure always comes with an error.
  using SaveCompletion = ns::OnceFunction<void(const std::optional<ns::Error>& error,
                                               const std::string& localIdentifier)>;
  // The image as JPEG (quality 0.9), dated now.
  void savePhotoWithImage(const std::shared_ptr<ui::Image>& image, SaveCompletion completion);
  // The file moves into the library.
  void saveVideoWithUrl(const ns::Url& url, SaveCompletion completion);

  // The file name a video export writes: the library name's part before its first "." (reduced
  // to its last path component) with "_" + `kind` + ".mp4" ("origin", "compressMedium",
  // "compressed"); a name without "." gives the time in milliseconds and a number below 100.
  static std::string videoOutputFilename(const std::string& libraryFilename,
                                         const std::string& kind);

  // Video export into the active option's save path. Success gets the written file as a
  // "file:" URL text (a copy) or the compressor's path; failure a message and, when there is
  // one, an error. Both are called once, on the queue the work ends on.
  using ExportSuccess = std::function<void(const std::string& outputPath)>;
  using ExportFailure =
      std::function<void(const std::string& errorMessage, const std::optional<ns::Error>& error)>;
  // The export error of a video that is neither a file nor a composition.
  static ns::Error unknownFormatError();
  void getVideoOutputPathWithAsset(const std::shared_ptr<ph::Asset>& asset, ExportSuccess success,
                                   ExportFailure failure);
  // The preset is not used for photo-library assets.
  void getVideoOutputPathWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                   const std::string& presetName, ExportSuccess success,
                                   ExportFailure failure);
  void getVideoOutputPathWithAsset(const std::shared_ptr<ph::Asset>& asset,
                                   ExportSuccess completion);
  // Writes a composition (a slow-motion clip) to a file in the temporary folder, which stays;
  // the completion gets that file's asset, or nothing, on the main queue.
  void convertAVCompositionToAvasset(const std::shared_ptr<av::Composition>& composition,
                                     ns::OnceFunction<void(std::shared_ptr<av::Asset>)> completion);
  // Compresses (the option's `videoCompress`) or copies the asset's file to a free name in the
  // save path.
  void qnExportAssetVideo(const std::shared_ptr<av::Asset>& asset, ExportSuccess success,
                          ExportFailure failure);
  // Exports through an export session (the given one, or a new one of the asset with the
  // preset) on a background queue; with `videoCompress` at half the upright size.
  using VideoSource =
      std::variant<std::shared_ptr<av::AssetExportSession>, std::shared_ptr<av::Asset>>;
  void startExportVideoWithVideoSource(VideoSource source, const std::string& presetName,
                                       ExportSuccess success, ExportFailure failure);
  // Where the export of `kind` writes: a free name in the option's save path, in its folder held
  // open, so the writer reaches the folder the walk reached whatever is renamed meanwhile.
  struct VideoOutput {
    std::shared_ptr<const ns::FileDescriptor> folder;
    std::string name;
    // The file's absolute path as the page is answered it.
    std::string shown;
    // For writers that open by name: the folder by its descriptor, then the one name.
    std::string path() const { return folder->procPath() + "/" + name; }
  };
  // Nothing when the page may not write there.
  std::optional<VideoOutput> videoOutputPath(const std::string& kind) const;

  // Shrinks an image wider than the target to exactly the target (scale 1).
  std::shared_ptr<ui::Image> scaleImage(const std::shared_ptr<ui::Image>& image,
                                        cg::Size size) const;
  ui::ImageOrientation orientationFromImage(const ui::Image& image) const {
    return image.imageOrientation();
  }
  // Upright at scale 1 while `shouldFixOrientation` is set; otherwise the image itself.
  std::shared_ptr<ui::Image> fixOrientation(const std::shared_ptr<ui::Image>& image) const;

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
  std::shared_ptr<ui::Image> originalEditImage;

  // The crop editor's result blocks: the plug-ins set them on the main thread before they open
  // the editor, which answers from a global queue. Any thread.
  using CropSuccessCallback = std::function<void(std::shared_ptr<ui::Image> croppedImage)>;
  using CropFailCallback = std::function<void(const ns::Error& error)>;
  using CropCancelCallback = std::function<void(std::shared_ptr<objc::Object> editingController)>;
  CropSuccessCallback cropSuccessCallback() const;
  void setCropSuccessCallback(CropSuccessCallback callback);
  CropFailCallback cropFailCallback() const;
  void setCropFailCallback(CropFailCallback callback);
  CropCancelCallback cropCancelCallback() const;
  void setCropCancelCallback(CropCancelCallback callback);
  // The block, leaving none behind: of two answers racing to the end only one gets it.
  CropSuccessCallback takeCropSuccessCallback();
  CropFailCallback takeCropFailCallback();

  // The library file name of the video being exported (the last export's).
  std::string filename() const;
  void setFilename(std::string name);

 private:
  // The picture of a video kept in iCloud, once the video is downloaded (`progress` hears the
  // download); nothing, with the download's info, when it fails. Answers on the main queue.
  void downloadVideoPicture(
      const std::shared_ptr<ph::Asset>& asset, cg::Size target, ProgressHandler progress,
      std::function<void(std::shared_ptr<ui::Image>, const Json& info)> completion);

  mutable base::Mutex filenameMutex_;
  std::string filename_ GUARDED_BY(filenameMutex_);
  mutable base::Mutex cropMutex_;
  CropSuccessCallback cropSuccessCallback_ GUARDED_BY(cropMutex_);
  CropFailCallback cropFailCallback_ GUARDED_BY(cropMutex_);
  CropCancelCallback cropCancelCallback_ GUARDED_BY(cropMutex_);
  double photoWidth_ = 0;
  long columnNumber_ = 0;
};
