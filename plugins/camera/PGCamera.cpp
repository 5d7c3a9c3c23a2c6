/*
 * Runs the page's camera feature: taking a photo or recording a video through an image picker,
 * after camera and microphone permission questions. A call first holds its reply in reply_
 * (refusing with "device busy" while another capture is held), then startWithOption checks the
 * device, fixes the output file, builds and presents the picker, and sets hasPendingOperation_.
 * The picker delegate either saves the capture on a background queue and answers on the main
 * thread through finishCapture, or, for crop captures, opens an editor whose callbacks answer or
 * reopen the camera. Cancelling, closing the page frame and finishing all clear the shared state
 * (reply_, pickerController_, hasPendingOperation_, the crop host).
 */
#include "plugins/camera/PGCamera.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "editor/photo/QNPhotoSizeEditController.h"
#include "picker/CropHandOver.h"
#include "picker/ImageExport.h"
#include "picker/PGCameraOption.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/avfoundation/CaptureDevice.h"
#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/sdk/ProgressHUD.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "plugins/camera/PGEmptyBlackViewController.h"
#include "plugins/camera/PGImagePickerController.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/Strings.h"
#include "runtime/kit/WorkFolder.h"
#include "runtime/media/QNVideoInfoModel.h"

namespace fs = std::filesystem;

namespace {

// Error code of every answer sent through answerError.
constexpr long kErrorCode = 2;
constexpr const char* kNoCameraPermission = "No filming permission";
constexpr const char* kNoMicrophonePermission = "No microphone permissions";
constexpr const char* kBusy = "device busy";
constexpr const char* kInvalid = "device invalid";
constexpr const char* kNoSupport = "no support";
constexpr const char* kCancel = "cancel";
constexpr const char* kVideoFailed = "Video export failed";
constexpr const char* kPhotoFailed = "Photo save failed";
// The text of a target the page may not write, before the reason.
constexpr const char* kNoWritePermission = "No permission to write to the path";
constexpr const char* kDefaultFolder = "_doc/";
// Code of crop failures, sent without a message text.
constexpr long kCropFailed = -5;

// May return null; callers check before adding or removing the HUD.
std::shared_ptr<ui::View> keyWindowView() {
  return ui::Application::sharedApplication()->keyWindow();
}

// The photo at the size the option's resolution asks for, upright.
std::shared_ptr<ui::Image> sizedPhoto(const std::shared_ptr<ui::Image>& image, long resolution) {
  // Resolution 4 gives a long side of 1280, 5 gives 960, 3 gives 640; any other value keeps the
  // size. For example, 4000×3000 at resolution 4: factor 1280/4000 = 0.32, so 1280×960 at scale 1.
  double longSide = 0;
  if (resolution == 4) longSide = 1280;
  if (resolution == 5) longSide = 960;
  if (resolution == 3) longSide = 640;
  cg::Size size = image->size();
  double scale = image->scale();
  if (longSide > 0) {
    double factor = longSide / std::max(size.width, size.height);
    size = {std::round(size.width * factor), std::round(size.height * factor)};
    scale = 1;
  } else if (image->imageOrientation() == ui::ImageOrientation::Up) {
    return image;
  }
  ui::GraphicsBeginImageContextWithOptions(size, false, scale);
  image->drawInRect(cg::Rect{{0, 0}, size});
  auto result = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return result;
}

// Why the device cannot take this capture: no camera, or none for the medium; nothing when it can.
const char* missingCamera(bool photo) {
  using Source = ui::ImagePickerControllerSourceType;
  // kInvalid when there is no camera at all, kNoSupport when the camera cannot take this medium.
  if (!ui::ImagePickerController::isSourceTypeAvailable(Source::Camera)) return kInvalid;
  auto types = ui::ImagePickerController::availableMediaTypesForSourceType(Source::Camera);
  const char* medium = photo ? ui::kUTTypeImage : ui::kUTTypeMovie;
  if (std::find(types.begin(), types.end(), medium) == types.end()) return kNoSupport;
  return nullptr;
}

// Options of another kind, or crop keys written at their top level, are read as absent: say so
// while the call's line plays, before any permission question.
void checkOptionsShape(const PGMethod& command) {
  command.objectAt(1, "options");
  command.warnNestedKeys(1, "options", "crop", PGBaseOption::kCropKeys);
}

}  // namespace

