#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "picker/QNKVImagePickerControllerDelegate.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/photos/PhotosTypes.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageCallback.h"
#include "runtime/core/SplitReply.h"
#include "runtime/kit/H5CoreImageLoaderDelegate.h"

class PGGalleryOption;
class PGMethod;
class QNKVImagePickerController;

namespace al {
class AssetsLibrary;
}
namespace ns {
class Url;
}

// The "Gallery" feature: lets the user pick photos and videos (`pick:`), exported one after the
// other into the option's save path while the picker stays on screen, and puts images and videos
// into the photo library (`save:`). Operations, picker callbacks and export notices run on the
// main thread; exports on the photo library's and their own queues.
class PGGallery : public PGPlugin,
                  public H5CoreImageLoaderDelegate,
                  public QNKVImagePickerControllerDelegate {
 public:
  // The picker and the alerts are views: called from the page's script thread, every operation
  // runs on the main thread.
  bool runsOnMainThread(const std::string&) const override { return true; }
  static void registerClass();

  // [0] callback id, [1] options, [2] callback id of over-maximum notices:
  // {"multiple", "files": [file URL texts]}.
  void pick(const std::shared_ptr<PGMethod>& command);

  // Picker callbacks.
  void imagePickerController_didFinishPickingPhotos_infos(const Picker& picker,
                                                          const Images& photos,
                                                          const Assets& assets,
                                                          bool isSelectOriginalPhoto,
                                                          const std::vector<Json>& infos) override;
  void imagePickerController_didFinishPickingVideo(const Picker& picker,
                                                   const std::shared_ptr<ui::Image>& cover,
                                                   const std::shared_ptr<ph::Asset>& asset,
                                                   bool isSelectOriginalPhoto) override;
  void kv_imagePickerControllerDidCancel(const Picker& picker) override;
  void kv_imagePickerControllerPickOverMaxCount(const Picker& picker) override;
  // The pick answers error 1 naming the video, and the picker closes.
  bool kv_imagePickerController_didFailToDownloadVideo(
      const Picker& picker, const std::shared_ptr<ph::Asset>& asset) override;
  // The retry prompt's answer: 0 Cancel, 1 Retry.
  void alertView_didDismissWithButtonIndex(const objc::Id& alertView, long buttonIndex);

  void closePickerController();
  void dismissImagePickerController();
  void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) override;

  // The path map: a file's tail from the app's id on (the same for a path and its file URL).
  std::optional<std::string> shortPath(const std::string& path) const;
  void saveShortPath(const std::string& path, const std::shared_ptr<ph::Asset>& asset);
  std::vector<std::shared_ptr<ph::Asset>> getDefalutSelectedAssetURLs(
      const std::vector<std::string>& selected) const;

  // Writes one picked image's data under the option's save path and records it; the file's
  // system path, or nothing when no file was written. Any thread.
  std::optional<std::string> saveImageAsset(ns::Data data, const std::shared_ptr<ph::Asset>& asset,
                                            bool isSelectOriginalPhoto);

  bool hasPendingOperation() const { return hasPendingOperation_; }
  const std::shared_ptr<QNKVImagePickerController>& pickerController() const {
    return pickerController_;
  }
  const std::shared_ptr<PGGalleryOption>& options() const { return mOptions_; }

  // [0] a system path, app-relative path, file URL or web URL, [1] callback id:
  // {"path": the saved file's URL text, or the new asset's URL for a web image}.
  void save(const std::shared_ptr<PGMethod>& command);

  // The photo-library permission as "denied", "authorized" or "notDetermined".
  static std::string authorizationStatus();
  // The older assets library's status: 0 not determined, 1 denied, 2 restricted, 3 authorised.
  int authorizeStatus() override;

  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  void imageLoaded(const omvi::kit::LoadedImage& image, const Json& userInfo) override;
  void imageloadError(const ns::Error& error, const Json& userInfo) override;

  // The status `save:` goes by: for the read-write level from iOS 14 on, else the plain one.
  static ph::AuthorizationStatus phAuthorizationStatus();
  // Whether `text` is a URL of some scheme as a whole ("[a-zA-z]+://[^\s]*").
  static bool isValidUrl(const std::string& text);

 private:
  std::shared_ptr<PGGallery> self();
  void callbakcErrorCode(long code, ph::AuthorizationStatus status);
  // The pick's reply, once: whichever end the pick comes to answers it.
  omvi::core::PageCallback takePickReply();
  // A pick is under way: its call is not answered yet (whatever its callback id), or its picker is
  // on screen and not leaving.
  bool isPickPending() const;
  void presentPicker(const std::shared_ptr<PGGalleryOption>& option);
  // The crop-to-size editor's result blocks on the picker manager.
  void installCropBlocks(const std::shared_ptr<PGGalleryOption>& option);
  void cropSucceeded(const std::shared_ptr<PGGalleryOption>& option,
                     const omvi::core::SplitReply& reply, std::shared_ptr<ui::Image> image);
  void popImgaeControllerWithOptions(const std::shared_ptr<PGGalleryOption>& option);
  void answerBareNumber(omvi::core::PageCallback reply, long code);
  void scheduleDownLoadAssets(std::size_t index);
  void postNotification(const Json& notice);
  void downloadImage(const std::shared_ptr<ph::Asset>& asset, std::size_t index);
  void downloadVideo(const std::shared_ptr<ph::Asset>& asset, std::size_t index);
  // Hands a notice to the main thread without waiting.
  void post(Json notice);
  void dismissPickerWhenChainEnds();
  void parsePHAuthorizationStatusAOperation(ph::AuthorizationStatus status,
                                            const std::shared_ptr<PGMethod>& command,
                                            omvi::core::PageCallback reply, bool asked);
  void saveImageByCommand(const std::shared_ptr<PGMethod>& command, omvi::core::PageCallback reply);
  // A file a walk opened, saved by its descriptor.
  void saveFileToPhotosAlbum(const ns::FileDescriptor& file, const ns::RootedPlace& place,
                             omvi::core::PageCallback reply);
  void saveWebImageToPhotosAlbum(const ns::Url& url, omvi::core::PageCallback reply);
  void saveImageResult(omvi::core::PageCallback reply, const std::optional<std::string>& assetURL,
                       const std::optional<ns::Error>& error);
  // A web image's save in flight: the assets library its load writes with and the call's reply.
  struct PendingLoad {
    std::shared_ptr<al::AssetsLibrary> library;
    omvi::core::PageCallback reply;
  };
  // The save of a load, by the token in its load context; nothing for another's context.
  std::optional<PendingLoad> takeLoad(const Json& context);

  // The current pick.
  std::shared_ptr<QNKVImagePickerController> pickerController_;
  std::shared_ptr<PGGalleryOption> mOptions_;
  // Shared with the crop editor's blocks and the video export, which may end the pick on their
  // own threads; open from the call until its answer.
  omvi::core::SplitReply pickReply_;
  bool hasPendingOperation_ = false;
  Images selectedPhotos_;
  Assets selectedAssets_;
  bool isSelectOriginalPhoto_ = false;
  base::Mutex threadLock_;
  Json tempResultMap_ GUARDED_BY(threadLock_);
  // Runs once the export chain has ended: the picker stays on screen until then.
  std::function<void()> dismissPickerSemaphore_;
  // The retry prompt of a failed video export: what Retry and Cancel continue with.
  std::function<void(bool retry)> icloudfailedsemaphore_;
  bool bReturyDownload_ = false;

  mutable base::Mutex pathMapMutex_;
  std::map<std::string, std::shared_ptr<ph::Asset>> defalutSelectImages_ GUARDED_BY(pathMapMutex_);

  base::Mutex loadsMutex_;
  std::map<std::string, PendingLoad> loads_ GUARDED_BY(loadsMutex_);
  unsigned long nextLoad_ GUARDED_BY(loadsMutex_) = 0;
};
