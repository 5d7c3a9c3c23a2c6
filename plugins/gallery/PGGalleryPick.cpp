// The gallery's pick: permission, the picker, the hand-over and the export chain.
#include <algorithm>

#include "picker/Bundle.h"
#include "picker/CropHandOver.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "platform/base/Log.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Url.h"
#include "platform/photos/AssetsLibrary.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"
#include "plugins/gallery/PGGallery.h"
#include "plugins/gallery/SystemVersion.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/SplitReply.h"

namespace {

// Codes the page receives through toErrorCallback or answerBareNumber. kLimited is never sent as
// an error: callbakcErrorCode answers it by opening the picker or the limited-access alert
// instead.
constexpr long kDenied = 8;
constexpr long kCancelled = -2;
constexpr long kPending = 7;
constexpr long kUnavailable = -3;
constexpr long kLimited = 10;
constexpr long kNoPhoto = -4;
constexpr long kNoFile = -5;
constexpr long kVideoFailed = 1;

using omvi::gallery::atLeastIOS14;

// Looks the key up in the picker bundle's strings; the alerts below take their titles, messages
// and button labels from it.
std::string text(const char* key) { return omvi::picker::Bundle::qnkv_localizedStringForKey(key); }

// Error 1's message for a picked video that did not arrive, naming it by its library file name.
std::string videoFailure(const ph::Asset& asset, bool download) {
  // The file name is JSON-encoded, so it arrives quoted and escaped. For example, IMG_1.MOV that
  // failed to export gives "\"IMG_1.MOV\" could not be exported"; an asset with no name gives the
  // reason after an empty quoted string.
  return Json(asset.valueForKey("filename").value_or("")).dump() +
         (download ? " could not be downloaded from iCloud" : " could not be exported");
}

// Counts as a download failure only when userInfo holds an underlying error object whose domain is
// the cloud error domain. No error, a non-object entry or any other domain make the message say
// the video could not be exported.
bool isDownloadFailure(const std::optional<ns::Error>& error) {
  if (!error) return false;
  const Json& below = error->userInfo().value(ns::kUnderlyingErrorKey, Json());
  return below.is_object() && below.value("domain", "") == ph::kCloudErrorDomain;
}

// From iOS 14 the read-write access level is queried, so a partial grant shows up as Limited;
// earlier systems only have the single status.
ph::AuthorizationStatus libraryStatus() {
  return atLeastIOS14()
             ? ph::PhotoLibrary::authorizationStatusForAccessLevel(ph::AccessLevel::ReadWrite)
             : ph::PhotoLibrary::authorizationStatus();
}

}  // namespace

// Sends an error whose message is the code itself as an integer, not the toErrorCallback form.
void PGGallery::answerBareNumber(omvi::core::PageCallback reply, long code) {
  toCallback(std::move(reply), *SLXPluginResult::resultWithStatus_messageAsInt(
                                   omvi::core::CommandStatus::Error, static_cast<int>(code)));
}

// Paths that answer a pick take the reply from pickReply_ here. installCropBlocks and the
// single-video path copy pickReply_ instead, so they can answer later from another queue.
omvi::core::PageCallback PGGallery::takePickReply() { return pickReply_.take(); }

// pick refuses a new call with kPending while this is true: the reply is still unanswered, or a
// picker exists that is not being dismissed and is shown or on its way on screen.
bool PGGallery::isPickPending() const {
  // A call without a usable callback id is under way as long as one with: it still waits for the
  // photo question, shows its picker or exports, and a second pick would take its option.
  if (pickReply_.isPending()) return true;
  // Once answered, its picker still holds the pick until it leaves.
  return pickerController_ && !pickerController_->isBeingDismissed() &&
         (pickerController_->presentingViewController() || pickerController_->isBeingPresented());
}