std::shared_ptr<PGCamera> PGCamera::self() {
  return std::static_pointer_cast<PGCamera>(shared_from_this());
}

void PGCamera::answerError(omvi::core::PageCallback reply, const std::string& message) {
  toErrorCallback(std::move(reply), kErrorCode, message);
}

// Restricted and Denied both map to the denied text, Authorized to the authorized text; any other
// status reads as not determined.
std::string PGCamera::authorizationStatusForVideoType() {
  switch (av::CaptureDevice::authorizationStatusForMediaType(av::kMediaTypeVideo)) {
    case av::AuthorizationStatus::Restricted:
    case av::AuthorizationStatus::Denied:
      return g_slx_string_denied;
    case av::AuthorizationStatus::Authorized:
      return g_slx_string_authorized;
    default:
      return g_slx_string_notDetermined;
  }
}

// Numeric form of the same status: 1 for Restricted or Denied, 0 for NotDetermined, 3 for anything
// else (Authorized included).
int PGCamera::authorizeStatus() {
  switch (av::CaptureDevice::authorizationStatusForMediaType(av::kMediaTypeVideo)) {
    case av::AuthorizationStatus::Restricted:
    case av::AuthorizationStatus::Denied:
      return 1;
    case av::AuthorizationStatus::NotDetermined:
      return 0;
    default:
      return 3;
  }
}

// Known answers call `next` at once; only NotDetermined asks the user, and the request calls
// `next` when answered.
void PGCamera::cameraPermission(ns::OnceFunction<void(bool granted)> next) {
  switch (av::CaptureDevice::authorizationStatusForMediaType(av::kMediaTypeVideo)) {
    case av::AuthorizationStatus::Authorized:
      std::move(next)(true);
      return;
    case av::AuthorizationStatus::Restricted:
    case av::AuthorizationStatus::Denied:
      std::move(next)(false);
      return;
    case av::AuthorizationStatus::NotDetermined:
      av::CaptureDevice::requestAccessForMediaType(av::kMediaTypeVideo, std::move(next));
      return;
  }
}

// Before the question, the session is set to play-and-record; any permission value not listed
// falls through to a refusal below.
void PGCamera::microphonePermission(ns::OnceFunction<void(bool granted)> next) {
  auto session = av::AudioSession::sharedInstance();
  switch (session->recordPermission()) {
    case av::AudioSessionRecordPermission::Granted:
      std::move(next)(true);
      return;
    case av::AudioSessionRecordPermission::Denied:
      std::move(next)(false);
      return;
    case av::AudioSessionRecordPermission::Undetermined:
      session->setCategory("AVAudioSessionCategoryPlayAndRecord");
      session->requestRecordPermission(std::move(next));
      return;
  }
  std::move(next)(false);
}

// The callback is taken from the command whether or not the capture goes ahead, so a refused call
// still gets its busy answer.
bool PGCamera::takeCapture(const std::shared_ptr<PGMethod>& command) {
  auto reply = command->takeCallback();
  // A capture not yet answered (waiting for a permission question, on screen, being stored)
  // keeps the device, whatever its callback id: the new call is refused at once and the first
  // keeps its answer.
  if (reply_.isPending() || hasPendingOperation_) {
    answerError(std::move(reply), kBusy);
    return false;
  }
  // Copies of this held reply travel into the later steps; whichever step ends the capture calls
  // take() on its copy to answer.
  reply_ = omvi::core::SplitReply(std::move(reply));
  return true;
}

void PGCamera::captureImage(const std::shared_ptr<PGMethod>& command) {
  // A call with no arguments is ignored and gets no answer.
  if (command->arguments().empty()) return;
  checkOptionsShape(*command);
  if (takeCapture(command)) captureImageWith(command, reply_);
}

