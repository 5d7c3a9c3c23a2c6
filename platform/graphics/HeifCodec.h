#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/SourceInfo.h"

namespace cg {

// HEIF and HEIC through libheif: the primary image, with its rotation and mirroring already
// applied (so its orientation reads as 1). Any thread.
class HeifCodec {
 public:
  // A file's boxes, parsed once. Opened from a file, the data of an image item is read from it
  // by range when that image is decoded, so a thumbnail costs its own bytes, not the file's.
  // Opened from memory, the memory must outlive it. Calls on one container take turns.
  class Container;
  static ns::Result<std::shared_ptr<Container>> open(const std::filesystem::path& path);
  static ns::Result<std::shared_ptr<Container>> open(std::span<const std::uint8_t> data);

  static ns::Result<SourceInfo> readInfo(const Container& container);
  // A picture whose longer side is at least `minLongSide` (0: full size), from the file's own
  // thumbnail when one is large enough, else decoded and reduced by a power of two.
  static ns::Result<ImageRef> decode(const Container& container, int minLongSide);
  // What decode(container, minLongSide) holds at its peak: the picture it decodes (the file's
  // thumbnail when one is large enough), libheif's planes and conversions of it, and the result.
  static ns::Result<std::uint64_t> decodeBytes(const Container& container, int minLongSide);
  // The primary image's EXIF block as "Exif\0\0" and the TIFF data; empty when it has none.
  static std::vector<std::uint8_t> exifData(const Container& container);
  // Bytes read from the container's file so far (0 for one in memory).
  static std::uint64_t bytesRead(const Container& container);

  // The same on data in memory.
  static ns::Result<SourceInfo> readInfo(std::span<const std::uint8_t> data);
  static ns::Result<ImageRef> decode(std::span<const std::uint8_t> data);
  static ns::Result<ImageRef> decode(std::span<const std::uint8_t> data, int minLongSide);
  static ns::Result<std::uint64_t> decodeBytes(std::span<const std::uint8_t> data, int minLongSide);
  static std::vector<std::uint8_t> exifData(std::span<const std::uint8_t> data);
};

}  // namespace cg