void PGGallery::pick(const std::shared_ptr<PGMethod>& command) {
  if (!command) return;
  std::weak_ptr<PGGallery> weak = self();
  // The callback is taken before the pending check, so a refused call still hears kPending on its
  // own reply and the first call's reply stays untouched.
  auto reply = command->takeCallback();
  // A pick not yet answered (waiting for the photo question, on screen, exporting) keeps its call:
  // the new one is refused and the option and reply stay the first's. Once answered, the next
  // pick is taken even while the first picker is still leaving (its presentation waits for that).
  if (isPickPending()) {
    toErrorCallback(std::move(reply), kPending);
    return;
  }
  // The bounds stay a zero rect when there is no page frame or view; the option is parsed against
  // them.
  cg::Rect staff;
  if (auto frame = JSFrameContext(); frame && frame->view()) staff = frame->view()->bounds();
  auto option = PGGalleryOption::optionWithJSON(command->objectAt(1, "options"), staff);
  // A save folder no file can be written to is told now, not after the user picked.
  if (option->savePath() && !PTPathUtil::isPathText(*option->savePath())) {
    answerBareNumber(std::move(reply), kNoFile);
    return;
  }
  command->warnNestedKeys(1, "options", "crop", PGBaseOption::kCropKeys);
  // Argument 2 names the over-maximum callback; kv_imagePickerControllerPickOverMaxCount answers
  // it each time the picker reports too many picks.
  option->setOnmaxedCBId(command->textAt(2, "over-maximum callback id").value_or(""));
  option->setCallbackId(command->callbackId());
  // Stored before the permission branches because callbakcErrorCode and the picker delegate
  // methods read mOptions_. Setting pickReply_ makes isPickPending true for any call that arrives
  // meanwhile.
  mOptions_ = option;
  pickReply_ = omvi::core::SplitReply(std::move(reply));

  // fallback matters only when permission is not granted. An unavailable album wins over a
  // still-running operation; 0 means no extra reason and ends up as kDenied.
  long fallback = 0;
  if (!ui::ImagePickerController::isSourceTypeAvailable(
          ui::ImagePickerControllerSourceType::SavedPhotosAlbum)) {
    fallback = kUnavailable;
  } else if (hasPendingOperation_) {
    fallback = kPending;
  }
  const auto status = libraryStatus();
  switch (status) {
    case ph::AuthorizationStatus::Authorized:
      presentPicker(option);
      return;
    case ph::AuthorizationStatus::Denied:
      callbakcErrorCode(kDenied, status);
      return;
    case ph::AuthorizationStatus::NotDetermined:
      // The answer may come back off the main thread, so it is handled on the main queue, and only
      // if the plugin still exists.
      ph::PhotoLibrary::requestAuthorization(
          [weak, option, fallback](ph::AuthorizationStatus answer) {
            dispatch::MainQueue::shared()->async([weak, option, fallback, answer] {
              auto gallery = weak.lock();
              if (!gallery) return;
              // Limited access works on the user's selection, as full access does.
              if (answer == ph::AuthorizationStatus::Authorized ||
                  answer == ph::AuthorizationStatus::Limited) {
                gallery->presentPicker(option);
                return;
              }
              // NotDetermined is passed as the status, so callbakcErrorCode sends the code but
              // shows no alert: its alert needs Denied or an iOS 14 Limited status.
              gallery->callbakcErrorCode(fallback != 0 ? fallback : kDenied,
                                         ph::AuthorizationStatus::NotDetermined);
            });
          });
      return;
    // Limited and Restricted land here. For example, Limited on iOS 14 gives kLimited and the pick
    // goes on; Restricted with the album available and nothing pending gives fallback 0, which
    // becomes kDenied.
    default: {
      long code =
          (status == ph::AuthorizationStatus::Limited && atLeastIOS14()) ? kLimited : fallback;
      // A restricted library, or any status that leaves no code, still gets an answer.
      if (code == 0) code = kDenied;
      callbakcErrorCode(code, status);
      return;
    }
  }
}