void PGCamera::captureImageWith(const std::shared_ptr<PGMethod>& command,
                                const omvi::core::SplitReply& held) {
  std::weak_ptr<PGCamera> weak = self();
  // The lambda holds the plug-in weakly: if it is gone when permission is answered, nothing runs
  // and nothing answers.
  cameraPermission([weak, command, held](bool granted) {
    auto camera = weak.lock();
    if (!camera) return;
    if (!granted) {
      camera->answerError(held.take(), kNoCameraPermission);
      return;
    }
    auto option = PGCameraOption::optionWithJSON(command->getArgumentAtIndex(1));
    // Mode 1 is what startWithOption reads as a photo.
    option->setCaptureMode(1);
    option->setCallbackId(command->callbackId());
    // Kept only for crop captures with no camera open, so a cancelled crop edit can reopen the
    // camera with the same arguments.
    if (option->isCropToSize() && !camera->hasPendingOperation_) camera->command_ = command;
    camera->startWithOption(option, held);
  });
}

void PGCamera::startVideoCapture(const std::shared_ptr<PGMethod>& command) {
  if (command->arguments().empty()) return;
  checkOptionsShape(*command);
  if (!takeCapture(command)) return;
  std::weak_ptr<PGCamera> weak = self();
  // `held` is a copy of reply_ as it stands now.
  cameraPermission([weak, command, held = reply_](bool granted) {
    auto camera = weak.lock();
    if (!camera) return;
    if (!granted) {
      camera->answerError(held.take(), kNoCameraPermission);
      return;
    }
    // The microphone is asked only after the camera is granted; each refusal answers its own
    // message.
    camera->microphonePermission([weak, command, held](bool granted) {
      auto camera = weak.lock();
      if (!camera) return;
      if (!granted) {
        camera->answerError(held.take(), kNoMicrophonePermission);
        return;
      }
      auto option = PGCameraOption::optionWithJSON(command->getArgumentAtIndex(1));
      // Mode 0 is a video.
      option->setCaptureMode(0);
      option->setCallbackId(command->callbackId());
      camera->startWithOption(option, held);
    });
  });
}

// Does nothing unless a camera is open; this call never answers.
void PGCamera::stopVideoCapture(const std::shared_ptr<PGMethod>& /*command*/) {
  if (hasPendingOperation_ && pickerController_) pickerController_->stopVideoCapture();
}

// Always returns nullptr.
objc::Id PGCamera::getCamera(const std::shared_ptr<PGMethod>& /*command*/) { return nullptr; }

void PGCamera::startWithOption(const std::shared_ptr<PGCameraOption>& option,
                               const omvi::core::SplitReply& reply) {
  // A refused call keeps the open camera's option and reply, so its answers still reach its own
  // call.
  if (hasPendingOperation_) {
    answerError(reply.take(), kBusy);
    return;
  }
  // Stored before the device checks; the picker delegate reads these options when the capture
  // ends.
  mOptions_ = option;
  const bool photo = option->captureMode() == 1;
  if (const char* missing = missingCamera(photo)) {
    answerError(reply.take(), missing);
    return;
  }
  std::string refusal;
  // On failure outputPlace fills `refusal` with the text to answer.
  auto target = outputPlace(*option, photo, refusal);
  if (!target) {
    answerError(reply.take(), refusal);
    return;
  }
  auto picker = makePicker(*option, photo, target);
  pickerController_ = picker;
  // Only a camera that reached the screen can end the call later; one that did not answers now
  // and leaves the plug-in free.
  if (!presentCamera(picker, *option)->presentingViewController()) {
    // The picker that never appeared is detached so it sends no delegate calls; saveFile_ is set
    // only for photos, in makePicker.
    picker->setImagePickerDelegate({});
    pickerController_.reset();
    if (photo) saveFile_.reset();
    answerError(reply.take(), kBusy);
    return;
  }
  // From here the plug-in is busy: takeCapture and startWithOption refuse new calls until
  // finishCapture, a cancel or a dismissal clears the flag.
  reply_ = reply;
  hasPendingOperation_ = true;
}

