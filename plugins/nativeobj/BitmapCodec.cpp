/*
 * Detects image types from leading bytes, loads images from files or page text into a Loaded
 * result, and encodes an image, optionally clipped, as PNG or JPEG. Both loaders share decode,
 * which fills in the image, the too-large flag and the result code.
 */
#include "plugins/nativeobj/BitmapCodec.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "runtime/kit/Base64.h"
#include "runtime/kit/ImageCompress.h"

namespace bitmap_codec {

std::optional<std::string> contentType(std::span<const std::uint8_t> data) {
  // Empty data has no type; otherwise the first byte alone decides, except in the RIFF case.
  if (data.empty()) return std::nullopt;
  switch (data[0]) {
    case 0xFF:
      return "jpeg";
    case 0x89:
      return "png";
    case 0x47:
      return "gif";
    case 0x49:
    case 0x4D:
      return "tiff";
    case 0x52:
      // Needs 12 bytes with "RIFF" at 0 to 3 and "WEBP" at 8 to 11; other data starting with this
      // byte has no type.
      if (data.size() >= 12 && std::equal(data.begin(), data.begin() + 4, "RIFF") &&
          std::equal(data.begin() + 8, data.begin() + 12, "WEBP")) {
        return "webp";
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

namespace {

void decode(Loaded& loaded, const std::shared_ptr<cg::ImageSource>& source, double scale) {
  if (source) {
    auto image = omvi::kit::ImageCompress::workingImageFromSource(*source);
    if (image) {
      // A scale of 1 keeps the working image; any other scale wraps its pixels again with that
      // scale.
      loaded.image = scale == 1 ? *image : ui::Image::imageWithCGImage((*image)->CGImage(), scale);
    } else {
      loaded.tooLarge = image.error().domain == cg::kImageErrorDomain &&
                        image.error().code == static_cast<long>(cg::ImageErrorCode::TooLarge);
    }
  }
  // Code 0 with an image and 10 otherwise; tooLarge is set only for the TooLarge error.
  loaded.code = loaded.image ? 0 : 10;
}

}  // namespace

Loaded readImageFile(const std::string& path, double scale) {
  Loaded loaded;
  bool directory = false;
  // Missing paths and directories give code -4 before anything is read.
  if (!ns::FileManager::fileExists(path, &directory) || directory) {
    loaded.code = -4;
    return loaded;
  }
  std::array<std::uint8_t, 12> head{};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // gcount limits the check for files shorter than 12 bytes; the type is kept even if decoding
  // then fails.
  loaded.type = contentType(std::span(head.data(), static_cast<std::size_t>(in.gcount())));
  decode(loaded, cg::ImageSource::createWithFile(path), scale);
  return loaded;
}

Loaded decodePageText(std::string_view text) {
  Loaded loaded;
  // A data URL must carry ";base64," and only the part after it is decoded; text without "data:"
  // is taken whole as base64.
  if (text.starts_with("data:")) {
    constexpr std::string_view kMarker = ";base64,";
    auto at = text.find(kMarker);
    if (at == std::string_view::npos) {
      loaded.code = 9;
      return loaded;
    }
    text.remove_prefix(at + kMarker.size());
  }
  auto data = omvi::kit::Base64::qn_dataFromBase64String(text);
  if (!data) {
    loaded.code = 9;
    return loaded;
  }
  decode(loaded, cg::ImageSource::createWithData(std::move(*data)), 1);
  return loaded;
}

std::optional<std::vector<std::uint8_t>> encode(const ui::Image& image, bool png, double quality,
                                                const std::optional<cg::Rect>& clip,
                                                cg::Size* encodedSize) {
  const ui::Image* output = &image;
  std::shared_ptr<ui::Image> cropped;
  if (clip) {
    auto upright = image.uprightImage();
    const double s = upright->scale();
    // The clip is in points; multiplied by the scale it gives pixels, clamped to the image. With
    // scale 2 and clip (10,10,50,50) on a 100 by 100 pixel image, the result is an 80 by 80 crop
    // from 20,20.
    const double left = std::max(0.0, clip->origin.x * s);
    const double top = std::max(0.0, clip->origin.y * s);
    const double right =
        std::min<double>(upright->CGImage()->width(), (clip->origin.x + clip->size.width) * s);
    const double bottom =
        std::min<double>(upright->CGImage()->height(), (clip->origin.y + clip->size.height) * s);
    // A crop less than one pixel wide or high after clamping gives no data.
    if (right - left < 1 || bottom - top < 1) return std::nullopt;
    auto pixels = upright->CGImage()->croppedToRect({{left, top}, {right - left, bottom - top}});
    if (!pixels) return std::nullopt;
    cropped = ui::Image::imageWithCGImage(pixels, s);
    output = cropped.get();
  }
  // Reports the encoded size in points; without a clip the image is encoded as given, not made
  // upright, and PNG ignores quality.
  if (encodedSize) *encodedSize = output->size();
  return png ? ui::ImagePNGRepresentation(*output) : ui::ImageJPEGRepresentation(*output, quality);
}

}  // namespace bitmap_codec