// kLimited is not reported: the page keeps waiting for the picker's result. Any other nonzero code
// is sent first, and an alert may follow.
void PGGallery::callbakcErrorCode(long code, ph::AuthorizationStatus status) {
  if (code == 0) return;
  if (code != kLimited) toErrorCallback(takePickReply(), code);
  auto option = mOptions_;
  // Without the permissionAlert option, limited access goes straight to the picker, and every
  // other code ends with the error already sent.
  if (!option || !option->permissionAlert()) {
    if (code == kLimited && option) presentPicker(option);
    return;
  }
  const bool limited = status == ph::AuthorizationStatus::Limited && atLeastIOS14();
  std::string title;
  std::string message;
  if (status == ph::AuthorizationStatus::Denied) {
    title = text("Can not access photos in album");
    message = text("No photo access");
  } else if (limited) {
    title = text("Can not access all photos in album");
    message = text("Photo access restricted");
  } else {
    // NotDetermined, Restricted and other statuses get only the code, no alert.
    return;
  }
  auto alert = ui::AlertController::alertControllerWithTitle(title, message,
                                                             ui::AlertControllerStyle::Alert);
  std::weak_ptr<PGGallery> weak = self();
  std::weak_ptr<ui::AlertController> weakAlert = alert;
  // Besides opening Settings, the limited case also presents the picker, so the pick continues on
  // the partial selection.
  alert->addAction(ui::AlertAction::actionWithTitle(
      text("Go to system settings"), ui::AlertActionStyle::Default,
      [weak, option, limited](ui::AlertAction&) {
        auto gallery = weak.lock();
        if (!gallery) return;
        if (limited) gallery->presentPicker(option);
        auto application = ui::Application::sharedApplication();
        if (application->canOpenURL(ui::kApplicationOpenSettingsURLString)) {
          application->openURL(ui::kApplicationOpenSettingsURLString, Json::object());
        }
      }));
  // Only limited access gets a second button, which continues to the picker without going to
  // Settings.
  if (limited) {
    alert->addAction(ui::AlertAction::actionWithTitle(
        text("Limit Alert Tips"), ui::AlertActionStyle::Default, [weak, option](ui::AlertAction&) {
          if (auto gallery = weak.lock()) gallery->presentPicker(option);
        }));
  }
  // For limited access the reply was never taken, so Cancel answers kCancelled; after a denial the
  // check finds no pending reply.
  alert->addAction(ui::AlertAction::actionWithTitle(
      text("Cancel"), ui::AlertActionStyle::Cancel, [weak](ui::AlertAction&) {
        // After a denial the page heard its code already: the alert only closes.
        auto gallery = weak.lock();
        if (gallery && gallery->pickReply_.isPending()) {
          gallery->toErrorCallback(gallery->takePickReply(), kCancelled);
        }
      }));
  // Presented on a later main-queue turn; the alert is captured strongly so it lives until then.
  dispatch::MainQueue::shared()->async([weak, alert] {
    if (auto gallery = weak.lock()) gallery->presentViewController(alert, true, nullptr);
  });
}

void PGGallery::presentPicker(const std::shared_ptr<PGGalleryOption>& option) {
  if (!option) return;
  auto manager = QNKVImageManager::manager();
  manager->option = option;
  // Crop callbacks are installed on crop size alone, even when crop() is null; the single-image
  // limit below also needs a crop entry.
  if (option->cropWidth() > 0 && option->cropHeight() >= 1) installCropBlocks(option);
  auto delegate = std::static_pointer_cast<QNKVImagePickerControllerDelegate>(self());
  auto picker = QNKVImagePickerController::initWithMaxImagesCount(option->maximum(), 4, delegate);
  picker->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  // filters 1 allows images only, 2 videos only, and any other value both.
  switch (option->filters()) {
    case 1:
      picker->setAllowPickingVideo(false);
      picker->setAllowPickingImage(true);
      break;
    case 2:
      picker->setAllowPickingVideo(true);
      picker->setAllowPickingImage(false);
      break;
    default:
      picker->setAllowPickingVideo(true);
      picker->setAllowPickingImage(true);
      break;
  }
  picker->allowPreview = true;
  // The picker never closes itself: the plugin dismisses it after the last export, on cancel, on
  // failure or on crop.
  picker->autoDismiss = false;
  picker->allowTakeVideo = false;
  picker->allowTakePicture = false;
  picker->allowPickingGif = true;
  picker->setMaxImagesCount(option->multiple() ? option->maximum() : 1);
  // Cropping works on one still image, so the count drops to 1 and GIFs are hidden.
  if (!option->crop().is_null() && option->cropWidth() > 0 && option->cropHeight() >= 1) {
    picker->setMaxImagesCount(1);
    picker->allowPickingGif = false;
  }
  picker->allowPickingMultipleVideo = option->filters() != 1;
  if (option->filters() == 2) picker->allowPickingOriginalPhoto = false;
  // Files the page passes back as preselected are mapped to assets through defalutSelectImages_.
  // Paths that were never exported here are dropped.
  auto preselected = getDefalutSelectedAssetURLs(option->selected());
  picker->setShowSelectedIndex(true);
  if (!preselected.empty()) picker->setSelectedAssets(preselected);
  // Runs after the filters line, so for video-only filters any compressMode other than 0, 1 or 2
  // turns the original-photo choice back on. Mode 1 forces originals in both picker and manager;
  // mode 2 leaves the picker's defaults.
  switch (option->compressMode()) {
    case 0:
      picker->allowPickingOriginalPhoto = false;
      break;
    case 1:
      picker->isSelectOriginalPhoto = true;
      manager->originImageOnly = true;
      break;
    case 2:
      break;
    default:
      picker->allowPickingOriginalPhoto = true;
      break;
  }
  // Kept so isPickPending, dismissImagePickerController and closePickerController can reach the
  // picker after it is shown.
  pickerController_ = picker;
  popImgaeControllerWithOptions(option);
}