PGCamera::Target PGCamera::outputPlace(const PGCameraOption& option, bool photo,
                                       std::string& refusal) const {
  // The output file is fixed before the camera opens; a place the page may not write to is
  // refused at once, so nothing lands in "_www/" or outside the roots. Its folder is held from
  // here on: the capture is written there whatever is renamed meanwhile.
  std::string folder = option.savePath().value_or("");
  // A missing or empty savePath falls back to "_doc/".
  if (folder.empty()) folder = kDefaultFolder;
  // Preset so a folder that fails the text check answers the generic failure for the medium.
  refusal = photo ? kPhotoFailed : kVideoFailed;
  if (!PTPathUtil::isPathText(folder)) return nullptr;
  std::string suffix =
      photo ? (option.encodingType() == 0 ? g_slx_string_png : g_slx_string_jpg) : "mp4";
  auto place = PTPathUtil::newFilePlace(folder, std::nullopt, photo ? "photo_" : "video_", suffix,
                                        false, appContext());
  if (!place) {
    // The path error's text: one for every feature.
    refusal = PTPathUtil::placeErrorMessage(place.error(), kNoWritePermission);
    return nullptr;
  }
  // Shared as const so the picker, the plug-in and the background save all refer to the same
  // place.
  return std::make_shared<const ns::RootedPlace>(std::move(*place));
}

std::shared_ptr<PGImagePickerController> PGCamera::makePicker(const PGCameraOption& option,
                                                              bool photo, const Target& target) {
  auto picker = std::make_shared<PGImagePickerController>();
  picker->setImagePickerDelegate(
      std::static_pointer_cast<ui::ImagePickerControllerDelegate>(self()));
  picker->setCallbackId(option.callbackId());
  picker->setAnimated(true);
  picker->setSourceType(ui::ImagePickerControllerSourceType::Camera);
  picker->setCameraDevice(option.cameraDevice() == 1 ? ui::ImagePickerControllerCameraDevice::Front
                                                     : ui::ImagePickerControllerCameraDevice::Rear);
  // The resolution is clamped to 0–5 before it becomes a video quality; for example 7 becomes 5
  // and -1 becomes 0.
  picker->setVideoQuality(static_cast<ui::ImagePickerControllerQualityType>(
      std::clamp<long>(option.resolution(), 0, 5)));
  picker->setImageExportPreset(1);
  picker->setMediaTypes({photo ? ui::kUTTypeImage : ui::kUTTypeMovie});
  picker->setSaveFileName(target->displayPath());
  picker->setTarget(target);
  if (photo) {
    // Photos keep their target in saveFile_; videos get a maximum duration only when the option
    // gives a positive one.
    saveFile_ = target;
  } else if (option.videoMaximumDuration() > 0) {
    picker->setVideoMaximumDuration(option.videoMaximumDuration());
  }
  return picker;
}

std::shared_ptr<ui::ViewController> PGCamera::presentCamera(
    const std::shared_ptr<PGImagePickerController>& picker, const PGCameraOption& option) {
  // Without crop the picker itself is presented, animated as the option says.
  if (!option.isCropToSize()) {
    presentViewController(picker, option.animation(), nullptr);
    return picker;
  }
  // The host carries the camera and, after a cancelled edit, stays on screen for the next one.
  if (!emptyViewController_) emptyViewController_ = std::make_shared<PGEmptyBlackViewController>();
  emptyViewController_->addImagePicker(picker);
  // After a cancelled edit the host is still on screen, so it is not presented again.
  if (!editCanceled_) {
    emptyViewController_->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    presentViewController(emptyViewController_, false, nullptr);
  }
  // The host is returned so the caller checks whether the host, not the picker, reached the
  // screen.
  return emptyViewController_;
}

