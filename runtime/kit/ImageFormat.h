#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace omvi::kit {

// The image-format codes of the whole app: the runtime's detection, the gallery and the picker
// all use this one table.
enum ImageFormatCode : int {
  ImageFormatUndefined = -1,
  ImageFormatJPEG = 0,
  ImageFormatPNG = 1,
  ImageFormatGIF = 2,
  ImageFormatTIFF = 3,
  ImageFormatWebP = 4,
  ImageFormatHEIC = 5,
  ImageFormatHEIF = 6,
};

}  // namespace omvi::kit

// The runtime's data category: the format of image bytes, told by their signature. Any thread.
namespace omvi::kit::ImageFormat {

// A code of the table above; omvi::kit::ImageFormatUndefined for data of no known image format.
int qn_imageFormat(std::span<const std::uint8_t> data);
// The format's name ("JPEG", "PNG", "GIF", "TIFF", "WebP", "HEIC", "HEIF"); "Undefined" for any
// other code.
std::string qn_imageFormatStr(int format);

}  // namespace omvi::kit::ImageFormat