void PGGallery::popImgaeControllerWithOptions(const std::shared_ptr<PGGalleryOption>& option) {
  if (!pickerController_) return;
  presentViewController(pickerController_, option->animation(), nullptr);
  // While this is set, a later pick that is not granted permission reports kPending instead of
  // kDenied.
  hasPendingOperation_ = true;
}

void PGGallery::dismissImagePickerController() {
  if (!pickerController_) return;
  // Uses the option's animation flag, or animates when the option is already gone.
  pickerController_->dismissViewControllerAnimated(mOptions_ ? mOptions_->animation() : true);
}

// Clearing the delegate keeps the leaving picker's late callbacks away from the plugin. pickReply_
// is not touched here; every caller answers or dismisses it first.
void PGGallery::closePickerController() {
  hasPendingOperation_ = false;
  if (pickerController_) pickerController_->setPickerDelegate({});
  pickerController_.reset();
  mOptions_.reset();
}

// Only a picker whose view is in a window is dismissed. The reply is dropped unanswered before the
// state is reset.
void PGGallery::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  if (pickerController_) {
    auto view = pickerController_->viewIfLoaded();
    if (view && view->window()) dismissImagePickerController();
  }
  // The closing page hears nothing more.
  pickReply_.dismiss();
  closePickerController();
  PGPlugin::onAppFrameWillClose(frame);
}

// Starts a sequential export chain over the picked assets. Each export posts a notice, and
// postNotification either starts the next index or ends the pick.
void PGGallery::imagePickerController_didFinishPickingPhotos_infos(
    const Picker& picker, const Images& photos, const Assets& assets, bool isSelectOriginalPhoto,
    const std::vector<Json>& /*infos*/) {
  hasPendingOperation_ = false;
  selectedPhotos_ = photos;
  selectedAssets_ = assets;
  isSelectOriginalPhoto_ = isSelectOriginalPhoto;
  if (assets.empty()) {
    // Nothing to export: nothing would end a chain, so the picker closes at once.
    answerBareNumber(takePickReply(), kNoPhoto);
    if (picker) picker->dismissViewControllerAnimated(true);
    closePickerController();
    return;
  }
  // Assets with no images answer kNoPhoto at once while the exports below still run.
  if (photos.empty()) answerBareNumber(takePickReply(), kNoPhoto);
  {
    base::MutexLock lock(threadLock_);
    // Cleared under threadLock_ so postNotification builds a fresh result map for this pick.
    tempResultMap_ = nullptr;
  }
  std::weak_ptr<PGGallery> weak = self();
  std::weak_ptr<QNKVImagePickerController> weakPicker = picker;
  // The picker stays until the last export has reported.
  dismissPickerSemaphore_ = [weak, weakPicker] {
    dispatch::MainQueue::shared()->async([weak, weakPicker] {
      auto gallery = weak.lock();
      if (auto picker = weakPicker.lock()) {
        picker->hideProgressHUD();
        picker->dismissViewControllerAnimated(true);
      }
      if (gallery) gallery->closePickerController();
    });
  };
  scheduleDownLoadAssets(0);
}