void PGCamera::imagePickerController_didFinishPickingMediaWithInfo(
    const std::shared_ptr<ui::ImagePickerController>& picker,
    const ui::ImagePickerMediaInfo& info) {
  // Only this plug-in's picker type, with options still held, is handled.
  auto camera = std::dynamic_pointer_cast<PGImagePickerController>(picker);
  auto option = mOptions_;
  if (!camera || !option) return;
  bool movie = info.mediaType == ui::kUTTypeMovie;
  if (movie) {
    // The HUD shown here is hidden in saveVideo's final step.
    if (auto window = keyWindowView()) sdk::ProgressHUD::showHUDAddedTo(window, true);
  }
  // A photo to crop goes to the editor with the picker left open; the crop callbacks answer later.
  if (!movie && option->isCropToSize()) {
    startCropEdit(camera, info.originalImage, option);
    return;
  }
  camera->dismissViewControllerAnimated(true);
  auto target = camera->target();
  // Stays open, and the device busy, until the file is stored and answered.
  auto reply = reply_;
  auto plugin = self();
  if (movie) {
    auto recording = info.mediaURL;
    // Saving runs off the main thread; the lambda holds the plug-in strongly until it has run.
    SLXCore::runInBackgroud([plugin, recording, option, target, reply] {
      plugin->saveVideo(recording, option, target, reply);
    });
  } else {
    // Kept until savePhoto's main-thread step releases it.
    tempImage_ = info.originalImage;
    auto image = info.originalImage;
    SLXCore::runInBackgroud([plugin, image, option, target, reply] {
      plugin->savePhoto(image, option, target, reply);
    });
  }
}

namespace {

// The captured image sized by the option's resolution and compression mode, encoded as it asks.
std::optional<ns::Data> photoData(const std::shared_ptr<ui::Image>& image,
                                  const PGCameraOption& option) {
  // No image gives no data; compressMode other than 1 also halves through ImageExport;
  // encodingType other than 0 encodes JPEG at default quality, otherwise PNG.
  if (!image) return std::nullopt;
  auto photo = sizedPhoto(image, option.resolution());
  if (photo && option.compressMode() != 1) {
    photo = omvi::picker::ImageExport::imageWithOriginalImage(photo, 0.5);
  }
  if (!photo) return std::nullopt;
  return option.encodingType() != 0
             ? ui::ImageJPEGRepresentation(*photo, cg::ImageDestination::kDefaultJPEGQuality)
             : ui::ImagePNGRepresentation(*photo);
}

}  // namespace

bool PGCamera::writePhoto(const std::shared_ptr<ui::Image>& image, const PGCameraOption& option,
                          const std::string& path) {
  auto data = photoData(image, option);
  return data && ns::FileManager::writeData(*data, path, true).ok();
}

bool PGCamera::writePhoto(const std::shared_ptr<ui::Image>& image, const PGCameraOption& option,
                          const ns::RootedPlace& place) {
  auto data = photoData(image, option);
  // The bytes go through the file descriptor replacePlace hands over; the result is true only when
  // the whole write reports success.
  return data && ns::replacePlace(place, [&](int fd) {
                   return ns::writeAllBytes(fd, data->data(), data->size());
                 }).ok();
}

void PGCamera::savePhoto(const std::shared_ptr<ui::Image>& image,
                         const std::shared_ptr<PGCameraOption>& option, const Target& target,
                         const omvi::core::SplitReply& reply) {
  // No target counts as not written.
  bool written = target && writePhoto(image, *option, *target);
  // A photo that could not be written answers an error rather than the path of a missing file.
  auto plugin = self();
  // The answer and the state it clears are handled on the main thread.
  SLXCore::runInMainThread([plugin, reply, target, written] {
    plugin->tempImage_.reset();
    plugin->finishCapture(reply.take(), written ? target.get() : nullptr, kPhotoFailed);
  });
}

