#include "plugins/nativeobj/BitmapCodec.h"

#include <algorithm>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/UIImage.h"
#include "runtime/kit/Base64.h"

namespace bitmap_codec {

std::optional<std::string> contentType(std::span<const std::uint8_t> data) {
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
      if (data.size() >= 12 && std::equal(data.begin(), data.begin() + 4, "RIFF") &&
          std::equal(data.begin() + 8, data.begin() + 12, "WEBP")) {
        return "webp";
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

Loaded readImageFile(const std::string& path) {
  Loaded loaded;
  bool directory = false;
  if (!ns::FileManager::fileExists(path, &directory) || directory) {
    loaded.code = -4;
    return loaded;
  }
  auto data = ns::FileManager::readData(path);
  if (data) {
    loaded.type = contentType(*data);
    loaded.image = ui::Image::imageWithData(*data, 1);
  }
  loaded.code = loaded.image ? 0 : 10;
  return loaded;
}

Loaded decodePageText(std::string_view text) {
  Loaded loaded;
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
  loaded.image = ui::Image::imageWithData(*data, 1);
  loaded.code = loaded.image ? 0 : 10;
  return loaded;
}

std::optional<std::vector<std::uint8_t>> encode(const ui::Image& image, bool png, double quality,
                                                const std::optional<cg::Rect>& clip) {
  const ui::Image* output = &image;
  std::shared_ptr<ui::Image> cropped;
  if (clip) {
    auto upright = image.uprightImage();
    const double s = upright->scale();
    const double left = std::max(0.0, clip->origin.x * s);
    const double top = std::max(0.0, clip->origin.y * s);
    const double right =
        std::min<double>(upright->CGImage()->width(), (clip->origin.x + clip->size.width) * s);
    const double bottom =
        std::min<double>(upright->CGImage()->height(), (clip->origin.y + clip->size.height) * s);
    if (right - left < 1 || bottom - top < 1) return std::nullopt;
    auto pixels = upright->CGImage()->croppedToRect({{left, top}, {right - left, bottom - top}});
    if (!pixels) return std::nullopt;
    cropped = ui::Image::imageWithCGImage(pixels, s);
    output = cropped.get();
  }
  return png ? ui::ImagePNGRepresentation(*output) : ui::ImageJPEGRepresentation(*output, quality);
}

}  // namespace bitmap_codec
