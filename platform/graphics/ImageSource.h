#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/GifCodec.h"
#include "platform/graphics/HeifCodec.h"
#include "platform/graphics/ImageFormat.h"
#include "platform/graphics/SourceInfo.h"

namespace ns {
struct Error;
}

namespace cg {

// What an image source tells about one image without decoding it.
struct ImageProperties {
  int pixelWidth = 0;
  int pixelHeight = 0;
  int orientation = 1;  // EXIF orientation 1-8
  bool hasAlpha = false;
  // Animated formats (GIF and WebP) only.
  std::optional<double> delayTime;           // seconds; delays below 11 ms read as 0.1
  std::optional<double> unclampedDelayTime;  // seconds, as stored
  std::optional<int> loopCount;              // 0 loops forever
};

struct ReducedImageOptions {
  int minLongSide = 0;               // the stored pixels' longer side at least this; 0: whole
  bool createWithTransform = false;  // turn the pixels upright by the EXIF orientation
};

struct ThumbnailOptions {
  int maxPixelSize = 0;              // longer side at most this (never enlarged); 0: full size
  bool createWithTransform = false;  // turn the pixels upright by the EXIF orientation
};

// Reads encoded image data (JPEG, PNG, GIF, WebP, HEIF/HEIC, TIFF): properties of each image
// without decoding, each image decoded on demand, thumbnails decoded at a reduced scale where the
// format allows (JPEG, PNG, still WebP, HEIF, GIF), so images larger than `DecodeLimits` still give
// thumbnails. Decoding refuses sizes beyond `DecodeLimits` (counted on the pixels actually decoded)
// before allocating. Every image comes out in sRGB. GIF frames are composited one at a time as they
// are asked for (in order, each costs one frame's work), animated WebP frames decoded once and
// kept. Thread-safe.
class ImageSource {
 public:
  // nullptr, with the error, for empty, unrecognised or malformed data.
  static std::shared_ptr<ImageSource> createWithData(std::vector<std::uint8_t> data,
                                                     ns::Error* error = nullptr);
  static std::shared_ptr<ImageSource> createWithData(std::span<const std::uint8_t> data,
                                                     ns::Error* error = nullptr);
  static std::shared_ptr<ImageSource> createWithFile(const std::filesystem::path& path,
                                                     ns::Error* error = nullptr);
  // The properties of the first image of `data`, read in place (nothing is copied); nullopt for
  // data no decoder reads.
  static std::optional<ImageProperties> propertiesOfData(std::span<const std::uint8_t> data);

  ImageFormat format() const { return info_.format; }
  std::string_view type() const { return typeIdentifierForFormat(info_.format); }
  std::size_t count() const { return info_.frames.size(); }
  bool isAnimated() const { return info_.animated; }
  int loopCount() const { return info_.loopCount; }

  // Properties of image `index`; an index past the end gives all zeros.
  ImageProperties propertiesAtIndex(std::size_t index) const;
  ImageRef createImageAtIndex(std::size_t index, ns::Error* error = nullptr) const;
  // Image `index` decoded no larger than needed, without resampling: at the smallest size the
  // format reaches while decoding (JPEG's eighths, PNG and still WebP any size, a HEIF thumbnail
  // or halves, a GIF canvas) whose longer side is still at least `minLongSide`. Where the limits
  // refuse that size, the largest such size they allow: 0 (or the image's own longer side) gives
  // full size where allowed, and an image fails only when no reduction of its format fits. A JPEG
  // turned upright is turned as it decodes, without a second copy.
  ImageRef createReducedImageAtIndex(std::size_t index, const ReducedImageOptions& options,
                                     ns::Error* error = nullptr) const;
  ImageRef createThumbnailAtIndex(std::size_t index, const ThumbnailOptions& options,
                                  ns::Error* error = nullptr) const;
  // A HEIF source's parsed file (its boxes, read once), or nullptr for other formats.
  const std::shared_ptr<HeifCodec::Container>& heifContainer() const { return heif_; }

 private:
  ImageSource() = default;
  ns::Result<ImageRef> decodeAt(std::size_t index, int minLongSide, bool upright) const;

  std::vector<std::uint8_t> data_;
  // A large JPEG or PNG, read from its file at each decode; data_ is then empty.
  std::filesystem::path file_;
  // HEIF, parsed once; read from its file by range when opened from one (data_ is then empty).
  std::shared_ptr<HeifCodec::Container> heif_;
  SourceInfo info_;
  mutable base::Mutex mutex_;
  mutable std::vector<ImageRef> frames_
      GUARDED_BY(mutex_);  // decoded frames of an animated WebP, in order
  mutable std::unique_ptr<GifCodec::FrameReader> gifFrames_ GUARDED_BY(mutex_);
  mutable int gifCanvasLongSide_ GUARDED_BY(mutex_) = 0;
};

}  // namespace cg