void PGCamera::saveVideo(const std::optional<std::string>& recording,
                         const std::shared_ptr<PGCameraOption>& option, const Target& target,
                         const omvi::core::SplitReply& reply) {
  auto plugin = self();
  // `finish` deletes the recording and then answers on the main thread; it runs on every path
  // below, stored or not.
  auto finish = [plugin, recording, target, reply](bool stored) {
    if (recording) {
      // The recording and the poster image the camera left beside it go.
      if (auto url = ns::Url::urlWithString(*recording); url && url->isFileUrl()) {
        fs::path file = url->path();
        std::error_code ec;
        fs::remove(file, ec);
        // replace_extension changes `file` itself, so the original is removed first; for example
        // x.MOV, then x.largeThumbnail.
        fs::remove(file.replace_extension("largeThumbnail"), ec);
      }
    }
    SLXCore::runInMainThread([plugin, reply, target, stored] {
      if (auto window = keyWindowView()) sdk::ProgressHUD::hideHUDForView(window, false);
      plugin->finishCapture(reply.take(), stored ? target.get() : nullptr, kVideoFailed);
    });
  };
  // A missing recording or target fails, still through `finish`.
  if (!recording || !target) {
    finish(false);
    return;
  }
  auto source = ns::Url::urlWithString(*recording);
  // Only a file URL can be opened below.
  if (!source || !source->isFileUrl()) {
    finish(false);
    return;
  }
  if (option->videoCompress()) {
    // The export makes its file under a work name in the held folder, renamed when whole.
    auto work = ns::WorkFile::named(*target);
    if (!work) {
      finish(false);
      return;
    }
    // Shared so it stays alive until the compression callback commits it.
    auto held = std::make_shared<ns::WorkFile>(std::move(*work));
    QNVideoInfoModel::compressVideoWithVideoUrl(
        *source, held->path(), [finish, held](const std::optional<Json>& result) {
          // Stored only when the result is an object holding "tempFilePath" and the commit
          // succeeds; that path itself is not used.
          bool stored = result && result->is_object() && result->contains("tempFilePath") &&
                        held->commit().ok();
          // Sent back to the background because `finish` deletes files before moving to the main
          // thread.
          SLXCore::runInBackgroud([finish, stored] { finish(stored); });
        });
    return;
  }
  // Whole or not at all under the page's name.
  ns::FileDescriptor in(::open(source->path().c_str(), O_RDONLY | O_CLOEXEC));
  finish(in.valid() && ns::replacePlace(*target, [&](int fd) -> ns::Result<void> {
                         // Copied in 64 KiB pieces: EINTR reads are retried, other read errors and
                         // failed writes end the copy with that error, and a zero-length read ends
                         // it successfully.
                         char buffer[1 << 16];
                         for (;;) {
                           const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
                           if (n < 0 && errno == EINTR) continue;
                           if (n < 0) return ns::posixError(errno, "read");
                           if (n == 0) return {};
                           if (auto w = ns::writeAllBytes(fd, buffer, static_cast<std::size_t>(n));
                               !w) {
                             return w;
                           }
                         }
                       }).ok());
}

void PGCamera::finishCapture(omvi::core::PageCallback reply, const ns::RootedPlace* stored,
                             const char* failure) {
  // A null place, or one with no path the page can use, answers the localized failure text
  // instead.
  std::optional<std::string> relative;
  if (stored) relative = PTPathUtil::h5PathOfPlace(*stored, appContext());
  if (relative) {
    toSucessCallback(std::move(reply), *relative);
  } else {
    answerError(std::move(reply), QNLocalizable::devLocalizedStringForKey(failure));
  }
  // The device is freed whatever the answer was.
  hasPendingOperation_ = false;
  pickerController_.reset();
}

void PGCamera::imagePickerControllerDidCancel(
    const std::shared_ptr<ui::ImagePickerController>& picker) {
  // Closes the picker (or its host), frees the device, answers "cancel" and drops the crop state
  // so the next capture starts fresh.
  auto camera = std::dynamic_pointer_cast<PGImagePickerController>(picker);
  if (camera) imagePickerControllerDidClose(camera);
  hasPendingOperation_ = false;
  answerError(reply_.take(), kCancel);
  mOptions_.reset();
  command_.reset();
  emptyViewController_.reset();
  saveFile_.reset();
  editCanceled_ = false;
}

void PGCamera::imagePickerControllerDidClose(
    const std::shared_ptr<PGImagePickerController>& picker) {
  // A crop capture sits inside the host, so the host is dismissed without animation; otherwise the
  // picker goes with its own animation flag.
  if (mOptions_ && mOptions_->isCropToSize() && emptyViewController_) {
    emptyViewController_->dismissViewControllerAnimated(false);
  } else {
    picker->dismissViewControllerAnimated(picker->animated());
  }
  // Detached so the closed picker sends no more delegate calls.
  picker->setImagePickerDelegate({});
  pickerController_.reset();
}

