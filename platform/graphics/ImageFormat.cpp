/*
 * Tells formats apart by fixed byte signatures at fixed offsets. Formats map to and from type
 * identifiers through a single switch, so formatForTypeIdentifier gives back each known format
 * from its own identifier.
 */
#include "platform/graphics/ImageFormat.h"

#include <cstring>

namespace cg {
namespace {

bool startsWith(std::span<const std::uint8_t> data, std::size_t offset, const char* text) {
  std::size_t n = std::strlen(text);
  // Gives false when the data is shorter than offset plus the text's length, so short input is
  // never read past its end; the text's terminating null is not compared.
  return data.size() >= offset + n && std::memcmp(data.data() + offset, text, n) == 0;
}

}  // namespace

ImageFormat detectImageFormat(std::span<const std::uint8_t> data) {
  // JPEG is recognised by its first three bytes alone.
  if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    return ImageFormat::JPEG;
  }
  if (startsWith(data, 0, "\x89PNG\r\n\x1a\n")) return ImageFormat::PNG;
  if (startsWith(data, 0, "GIF87a") || startsWith(data, 0, "GIF89a")) return ImageFormat::GIF;
  // WebP needs "RIFF" at offset 0 and "WEBP" at offset 8; bytes 4 to 7, the RIFF size, are not
  // checked.
  if (startsWith(data, 0, "RIFF") && startsWith(data, 8, "WEBP")) return ImageFormat::WebP;
  // TIFF starts with "II" followed by 42 as a little-endian 16-bit value, or "MM" followed by 42
  // as a big-endian one.
  if (data.size() >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                           (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42))) {
    return ImageFormat::TIFF;
  }
  // The box type sits at offset 4 and the major brand at offset 8. Only the major brand is tested,
  // so a file whose HEIF brand is listed only among its compatible brands reads as Unknown.
  if (startsWith(data, 4, "ftyp")) {
    for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis"}) {
      if (startsWith(data, 8, brand)) return ImageFormat::HEIC;
    }
    for (const char* brand : {"mif1", "msf1", "heif"}) {
      if (startsWith(data, 8, brand)) return ImageFormat::HEIF;
    }
  }
  return ImageFormat::Unknown;
}

std::string_view typeIdentifierForFormat(ImageFormat format) {
  switch (format) {
    case ImageFormat::JPEG:
      return "public.jpeg";
    case ImageFormat::PNG:
      return "public.png";
    case ImageFormat::GIF:
      return "com.compuserve.gif";
    case ImageFormat::WebP:
      return "org.webmproject.webp";
    case ImageFormat::HEIC:
      return "public.heic";
    case ImageFormat::HEIF:
      return "public.heif";
    case ImageFormat::TIFF:
      return "public.tiff";
    case ImageFormat::Unknown:
      break;
  }
  return "";
}

ImageFormat formatForTypeIdentifier(std::string_view type) {
  for (ImageFormat f : {ImageFormat::JPEG, ImageFormat::PNG, ImageFormat::GIF, ImageFormat::WebP,
                        ImageFormat::HEIC, ImageFormat::HEIF, ImageFormat::TIFF}) {
    // This is a linear search over the seven known formats; any other identifier gives Unknown.
    if (typeIdentifierForFormat(f) == type) return f;
  }
  return ImageFormat::Unknown;
}

}  // namespace cg
