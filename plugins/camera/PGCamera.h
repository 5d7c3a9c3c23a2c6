#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "picker/PhotoEditing.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/objc/Object.h"
#include "platform/uikit/ImagePickerControllerDelegate.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageCallback.h"
#include "runtime/core/SplitReply.h"

class PGCameraOption;
class PGGalleryOption;
class PGEmptyBlackViewController;
class PGImagePickerController;
class PGMethod;

namespace ui {
class Image;
class ViewController;
}  // namespace ui

// The "Camera" feature: takes a photo or records a video with the system camera, stores it under
// the app's roots ("_doc/" unless the page names a file or folder) and answers the app-relative
// path. Operations and camera callbacks run on the main thread; photo processing and the video
// copy or compression run on the runtime's background runner and answer through its main-thread
// runner.
class PGCamera : public PGPlugin,
                 public ui::ImagePickerControllerDelegate,
                 public MZPhotoEditingControllerDelegate {
 public:
  // The camera's screens are views: called from the page's script thread, every operation runs
  // on the main thread.
  bool runsOnMainThread(const std::string&) const override { return true; }
  static void registerClass();
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  // [0] callback id, [1] options: the photo's path.
  void captureImage(const std::shared_ptr<PGMethod>& command);
  // [0] callback id, [1] options: the video's path.
  void startVideoCapture(const std::shared_ptr<PGMethod>& command);
  // Ends the recording of a pending capture.
  void stopVideoCapture(const std::shared_ptr<PGMethod>& command);
  objc::Id getCamera(const std::shared_ptr<PGMethod>& command);

  // The camera permission as text: "denied", "authorized" or "notDetermined".
  static std::string authorizationStatusForVideoType();
  int authorizeStatus() override;
  // A closing page takes its camera with it, without an answer.
  void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) override;

  void imagePickerController_didFinishPickingMediaWithInfo(
      const std::shared_ptr<ui::ImagePickerController>& picker,
      const ui::ImagePickerMediaInfo& info) override;
  void imagePickerControllerDidCancel(
      const std::shared_ptr<ui::ImagePickerController>& picker) override;

  bool hasPendingOperation() const { return hasPendingOperation_; }
  const std::shared_ptr<PGImagePickerController>& pickerController() const {
    return pickerController_;
  }
  // Dismisses the camera (frame close, crop failure) without an answer.
  void dismissImagePickerController();

  // The photo step: the captured image sized by the option's resolution and compression mode,
  // upright, encoded as the option asks and written atomically to `path`. False when nothing
  // was written. Any thread.
  static bool writePhoto(const std::shared_ptr<ui::Image>& image, const PGCameraOption& option,
                         const std::string& path);
  static bool writePhoto(const std::shared_ptr<ui::Image>& image, const PGCameraOption& option,
                         const ns::RootedPlace& place);

 private:
  std::shared_ptr<PGCamera> self();
  // Takes the call's reply as the capture's, or refuses the call while another capture is pending.
  bool takeCapture(const std::shared_ptr<PGMethod>& command);
  // The capture of `command`, answered through `reply`; a crop cancelled in the editor opens the
  // camera again for the same call this way.
  void captureImageWith(const std::shared_ptr<PGMethod>& command,
                        const omvi::core::SplitReply& reply);
  void cameraPermission(ns::OnceFunction<void(bool granted)> next);
  void microphonePermission(ns::OnceFunction<void(bool granted)> next);
  void startWithOption(const std::shared_ptr<PGCameraOption>& option,
                       const omvi::core::SplitReply& reply);
  // The file the capture goes to; nothing when the page may not write where the option asks.
  using Target = std::shared_ptr<const ns::RootedPlace>;
  // The file the capture goes to; nothing, and `refusal` the answer's text, when the page may
  // not write where the option asks.
  Target outputPlace(const PGCameraOption& option, bool photo, std::string& refusal) const;
  std::shared_ptr<PGImagePickerController> makePicker(const PGCameraOption& option, bool photo,
                                                      const Target& target);
  // Shows the camera, in its crop host when the photo is cropped to a size; returns what was shown.
  std::shared_ptr<ui::ViewController> presentCamera(
      const std::shared_ptr<PGImagePickerController>& picker, const PGCameraOption& option);
  void imagePickerControllerDidClose(const std::shared_ptr<PGImagePickerController>& picker);
  void savePhoto(const std::shared_ptr<ui::Image>& image,
                 const std::shared_ptr<PGCameraOption>& option, const Target& target,
                 const omvi::core::SplitReply& reply);
  void saveVideo(const std::optional<std::string>& recording,
                 const std::shared_ptr<PGCameraOption>& option, const Target& target,
                 const omvi::core::SplitReply& reply);
  // Answers the stored file's "_doc/..." path, or `failure` without one.
  void finishCapture(omvi::core::PageCallback reply, const ns::RootedPlace* stored,
                     const char* failure);
  void answerError(omvi::core::PageCallback reply, const std::string& message);
  // A photo captured to crop to a size goes to the crop editor on the camera's stack.
  void startCropEdit(const std::shared_ptr<PGImagePickerController>& camera,
                     const std::shared_ptr<ui::Image>& image,
                     const std::shared_ptr<PGCameraOption>& option);
  void installCropBlocks(const std::shared_ptr<PGCameraOption>& option,
                         const std::shared_ptr<PGGalleryOption>& gallery, const Target& target,
                         const omvi::core::SplitReply& reply);
  // The crop editor's road out: a failure answers the crop error and closes the camera; a success
  // writes the picture to the call's file, answers its path, ends the session and, when asked,
  // saves the picture to the album as well.
  void cropFailed(const omvi::core::SplitReply& reply);
  void cropSucceeded(const PGCameraOption& option, const std::shared_ptr<PGGalleryOption>& gallery,
                     const Target& target, const omvi::core::SplitReply& reply,
                     std::shared_ptr<ui::Image> image);
  void cropWritten(const PGGalleryOption& gallery, const omvi::core::SplitReply& reply,
                   const std::string& path, const std::shared_ptr<ui::Image>& picture);
  void answerCrop(omvi::core::PageCallback reply, const std::string& path);
  void endCropSession();

  std::shared_ptr<PGImagePickerController> pickerController_;
  std::shared_ptr<PGCameraOption> mOptions_;
  // The reply of the capture under way, shared with its permission questions, its camera, its
  // crop editor and its storing: open from the call until its answer.
  omvi::core::SplitReply reply_;
  bool hasPendingOperation_ = false;
  std::shared_ptr<ui::Image> tempImage_;
  std::shared_ptr<PGMethod> command_;
  std::shared_ptr<PGEmptyBlackViewController> emptyViewController_;
  bool editCanceled_ = false;
  Target saveFile_;
};