void PGCamera::dismissImagePickerController() {
  // With no options the dismissal is animated.
  const bool animated = mOptions_ ? mOptions_->animation() : true;
  if (emptyViewController_ && emptyViewController_->presentingViewController()) {
    if (pickerController_) pickerController_->setImagePickerDelegate({});
    emptyViewController_->dismissViewControllerAnimated(animated);
  } else if (pickerController_) {
    pickerController_->setImagePickerDelegate({});
    pickerController_->dismissViewControllerAnimated(animated);
  }
  setJSFrameContext(nullptr);
  // Only a closing page or a crop that already answered its failure ends the camera this way.
  reply_.dismiss();
  hasPendingOperation_ = false;
  pickerController_.reset();
  editCanceled_ = false;
}

// The crop fields are copied into a gallery option on the shared image manager, the callbacks are
// installed before the editor exists, and the editor is pushed onto the picker's stack in a later
// main-queue turn.
void PGCamera::startCropEdit(const std::shared_ptr<PGImagePickerController>& camera,
                             const std::shared_ptr<ui::Image>& image,
                             const std::shared_ptr<PGCameraOption>& option) {
  auto gallery = std::make_shared<PGGalleryOption>();
  gallery->setCrop(option->crop());
  gallery->setCropWidth(option->cropWidth());
  gallery->setCropHeight(option->cropHeight());
  gallery->setResize(option->resize());
  gallery->setQuality(option->quality());
  gallery->setSaveToAlbum(option->saveToAlbum());
  auto manager = QNKVImageManager::manager();
  manager->option = gallery;
  installCropBlocks(option, gallery, camera->target(), reply_);
  auto editor = std::make_shared<QNPhotoSizeEditController>();
  editor->setEditImage(image);
  manager->originalEditImage = image;
  editor->setOperationType(omvi::picker::PhotoEditing::kOperationCrop);
  editor->setOption(option);
  editor->setDelegate(std::static_pointer_cast<MZPhotoEditingControllerDelegate>(self()));
  dispatch::MainQueue::shared()->async(
      [camera, editor] { camera->pushViewController(editor, false); });
}

void PGCamera::installCropBlocks(const std::shared_ptr<PGCameraOption>& option,
                                 const std::shared_ptr<PGGalleryOption>& gallery,
                                 const Target& target, const omvi::core::SplitReply& reply) {
  auto manager = QNKVImageManager::manager();
  auto camera = self();
  // One editor session ends in one of the blocks below, which answers or hands the reply on.
  manager->setCropFailCallback([camera, reply](const ns::Error&) { camera->cropFailed(reply); });
  manager->setCropCancelCallback([camera, reply](std::shared_ptr<objc::Object> editor) {
    dispatch::MainQueue::shared()->async([camera, reply, editor] {
      // The page's frame stays: the new camera's answer goes to the first call.
      camera->hasPendingOperation_ = false;
      camera->pickerController_.reset();
      camera->editCanceled_ = true;
      // A new camera opens in the host that is still on screen.
      if (camera->command_) camera->captureImageWith(camera->command_, reply);
      // The cancelled editor is popped one second later, without animation, if it is still in a
      // navigation stack.
      dispatch::MainQueue::shared()->after(std::chrono::seconds(1), [editor] {
        auto page = std::dynamic_pointer_cast<ui::ViewController>(editor);
        if (!page) return;
        if (auto nav = page->navigationController()) nav->popViewControllerAnimated(false);
      });
    });
  });
  // A finished crop is written to the target through cropSucceeded.
  manager->setCropSuccessCallback(
      [camera, option, gallery, target, reply](std::shared_ptr<ui::Image> image) {
        camera->cropSucceeded(*option, gallery, target, reply, std::move(image));
      });
}

