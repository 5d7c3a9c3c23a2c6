/*
 * Drives the simulated camera picker. A Screen controller at the navigation root shows the chosen
 * camera's frame file above Cancel, Take Photo and Record/Stop buttons, and each button reaches
 * the picker through its navigation controller. A photo is decoded from a frame file and handed
 * straight to the delegate. A video starts from a clip file and stops by button or by a
 * maximum-duration timer; the camera's recording writer then stores it, and handOverRecording
 * reports it on the main queue. recording_, storing_ and recordingGeneration_ decide which steps
 * may run, and each state change calls Screen::refresh so the buttons follow.
 */
#include "platform/uikit/ImagePickerController.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"

namespace fs = std::filesystem;

namespace ui {

namespace {

constexpr double kPickerBarHeight = 96;
constexpr const char* kTakePhoto = "Take Photo";
constexpr const char* kRecord = "Record";
constexpr const char* kStop = "Stop";
constexpr const char* kCancel = "Cancel";

bool containsType(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// What the camera shows: the frame it sees, and the buttons along the bottom.
class ImagePickerController::Screen : public ViewController {
 public:
  // The view starts at a fixed 320 by 480; viewDidLayoutSubviews places the preview and buttons
  // for the real bounds.
  void loadView() override {
    auto view = std::make_shared<View>(cg::Rect{{0, 0}, {320, 480}});
    view->setBackgroundColor(Color::blackColor());
    preview_ = std::make_shared<ImageView>();
    preview_->setContentMode(ViewContentMode::ScaleAspectFit);
    view->addSubview(preview_);
    // Each button captures this Screen, not the picker, and looks the picker up on every tap, so a
    // tap does nothing when the screen sits under no picker.
    auto button = [this, &view](const char* title,
                                std::function<void(ImagePickerController&)> act) {
      auto control = std::make_shared<Button>();
      control->setTitle(std::string(title), kControlStateNormal);
      control->setTitleColor(Color::whiteColor(), kControlStateNormal);
      control->addTarget(
          [this, act](Control&) {
            if (auto picker = this->picker()) act(*picker);
          },
          kControlEventTouchUpInside);
      view->addSubview(control);
      return control;
    };
    shutter_ = button(kTakePhoto, [](ImagePickerController& picker) { picker.takePicture(); });
    record_ = button(kRecord, [](ImagePickerController& picker) {
      if (picker.isRecording()) {
        picker.stopVideoCapture();
      } else {
        picker.startVideoCapture();
      }
    });
    cancel_ = button(kCancel, [](ImagePickerController& picker) {
      // The picker does not dismiss itself here; what Cancel does is left to the delegate.
      auto self = picker.self();
      if (auto delegate = picker.imagePickerDelegate())
        delegate->imagePickerControllerDidCancel(self);
    });
    setView(view);
  }

  void viewWillAppear(bool animated) override {
    ViewController::viewWillAppear(animated);
    refresh();
  }

  void viewDidLayoutSubviews() override {
    cg::Rect bounds = view()->bounds();
    // The bottom 96 points hold the buttons in thirds. A view shorter than the bar gives the
    // preview zero height and puts the bar at the top.
    double barTop = std::max(0.0, bounds.size.height - kPickerBarHeight);
    preview_->setFrame({{0, 0}, {bounds.size.width, barTop}});
    double third = bounds.size.width / 3;
    cancel_->setFrame({{0, barTop}, {third, kPickerBarHeight}});
    shutter_->setFrame({{third, barTop}, {third, kPickerBarHeight}});
    record_->setFrame({{third, barTop}, {third, kPickerBarHeight}});
  }

  // The buttons of the media types asked for, and the frame of the chosen camera.
  void refresh() {
    auto picker = this->picker();
    if (!picker || !isViewLoaded()) return;
    bool photos = containsType(picker->mediaTypes(), kUTTypeImage);
    bool videos = containsType(picker->mediaTypes(), kUTTypeMovie);
    shutter_->setHidden(!photos);
    // Record shows only when movies are asked for and photos are not, so it and the shutter, which
    // share the middle third, never show together.
    record_->setHidden(!videos || photos);
    record_->setTitle(std::string(picker->isRecording() ? kStop : kRecord), kControlStateNormal);
    cancel_->setHidden(picker->isRecording() || picker->storing_);
    auto frame = CameraSimulation::shared().photoFile(picker->simulatedDevice());
    // A camera with no frame file leaves the preview empty.
    preview_->setImage(frame ? Image::imageWithContentsOfFile(*frame) : nullptr);
  }

 private:
  std::shared_ptr<ImagePickerController> picker() const {
    // Any parent other than an ImagePickerController, or none, gives null.
    return std::dynamic_pointer_cast<ImagePickerController>(navigationController());
  }

  std::shared_ptr<ImageView> preview_;
  std::shared_ptr<Button> shutter_;
  std::shared_ptr<Button> record_;
  std::shared_ptr<Button> cancel_;
};

ImagePickerController::ImagePickerController() : NavigationController(std::make_shared<Screen>()) {
  // Kept so the picker can refresh its own screen even after editors are pushed above it.
  screen_ = topViewController();
  setNavigationBarHidden(true);
}

ImagePickerController::~ImagePickerController() = default;

std::shared_ptr<ImagePickerController> ImagePickerController::self() {
  return std::static_pointer_cast<ImagePickerController>(shared_from_this());
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
  // Only the camera is checked; every other source answers available.
  if (type != ImagePickerControllerSourceType::Camera) return true;
  return CameraSimulation::shared().isAvailable();
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(
    ImagePickerControllerSourceType type) {
  if (type != ImagePickerControllerSourceType::Camera) return {kUTTypeImage, kUTTypeMovie};
  auto& camera = CameraSimulation::shared();
  if (!camera.isAvailable()) return {};
  std::vector<std::string> types;
  // The media types follow the rear camera's files, whichever device is selected.
  if (camera.photoFile(CameraSimulation::Device::Rear)) types.push_back(kUTTypeImage);
  if (camera.videoFile(CameraSimulation::Device::Rear)) types.push_back(kUTTypeMovie);
  return types;
}

bool ImagePickerController::isCameraDeviceAvailable(ImagePickerControllerCameraDevice device) {
  auto& camera = CameraSimulation::shared();
  // Any device other than Front counts as rear and needs only the camera itself.
  return device == ImagePickerControllerCameraDevice::Front ? camera.isFrontAvailable()
                                                            : camera.isAvailable();
}

void ImagePickerController::setMediaTypes(std::vector<std::string> types) {
  mediaTypes_ = std::move(types);
  if (auto* screen = dynamic_cast<Screen*>(screen_.get())) screen->refresh();
}

void ImagePickerController::setCameraDevice(ImagePickerControllerCameraDevice device) {
  if (!isCameraDeviceAvailable(device)) return;
  cameraDevice_ = device;
  if (auto* screen = dynamic_cast<Screen*>(screen_.get())) screen->refresh();
}

CameraSimulation::Device ImagePickerController::simulatedDevice() const {
  return cameraDevice_ == ImagePickerControllerCameraDevice::Front ? CameraSimulation::Device::Front
                                                                   : CameraSimulation::Device::Rear;
}

void ImagePickerController::takePicture() {
  // Without the image type asked for, the shutter does nothing and the delegate hears nothing.
  if (!containsType(mediaTypes_, kUTTypeImage)) return;
  ImagePickerMediaInfo info{kUTTypeImage, nullptr, std::nullopt};
  if (auto file = CameraSimulation::shared().takePhotoFile(simulatedDevice())) {
    info.originalImage = Image::imageWithContentsOfFile(*file);
  }
  // A missing or unreadable frame still reaches the delegate, with a null originalImage.
  if (!info.originalImage) base::log(base::LogLevel::kWarning, "the camera sees no picture");
  if (auto delegate = imagePickerDelegate()) {
    delegate->imagePickerController_didFinishPickingMediaWithInfo(self(), info);
  }
}

bool ImagePickerController::startVideoCapture() {
  // While a stopped recording is still being written, no new one starts, since recordingClip_ and
  // the screen state serve one recording at a time.
  if (recording_ || storing_ || !containsType(mediaTypes_, kUTTypeMovie)) return false;
  recordingClip_ = CameraSimulation::shared().takeVideoFile(simulatedDevice());
  // With no clip to record from, nothing changes and false is returned.
  if (!recordingClip_) return false;
  recording_ = true;
  recordingStart_ = base::Clock::now();
  // Say a recording is stopped by hand and a second one starts before the first timer fires. The
  // old timer carries generation 1, finds 2 and leaves the new recording running.
  unsigned long generation = ++recordingGeneration_;
  // A maximum of zero or less sets no timer, so only Stop ends the recording.
  if (videoMaximumDuration_ > 0) {
    // Held weakly, so a timer that outlives the picker does nothing.
    std::weak_ptr<ImagePickerController> weak = self();
    dispatch::MainQueue::shared()->after(
        std::chrono::duration_cast<base::Clock::Duration>(
            std::chrono::duration<double>(videoMaximumDuration_)),
        [weak, generation] {
          auto picker = weak.lock();
          if (picker && picker->recording_ && picker->recordingGeneration_ == generation) {
            picker->stopVideoCapture();
          }
        });
  }
  if (auto* screen = dynamic_cast<Screen*>(screen_.get())) screen->refresh();
  return true;
}

void ImagePickerController::stopVideoCapture() {
  if (!recording_) return;
  recording_ = false;
  // As long as it ran on the clock, never past the maximum (its timer may come late).
  double seconds = std::chrono::duration<double>(base::Clock::now() - recordingStart_).count();
  if (videoMaximumDuration_ > 0) seconds = std::min(seconds, videoMaximumDuration_);
  storing_ = true;
  if (auto* screen = dynamic_cast<Screen*>(screen_.get())) screen->refresh();
  // A negative span from the clock is stored as zero seconds.
  storeRecording(std::max(seconds, 0.0));
}

void ImagePickerController::storeRecording(double seconds) {
  fs::path folder = ns::temporaryDirectory();
  std::error_code error;
  fs::create_directories(folder, error);
  // startVideoCapture sets recording_ only with a clip, and only a running recording reaches here,
  // so the clip is present. Taking it clears the field for the next recording.
  fs::path clip = *std::exchange(recordingClip_, std::nullopt);
  // A fresh UUID per capture keeps names from colliding, and the clip's extension carries over to
  // the movie.
  fs::path movie =
      folder / ("capture-" + ns::Uuid::create().uuidString() + clip.extension().string());
  std::weak_ptr<ImagePickerController> weak = self();
  auto stored = [weak, movie](bool written) {
    // Whatever thread the writer finishes on, the hand-over runs on the main queue.
    dispatch::MainQueue::shared()->async([weak, movie, written] {
      auto picker = weak.lock();
      if (picker) {
        picker->handOverRecording(written ? std::optional<fs::path>(movie) : std::nullopt);
        return;
      }
      // Nobody is left to take it.
      std::error_code ec;
      fs::remove(movie, ec);
    });
  };
  auto writer = CameraSimulation::shared().recordingWriter();
  // Without a writer the hand-over still happens asynchronously, as a failure, so storing_ is
  // cleared and the delegate is told.
  if (!writer) {
    stored(false);
    return;
  }
  writer(clip, seconds, movie, stored);
}

void ImagePickerController::handOverRecording(const std::optional<fs::path>& movie) {
  // Cleared first, so the refresh shows Cancel again and a new recording may start.
  storing_ = false;
  if (auto* screen = dynamic_cast<Screen*>(screen_.get())) screen->refresh();
  ImagePickerMediaInfo info{kUTTypeMovie, nullptr, std::nullopt};
  if (movie) {
    // The device leaves a poster image of the recording beside it.
    fs::path poster = *movie;
    // For a movie named capture-X.mov, the poster becomes capture-X.largeThumbnail.
    poster.replace_extension(".largeThumbnail");
    auto frame = CameraSimulation::shared().photoFile(simulatedDevice());
    auto image = frame ? Image::imageWithContentsOfFile(*frame) : nullptr;
    // A JPEG at quality 0.5 of the camera's current frame; with no frame, an empty poster file is
    // written.
    auto data = image ? ImageJPEGRepresentation(*image, 0.5) : std::nullopt;
    // The poster is an extra beside the recording, which is answered with or without it.
    (void)ns::FileManager::writeData(data.value_or(ns::Data()), poster, true);
    info.mediaURL = ns::Url::fileUrlWithPath(*movie).absoluteString();
  } else {
    base::log(base::LogLevel::kError, "the camera could not store its recording");
  }
  // The delegate is told in both cases; on failure the info carries the movie type with no URL.
  if (auto delegate = imagePickerDelegate()) {
    delegate->imagePickerController_didFinishPickingMediaWithInfo(self(), info);
  }
}

}  // namespace ui
