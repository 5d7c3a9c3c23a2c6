/*
 * Turns an image's orientation, or an orientation value, into the lowercase names pages receive.
 */
#include "runtime/kit/ImageOrientation.h"

#include "platform/graphics/UIImage.h"

namespace omvi::kit::ImageOrientation {

std::string imageOrientationToString(const ui::Image& image) {
  // Goes through the enum overload, so both overloads give the same names.
  return imageOrientationToString(image.imageOrientation());
}

std::string imageOrientationToString(ui::ImageOrientation orientation) {
  switch (orientation) {
    case ui::ImageOrientation::Up:
      return "up";
    case ui::ImageOrientation::Down:
      return "down";
    case ui::ImageOrientation::Left:
      return "left";
    case ui::ImageOrientation::Right:
      return "right";
    case ui::ImageOrientation::UpMirrored:
      return "up-mirrored";
    case ui::ImageOrientation::DownMirrored:
      return "down-mirrored";
    case ui::ImageOrientation::LeftMirrored:
      return "left-mirrored";
    case ui::ImageOrientation::RightMirrored:
      return "right-mirrored";
  }
  // A value outside the eight enumerators falls back to "up".
  return "up";
}

}  // namespace omvi::kit::ImageOrientation