void PGCamera::cropFailed(const omvi::core::SplitReply& reply) {
  base::log(base::LogLevel::kError, "crop failed");
  // The error is answered first; the camera is dismissed in a later main-queue turn.
  toErrorCallback(reply.take(), kCropFailed);
  dispatch::MainQueue::shared()->async(
      [camera = self()] { camera->dismissImagePickerController(); });
}

void PGCamera::cropSucceeded(const PGCameraOption& option,
                             const std::shared_ptr<PGGalleryOption>& gallery, const Target& target,
                             const omvi::core::SplitReply& reply,
                             std::shared_ptr<ui::Image> image) {
  omvi::picker::CropHandOver::ResultFile file;
  // With resize the result fits the crop width and height; for a JPEG the 0–100 quality becomes
  // 0–1, for example 80 gives 0.8; a PNG leaves it unset.
  if (option.resize()) {
    file.fitSize =
        cg::Size{static_cast<double>(option.cropWidth()), static_cast<double>(option.cropHeight())};
  }
  if (option.encodingType() != 0) file.jpegQuality = option.quality() / 100.0;
  // Each call gives a fresh copy of the target place; with no target it fails with ENOENT.
  file.place = [target]() -> ns::Result<ns::RootedPlace> {
    if (!target) return ns::posixError(ENOENT);
    return ns::copyPlace(*target);
  };
  auto camera = self();
  omvi::picker::CropHandOver::writeResult(
      std::move(image), file,
      [camera, gallery, reply](const std::string& written,
                               const std::shared_ptr<ui::Image>& picture) {
        camera->cropWritten(*gallery, reply, written, picture);
      },
      [camera, reply] { camera->cropFailed(reply); });
}

void PGCamera::cropWritten(const PGGalleryOption& gallery, const omvi::core::SplitReply& reply,
                           const std::string& path, const std::shared_ptr<ui::Image>& picture) {
  auto camera = self();
  // The answer and the end of the session are both queued on the main thread; the album save below
  // starts from here.
  SLXCore::runInMainThread([camera, reply, path] { camera->answerCrop(reply.take(), path); });
  dispatch::MainQueue::shared()->async([camera] { camera->endCropSession(); });
  // Album saving happens only when asked, and its errors are only logged.
  if (!gallery.saveToAlbum()) return;
  QNKVImageManager::manager()->savePhotoWithImage(
      picture, [](const std::optional<ns::Error>& error, const std::string&) {
        if (error) base::log(base::LogLevel::kError, "error is " + error->description());
      });
}

void PGCamera::answerCrop(omvi::core::PageCallback reply, const std::string& path) {
  // A path with no relative form answers the crop failure code.
  auto relative = PTPathUtil::relativePath(path, appContext());
  if (relative) {
    toSucessCallback(std::move(reply), *relative);
  } else {
    toErrorCallback(std::move(reply), kCropFailed);
  }
}

// Closes the host without animation and frees the device for the next capture.
void PGCamera::endCropSession() {
  if (emptyViewController_) emptyViewController_->dismissViewControllerAnimated(false);
  hasPendingOperation_ = false;
  pickerController_.reset();
  editCanceled_ = false;
}

// A closing frame dismisses an open camera before the base handling runs.
void PGCamera::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  if (pickerController_) dismissImagePickerController();
  PGPlugin::onAppFrameWillClose(frame);
}

// Stopping a recording and the synchronous getCamera take no callback.
std::optional<std::size_t> PGCamera::callbackArgumentIndex(const std::string& operation) const {
  // Only these two operations carry a callback id, at argument 0.
  if (operation == "captureImage" || operation == "startVideoCapture") return 0;
  return std::nullopt;
}

// Registers the four page methods and the class-level status query.
void PGCamera::registerClass() {
  objc::ClassBuilder<PGCamera>("PGCamera")
      .superclass("PGPlugin")
      .method("captureImage:", &PGCamera::captureImage)
      .method("startVideoCapture:", &PGCamera::startVideoCapture)
      .method("stopVideoCapture:", &PGCamera::stopVideoCapture)
      .method("getCamera:", &PGCamera::getCamera)
      .classMethod("authorizationStatusForVideoType", &PGCamera::authorizationStatusForVideoType)
      .registerClass();
}
