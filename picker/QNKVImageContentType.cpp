/*
 * Maps image data and type identifiers to the QNImageFormat numbers. jr_imageFormatForImageData
 * picks a format from the leading bytes: one byte decides JPEG, PNG, GIF and TIFF, the RIFF and
 * WEBP tags decide WebP, and the brand after a four-byte box size decides HEIC or HEIF. The other
 * two functions translate between format numbers and type identifiers through kTypes.
 */
#include "picker/QNKVImageContentType.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "runtime/kit/QNImageFormat.h"

namespace QNKVImageContentType {

namespace {

// Format values are used directly as indexes: entry i is the identifier for format i, so this
// order must stay in step with the format numbers in both directions.
constexpr std::array<std::string_view, 7> kTypes = {
    "public.jpeg", "public.png",  "com.compuserve.gif", "public.tiff",
    "public.webp", "public.heic", "public.heif"};

// Raw bytes, so that a size field with bytes of 0x80 or more still compares.
bool bytesEqual(std::span<const std::uint8_t> data, std::size_t offset, std::string_view text) {
  if (data.size() < offset + text.size()) return false;
  return std::equal(text.begin(), text.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

}  // namespace

int jr_imageFormatForImageData(std::optional<std::span<const std::uint8_t>> data) {
  if (!data) return QNImageFormatUndefined;
  // Empty data reads as a first byte of 0, which then fails the 12-byte check and comes out
  // undefined.
  std::uint8_t first = data->empty() ? 0 : (*data)[0];
  switch (first) {
    case 0xFF:
      return QNImageFormatJPEG;
    case 0x89:
      return QNImageFormatPNG;
    case 0x47:
      return QNImageFormatGIF;
    case 0x49:
    case 0x4D:
      return QNImageFormatTIFF;
    case 0x52:
      // Both tags must match, at offsets 0 and 8; an R byte alone gives undefined.
      if (data->size() >= 12 && bytesEqual(*data, 0, "RIFF") && bytesEqual(*data, 8, "WEBP")) {
        return QNImageFormatWebP;
      }
      return QNImageFormatUndefined;
    case 0x00:
      if (data->size() < 12) return QNImageFormatUndefined;
      // The brand follows the four size bytes, so a box of any size still matches.
      for (std::string_view brand : {"ftypheic", "ftypheix", "ftyphevc", "ftyphevx"}) {
        if (bytesEqual(*data, 4, brand)) return QNImageFormatHEIC;
      }
      for (std::string_view brand : {"ftypmif1", "ftypmsf1"}) {
        if (bytesEqual(*data, 4, brand)) return QNImageFormatHEIF;
      }
      return QNImageFormatUndefined;
    default:
      return QNImageFormatUndefined;
  }
}

std::string jr_UTTypeFromImageFormat(int format) {
  // Any value outside the table, negative ones included, falls back to the PNG identifier.
  if (format < 0 || format >= static_cast<int>(kTypes.size())) {
    return std::string(kTypes[QNImageFormatPNG]);
  }
  return std::string(kTypes[static_cast<std::size_t>(format)]);
}

int jr_imageFormatFromUTType(const std::optional<std::string>& type) {
  // Exact, case-sensitive match against the table; a missing or unknown identifier gives
  // undefined.
  if (!type) return QNImageFormatUndefined;
  for (std::size_t i = 0; i < kTypes.size(); ++i) {
    if (*type == kTypes[i]) return static_cast<int>(i);
  }
  return QNImageFormatUndefined;
}

}  // namespace QNKVImageContentType
