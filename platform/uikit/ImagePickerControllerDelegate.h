#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;
class ImagePickerController;

// What a camera hands over: "public.image" with the original image, or "public.movie" with the
// file URL of the recording.
struct ImagePickerMediaInfo {
  std::string mediaType;
  std::shared_ptr<Image> originalImage;
  std::optional<std::string> mediaURL;
};

// The image picker's receiver of a finished capture or a cancel. Main thread.
class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void imagePickerController_didFinishPickingMediaWithInfo(
      const std::shared_ptr<ImagePickerController>& picker, const ImagePickerMediaInfo& info) = 0;
  virtual void imagePickerControllerDidCancel(
      const std::shared_ptr<ImagePickerController>& picker) = 0;
};

}  // namespace ui
