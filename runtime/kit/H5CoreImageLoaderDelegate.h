#pragma once

#include <memory>
#include <string>
#include <variant>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace ui {
class Image;
}

namespace omvi::kit {

// What a load hands over: the downloaded bytes, a decoded image, or nothing usable.
using LoadedImage = std::variant<std::monostate, ns::Data, std::shared_ptr<ui::Image>>;

}  // namespace omvi::kit

// Told by the runtime's image loader how a load ended. Every method is optional; the loader
// calls them on its own worker thread.
class H5CoreImageLoaderDelegate {
 public:
  virtual ~H5CoreImageLoaderDelegate() = default;

  // A load with a save path: the image, where it was saved and its format code (ImageFormat.h).
  virtual void imageLoaded(const omvi::kit::LoadedImage& image, const std::string& imagePath,
                           int type, const Json& userInfo) {
    (void)image, (void)imagePath, (void)type, (void)userInfo;
  }
  // A load with a context.
  virtual void imageLoaded(const omvi::kit::LoadedImage& image, const Json& userInfo) {
    (void)image, (void)userInfo;
  }
  virtual void imageloadError(const ns::Error& error, const Json& userInfo) {
    (void)error, (void)userInfo;
  }
};
