#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/uikit/CameraSimulation.h"
#include "platform/uikit/ImagePickerControllerDelegate.h"
#include "platform/uikit/NavigationController.h"

namespace ui {

class Button;
class ImageView;

inline constexpr const char* kUTTypeImage = "public.image";
inline constexpr const char* kUTTypeMovie = "public.movie";

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
enum class ImagePickerControllerCameraDevice { Rear = 0, Front = 1 };
enum class ImagePickerControllerQualityType {
  High = 0,
  Medium = 1,
  Low = 2,
  Type640x480 = 3,
  TypeIFrame1280x720 = 4,
  TypeIFrame960x540 = 5,
};

// The system camera, on the simulated cameras (CameraSimulation): a navigation controller (editors
// are pushed onto it) whose screen shows what the camera sees with "Take Photo" (photos),
// "Record"/"Stop" (videos) and "Cancel". A photo hands over the frame file decoded with its EXIF
// orientation; a recording lasts the time it ran on the clock, stopping by itself at the maximum
// duration: the camera's recording writer makes it from the clip (CameraSimulation) in the
// temporary folder, with a ".largeThumbnail" file beside it, and it is handed over once written.
// Only the camera source is simulated here; the library sources answer as available. Main thread.
class ImagePickerController : public NavigationController {
 public:
  ImagePickerController();
  ~ImagePickerController() override;

  static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
  // The media types a source can take: the camera's by the files it sees.
  static std::vector<std::string> availableMediaTypesForSourceType(
      ImagePickerControllerSourceType type);
  static bool isCameraDeviceAvailable(ImagePickerControllerCameraDevice device);

  ImagePickerControllerSourceType sourceType() const { return sourceType_; }
  void setSourceType(ImagePickerControllerSourceType type) { sourceType_ = type; }
  const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
  void setMediaTypes(std::vector<std::string> types);
  ImagePickerControllerCameraDevice cameraDevice() const { return cameraDevice_; }
  // An unavailable camera leaves the current one.
  void setCameraDevice(ImagePickerControllerCameraDevice device);
  ImagePickerControllerQualityType videoQuality() const { return videoQuality_; }
  void setVideoQuality(ImagePickerControllerQualityType quality) { videoQuality_ = quality; }
  // Seconds; 600 by default.
  double videoMaximumDuration() const { return videoMaximumDuration_; }
  void setVideoMaximumDuration(double seconds) { videoMaximumDuration_ = seconds; }
  long imageExportPreset() const { return imageExportPreset_; }
  void setImageExportPreset(long preset) { imageExportPreset_ = preset; }

  std::shared_ptr<ImagePickerControllerDelegate> imagePickerDelegate() const {
    return pickerDelegate_.lock();
  }
  void setImagePickerDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) {
    pickerDelegate_ = std::move(delegate);
  }

  // What the "Take Photo" button does.
  void takePicture();
  // False when a recording runs already or the camera cannot record.
  bool startVideoCapture();
  // Ends a running recording and hands it over once it is written.
  void stopVideoCapture();
  bool isRecording() const { return recording_; }

  // The camera screen, the picker's root controller.
  std::shared_ptr<ViewController> cameraScreen() const { return screen_; }

 private:
  class Screen;

  std::shared_ptr<ImagePickerController> self();
  CameraSimulation::Device simulatedDevice() const;
  void storeRecording(double seconds);
  // On the main thread; nothing when the recording could not be written.
  void handOverRecording(const std::optional<std::filesystem::path>& movie);

  ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
  std::vector<std::string> mediaTypes_{kUTTypeImage};
  ImagePickerControllerCameraDevice cameraDevice_ = ImagePickerControllerCameraDevice::Rear;
  ImagePickerControllerQualityType videoQuality_ = ImagePickerControllerQualityType::Medium;
  double videoMaximumDuration_ = 600;
  long imageExportPreset_ = 0;
  std::weak_ptr<ImagePickerControllerDelegate> pickerDelegate_;
  std::shared_ptr<ViewController> screen_;
  bool recording_ = false;
  // A stopped recording is being written: no new one starts, and the camera cannot be cancelled.
  bool storing_ = false;
  base::Clock::Duration recordingStart_{};
  // Bumped by every recording, so a maximum-duration timer stops only its own.
  unsigned long recordingGeneration_ = 0;
  std::optional<std::filesystem::path> recordingClip_;
};

}  // namespace ui
