/*
 * Tells an image's format from its leading bytes and maps format codes to and from type
 * identifiers through one table, kTypes, whose index is the format code. Detection and the two
 * table lookups work independently. The identifier functions agree with the codes only because the
 * table lists its entries in code order.
 */
#include "picker/ImageContentType.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "runtime/kit/ImageFormat.h"

namespace omvi::picker::ImageContentType {

namespace {

constexpr std::array<std::string_view, 7> kTypes = {
    "public.jpeg", "public.png",  "com.compuserve.gif", "public.tiff",
    "public.webp", "public.heic", "public.heif"};

// Raw bytes, so that a size field with bytes of 0x80 or more still compares.
bool bytesEqual(std::span<const std::uint8_t> data, std::size_t offset, std::string_view text) {
  // A buffer too short for the text at that offset never matches, so callers can test any offset
  // without reading past the end.
  if (data.size() < offset + text.size()) return false;
  return std::equal(text.begin(), text.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

}  // namespace

int jr_imageFormatForImageData(std::optional<std::span<const std::uint8_t>> data) {
  if (!data) return omvi::kit::ImageFormatUndefined;
  // Empty data reads as 0 and falls into the 0x00 case, where the length check gives undefined.
  std::uint8_t first = data->empty() ? 0 : (*data)[0];
  switch (first) {
    case 0xFF:
      return omvi::kit::ImageFormatJPEG;
    case 0x89:
      return omvi::kit::ImageFormatPNG;
    case 0x47:
      return omvi::kit::ImageFormatGIF;
    case 0x49:
    case 0x4D:
      return omvi::kit::ImageFormatTIFF;
    case 0x52:
      // Bytes 4 to 7, between "RIFF" and "WEBP", are not compared.
      if (data->size() >= 12 && bytesEqual(*data, 0, "RIFF") && bytesEqual(*data, 8, "WEBP")) {
        return omvi::kit::ImageFormatWebP;
      }
      return omvi::kit::ImageFormatUndefined;
    case 0x00:
      if (data->size() < 12) return omvi::kit::ImageFormatUndefined;
      // Each brand is compared together with its "ftyp" box name from offset 4, so bytes 0 to 3
      // are skipped.
      for (std::string_view brand : {"ftypheic", "ftypheix", "ftyphevc", "ftyphevx"}) {
        if (bytesEqual(*data, 4, brand)) return omvi::kit::ImageFormatHEIC;
      }
      for (std::string_view brand : {"ftypmif1", "ftypmsf1"}) {
        if (bytesEqual(*data, 4, brand)) return omvi::kit::ImageFormatHEIF;
      }
      return omvi::kit::ImageFormatUndefined;
    default:
      return omvi::kit::ImageFormatUndefined;
  }
}

std::string jr_UTTypeFromImageFormat(int format) {
  // Undefined (-1) lands here too and so becomes the PNG identifier.
  if (format < 0 || format >= static_cast<int>(kTypes.size())) {
    return std::string(kTypes[omvi::kit::ImageFormatPNG]);
  }
  return std::string(kTypes[static_cast<std::size_t>(format)]);
}

int jr_imageFormatFromUTType(const std::optional<std::string>& type) {
  if (!type) return omvi::kit::ImageFormatUndefined;
  for (std::size_t i = 0; i < kTypes.size(); ++i) {
    if (*type == kTypes[i]) return static_cast<int>(i);
  }
  return omvi::kit::ImageFormatUndefined;
}

}  // namespace omvi::picker::ImageContentType