// An index past the end stops the chain. A null asset posts a failed photo notice, which still
// moves the chain on.
void PGGallery::scheduleDownLoadAssets(std::size_t index) {
  if (index >= selectedAssets_.size()) return;
  const auto& asset = selectedAssets_[index];
  if (!asset) {
    post(Json{{"index", index}, {"state", false}, {"type", "photo"}});
    return;
  }
  // Video and audio assets use the video export; every other type is treated as an image.
  switch (QNKVImageManager::manager()->getAssetType(*asset)) {
    case omvi::picker::AssetModelMediaType::Video:
    case omvi::picker::AssetModelMediaType::Audio:
      downloadVideo(asset, index);
      break;
    default:
      downloadImage(asset, index);
      break;
  }
}

// Exports report from other threads; the notice is moved onto the main queue so postNotification
// runs there, and only if the plugin still exists.
void PGGallery::post(Json notice) {
  std::weak_ptr<PGGallery> weak = self();
  dispatch::MainQueue::shared()->async([weak, notice = std::move(notice)] {
    if (auto gallery = weak.lock()) gallery->postNotification(notice);
  });
}

void PGGallery::postNotification(const Json& notice) {
  std::size_t index = 0;
  {
    base::MutexLock lock(threadLock_);
    // Created by the first notice of a pick; multiple copies the option, false when it is gone.
    if (tempResultMap_.is_null()) {
      tempResultMap_ =
          Json{{"multiple", mOptions_ ? mOptions_->multiple() : false}, {"files", Json::array()}};
    }
    if (notice.value("state", false) && notice.contains("fileObj") &&
        notice["fileObj"].is_string()) {
      std::string file = notice["fileObj"].get<std::string>();
      if (file.find("file://") == std::string::npos) {
        file = ns::Url::fileUrlWithPath(file).absoluteString();
      }
      tempResultMap_["files"].push_back(file);
    }
    // A notice without an index counts as index 0.
    index = notice.value("index", std::size_t{0});
  }
  // With 3 assets, a notice for index 1 starts index 2; the notice for index 2 falls through and
  // ends the pick. Files keep the selection order, with failures left out.
  if (index + 1 < selectedAssets_.size()) {
    scheduleDownLoadAssets(index + 1);
    return;
  }
  hasPendingOperation_ = false;
  // Moved out before the call so the dismissal signal can fire only once per pick.
  auto signal = std::move(dismissPickerSemaphore_);
  dismissPickerSemaphore_ = nullptr;
  if (signal) signal();
  Json answer;
  {
    base::MutexLock lock(threadLock_);
    answer = std::move(tempResultMap_);
    tempResultMap_ = nullptr;
  }
  // At least one written file is a success; if every export failed the page gets kNoFile.
  if (answer.is_object() && !answer["files"].empty()) {
    toSucessCallback_withJSON(takePickReply(), answer);
  } else {
    answerBareNumber(takePickReply(), kNoFile);
  }
}

