#pragma once

#include <cstdint>
#include <span>
#include <string>

// The image-format codes of the whole app: the runtime's detection, the gallery and the picker
// all use this one table.
enum QNImageFormatCode : int {
  QNImageFormatUndefined = -1,
  QNImageFormatJPEG = 0,
  QNImageFormatPNG = 1,
  QNImageFormatGIF = 2,
  QNImageFormatTIFF = 3,
  QNImageFormatWebP = 4,
  QNImageFormatHEIC = 5,
  QNImageFormatHEIF = 6,
};

// The runtime's data category: the format of image bytes, told by their signature. Any thread.
namespace QNImageFormat {

// A code of the table above; QNImageFormatUndefined for data of no known image format.
int qn_imageFormat(std::span<const std::uint8_t> data);
// The format's name ("JPEG", "PNG", "GIF", "TIFF", "WebP", "HEIC", "HEIF"); "Undefined" for any
// other code.
std::string qn_imageFormatStr(int format);

}  // namespace QNImageFormat
