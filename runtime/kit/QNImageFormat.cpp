/*
 * Maps the platform's signature detection onto the app-wide format codes, and maps a code back to
 * its display name. The two switches cover the same seven formats. An Unknown detection, and any
 * code outside the table, fall through to QNImageFormatUndefined and "Undefined".
 */
#include "runtime/kit/QNImageFormat.h"

#include "platform/graphics/ImageFormat.h"

namespace QNImageFormat {

int qn_imageFormat(std::span<const std::uint8_t> data) {
  switch (cg::detectImageFormat(data)) {
    case cg::ImageFormat::JPEG:
      return QNImageFormatJPEG;
    case cg::ImageFormat::PNG:
      return QNImageFormatPNG;
    case cg::ImageFormat::GIF:
      return QNImageFormatGIF;
    case cg::ImageFormat::TIFF:
      return QNImageFormatTIFF;
    case cg::ImageFormat::WebP:
      return QNImageFormatWebP;
    case cg::ImageFormat::HEIC:
      return QNImageFormatHEIC;
    case cg::ImageFormat::HEIF:
      return QNImageFormatHEIF;
    // Unknown breaks out of the switch so it shares the fallback return below with any
    // cg::ImageFormat value not listed.
    case cg::ImageFormat::Unknown:
      break;
  }
  return QNImageFormatUndefined;
}

std::string qn_imageFormatStr(int format) {
  switch (format) {
    case QNImageFormatJPEG:
      return "JPEG";
    case QNImageFormatPNG:
      return "PNG";
    case QNImageFormatGIF:
      return "GIF";
    case QNImageFormatTIFF:
      return "TIFF";
    case QNImageFormatWebP:
      return "WebP";
    case QNImageFormatHEIC:
      return "HEIC";
    case QNImageFormatHEIF:
      return "HEIF";
    default:
      return "Undefined";
  }
}

}  // namespace QNImageFormat