// A single video picked this way is exported with the 640x480 preset and answered directly,
// outside the export chain.
void PGGallery::imagePickerController_didFinishPickingVideo(const Picker& picker,
                                                            const std::shared_ptr<ui::Image>& cover,
                                                            const std::shared_ptr<ph::Asset>& asset,
                                                            bool isSelectOriginalPhoto) {
  auto option = mOptions_;
  hasPendingOperation_ = false;
  if (!asset) {
    answerBareNumber(takePickReply(), kNoPhoto);
    if (picker) picker->dismissViewControllerAnimated(true);
    closePickerController();
    return;
  }
  selectedPhotos_ = {cover};
  selectedAssets_ = {asset};
  auto manager = QNKVImageManager::manager();
  manager->isSelectOriginalPhoto = isSelectOriginalPhoto;
  Json answer{{"multiple", option ? option->multiple() : false}, {"files", Json::array()}};
  std::weak_ptr<PGGallery> weak = self();
  std::weak_ptr<QNKVImagePickerController> weakPicker = picker;
  // Export ends on its own thread: the reply travels with it, and stays the pick's (open, so a
  // second pick is refused) until the export answers.
  auto reply = pickReply_;
  manager->getVideoOutputPathWithAsset(
      asset, "AVAssetExportPreset640x480",
      [weak, weakPicker, answer, reply](const std::string& path) mutable {
        // The path is added on the export's thread, and the copied answer then travels to the main
        // queue.
        answer["files"].push_back(path);
        dispatch::MainQueue::shared()->async([weak, weakPicker, answer, reply] {
          auto gallery = weak.lock();
          if (auto picker = weakPicker.lock()) {
            picker->hideProgressHUD();
            picker->dismissViewControllerAnimated(true);
          }
          if (gallery) gallery->toSucessCallback_withJSON(reply.take(), answer);
        });
      },
      [weak, weakPicker, reply, asset](const std::string& message,
                                       const std::optional<ns::Error>& error) {
        base::log(base::LogLevel::kError, "Video export failed: " + message + ",error:" +
                                              (error ? error->description() : "(null)"));
        // The message is built before the hop, while the asset is captured; an iCloud download
        // error selects the download wording.
        const std::string why = videoFailure(*asset, isDownloadFailure(error));
        // The picker is leaving when the page hears, as after a success, so the page's next
        // pick is taken.
        dispatch::MainQueue::shared()->async([weak, weakPicker, reply, why] {
          if (auto picker = weakPicker.lock()) picker->dismissViewControllerAnimated(true);
          if (auto gallery = weak.lock()) gallery->toErrorCallback(reply.take(), kVideoFailed, why);
        });
      });
}

void PGGallery::kv_imagePickerControllerDidCancel(const Picker& picker) {
  hasPendingOperation_ = false;
  if (picker) picker->dismissViewControllerAnimated(true);
  // A denied assets-library status turns a cancel into kDenied rather than kCancelled.
  const bool denied = al::AssetsLibrary::authorizationStatus() == al::AuthorizationStatus::Denied;
  toErrorCallback(takePickReply(), denied ? kDenied : kCancelled);
  closePickerController();
}

// Answers the pick and closes the picker, returning true; an asset gives kVideoFailed with its
// name, a null asset kNoPhoto.
bool PGGallery::kv_imagePickerController_didFailToDownloadVideo(
    const Picker& picker, const std::shared_ptr<ph::Asset>& asset) {
  hasPendingOperation_ = false;
  if (asset) {
    toErrorCallback(takePickReply(), kVideoFailed, videoFailure(*asset, true));
  } else {
    answerBareNumber(takePickReply(), kNoPhoto);
  }
  if (picker) picker->dismissViewControllerAnimated(true);
  closePickerController();
  return true;
}

void PGGallery::kv_imagePickerControllerPickOverMaxCount(const Picker& /*picker*/) {
  if (!mOptions_) return;
  // Answers the separate over-maximum callback id with value 0 and the true flag; nothing happens
  // when no option is stored.
  toSucessCallback(mOptions_->onmaxedCBId(), 0L, true);
}

// Keys paths by the suffix starting at the first occurrence of the app ID, for example
// /x/Documents/APPID/doc/a.jpg gives APPID/doc/a.jpg. No app, no app info, an empty ID or no match
// gives no key.
std::optional<std::string> PGGallery::shortPath(const std::string& path) const {
  auto app = appContext();
  if (!app || !app->appInfo()) return std::nullopt;
  const std::string& id = app->appInfo()->appID();
  if (id.empty()) return std::nullopt;
  auto at = path.find(id);
  if (at == std::string::npos) return std::nullopt;
  return path.substr(at);
}

void PGGallery::saveShortPath(const std::string& path, const std::shared_ptr<ph::Asset>& asset) {
  auto key = shortPath(path);
  if (!key) return;
  base::MutexLock lock(pathMapMutex_);
  // A second export to the same key replaces the remembered asset; paths without the app ID are
  // not remembered.
  defalutSelectImages_[*key] = asset;
}

