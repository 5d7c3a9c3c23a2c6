/*
 * Maps the platform's signature detection onto the app's shared format codes and gives each code a
 * name. A signature the platform does not recognise becomes ImageFormatUndefined.
 */
#include "runtime/kit/ImageFormat.h"

#include "platform/graphics/ImageFormat.h"

namespace omvi::kit::ImageFormat {

int qn_imageFormat(std::span<const std::uint8_t> data) {
  switch (cg::detectImageFormat(data)) {
    case cg::ImageFormat::JPEG:
      return omvi::kit::ImageFormatJPEG;
    case cg::ImageFormat::PNG:
      return omvi::kit::ImageFormatPNG;
    case cg::ImageFormat::GIF:
      return omvi::kit::ImageFormatGIF;
    case cg::ImageFormat::TIFF:
      return omvi::kit::ImageFormatTIFF;
    case cg::ImageFormat::WebP:
      return omvi::kit::ImageFormatWebP;
    case cg::ImageFormat::HEIC:
      return omvi::kit::ImageFormatHEIC;
    case cg::ImageFormat::HEIF:
      return omvi::kit::ImageFormatHEIF;
    case cg::ImageFormat::Unknown:
      // Unknown leaves the switch and falls through to the undefined code below.
      break;
  }
  // Also reached by any platform value the switch does not list.
  return omvi::kit::ImageFormatUndefined;
}

std::string qn_imageFormatStr(int format) {
  switch (format) {
    case omvi::kit::ImageFormatJPEG:
      return "JPEG";
    case omvi::kit::ImageFormatPNG:
      return "PNG";
    case omvi::kit::ImageFormatGIF:
      return "GIF";
    case omvi::kit::ImageFormatTIFF:
      return "TIFF";
    case omvi::kit::ImageFormatWebP:
      return "WebP";
    case omvi::kit::ImageFormatHEIC:
      return "HEIC";
    case omvi::kit::ImageFormatHEIF:
      return "HEIF";
    // Covers ImageFormatUndefined and any integer outside the table.
    default:
      return "Undefined";
  }
}

}  // namespace omvi::kit::ImageFormat
