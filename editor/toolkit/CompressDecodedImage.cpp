/*
 * Decodes encoded image data and reads the first image's EXIF orientation, mapped to the device's
 * orientation number. The image and that number go to MZCGImageCreateRedrawn, which returns pixels
 * already turned and sized, and the result is wrapped at the main screen's scale.
 */
#include "editor/toolkit/CompressDecodedImage.h"

#include "editor/toolkit/MZDecodedImage.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"

namespace CompressDecodedImage {
namespace {

// EXIF orientation to the device's image orientation number.
int imageOrientationFromExif(int exif) {
  // EXIF 1 and any value outside 2 to 8, such as a missing tag read as 0, give 0.
  switch (exif) {
    case 2:
      return 4;
    case 3:
      return 1;
    case 4:
      return 5;
    case 5:
      return 6;
    case 6:
      return 3;
    case 7:
      return 7;
    case 8:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

std::shared_ptr<ui::Image> dataDecodedImageWithSize(std::span<const std::uint8_t> data,
                                                    cg::Size size, unsigned long mode) {
  auto source = cg::ImageSource::createWithData(data);
  // Data that is not an image, or an image source with zero images, gives nullptr.
  if (!source || source->count() == 0) return nullptr;
  int orientation = imageOrientationFromExif(source->propertiesAtIndex(0).orientation);
  cg::ImageRef redrawn = MZCGImageCreateRedrawn(source->createImageAtIndex(0), mode, orientation,
                                                size.width, size.height);
  if (!redrawn) return nullptr;
  // The redrawn pixels already carry the EXIF turn, so the wrapper is marked Up to keep it from
  // being turned twice.
  return ui::Image::imageWithCGImage(redrawn, ui::mainScreenScale(), ui::ImageOrientation::Up);
}

}  // namespace CompressDecodedImage