std::vector<std::shared_ptr<ph::Asset>> PGGallery::getDefalutSelectedAssetURLs(
    const std::vector<std::string>& selected) const {
  std::vector<std::shared_ptr<ph::Asset>> assets;
  base::MutexLock lock(pathMapMutex_);
  for (const auto& text : selected) {
    // A file URL names the file by its percent-encoded path.
    std::string path = text;
    // Only text starting with file: is parsed as a URL, so its percent-encoded path is decoded;
    // anything else is used as the path itself.
    if (text.rfind("file:", 0) == 0) {
      if (auto url = ns::Url::urlWithString(text); url && url->isFileUrl()) path = url->path();
    }
    auto key = shortPath(path);
    if (!key) continue;
    auto it = defalutSelectImages_.find(*key);
    if (it != defalutSelectImages_.end()) assets.push_back(it->second);
  }
  return assets;
}

void PGGallery::installCropBlocks(const std::shared_ptr<PGGalleryOption>& option) {
  auto manager = QNKVImageManager::manager();
  auto gallery = self();
  auto reply = pickReply_;
  // A crop failure answers kNoFile only when the copied reply still converts to true, then
  // dismisses the picker on the main queue.
  manager->setCropFailCallback([gallery, reply](const ns::Error&) {
    if (reply) gallery->toErrorCallback(reply.take(), kNoFile);
    dispatch::MainQueue::shared()->async([gallery] { gallery->dismissImagePickerController(); });
  });
  // Cancelling the crop pops the editor page without animation; objects that are not view
  // controllers are ignored.
  manager->setCropCancelCallback([](std::shared_ptr<objc::Object> editor) {
    dispatch::MainQueue::shared()->async([editor] {
      auto page = std::dynamic_pointer_cast<ui::ViewController>(editor);
      if (!page) return;
      if (auto nav = page->navigationController()) nav->popViewControllerAnimated(false);
    });
  });
  manager->setCropSuccessCallback([gallery, option, reply](std::shared_ptr<ui::Image> image) {
    gallery->cropSucceeded(option, reply, std::move(image));
  });
}

void PGGallery::cropSucceeded(const std::shared_ptr<PGGalleryOption>& option,
                              const omvi::core::SplitReply& reply,
                              std::shared_ptr<ui::Image> image) {
  auto gallery = self();
  // The picker leaves while the file is written.
  dispatch::MainQueue::shared()->async([gallery] { gallery->dismissImagePickerController(); });
  auto app = appContext();
  omvi::picker::CropHandOver::ResultFile file;
  // resize makes the written image fit the crop size; without it no fitSize is set.
  if (option->resize()) {
    file.fitSize = cg::Size{static_cast<double>(option->cropWidth()),
                            static_cast<double>(option->cropHeight())};
  }
  // The option's 0–100 quality becomes a JPEG factor, for example 80 gives 0.8.
  file.jpegQuality = option->quality() / 100.0;
  file.place = [option, app]() -> ns::Result<ns::RootedPlace> {
    // Without a save folder the place fails with ENOENT instead of a folder being made up.
    if (!option->savePath()) return ns::posixError(ENOENT);
    char name[64];
    // The name is the current time in whole seconds since 1970 with a .jpg extension.
    std::snprintf(name, sizeof name, "%.0f.jpg", ns::Date::now().timeIntervalSince1970());
    // A name already taken (a crop in the same second, or an earlier run's) gets a "(1)": the
    // result is never written over a file, so a same name would lose this crop. Only where the
    // page may write.
    return PTPathUtil::newFilePlace(*option->savePath(), std::string(name), "photo_", "png", false,
                                    app);
  };
  omvi::picker::CropHandOver::writeResult(
      std::move(image), file,
      [gallery, option, reply](const std::string& path, const std::shared_ptr<ui::Image>& written) {
        // The success answer always reports multiple as true, whatever the option says.
        if (!reply) return;
        gallery->toSucessCallback_withJSON(
            reply.take(),
            Json{{"files", Json::array({ns::Url::fileUrlWithPath(path).absoluteString()})},
                 {"multiple", true}});
        // Saving to the album starts after the page is answered, and its result is ignored.
        if (option->saveToAlbum()) {
          QNKVImageManager::manager()->savePhotoWithImage(written, [](const auto&, const auto&) {});
        }
      },
      [gallery, reply] {
        if (reply) gallery->toErrorCallback(reply.take(), kNoFile);
      });
}
