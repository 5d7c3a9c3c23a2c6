/*
 * Parses an image's headers once, at creation, into info_, and decodes images on each call through
 * the codec of the detected format. The bytes live in one of three places: in data_, at a path
 * reopened for each decode (large JPEG and PNG files, in file_), or inside a HEIF container
 * (heif_), which is used for HEIF in memory as well as HEIF from a file. The cached decode state,
 * the GIF frame reader and the decoded WebP frames, is touched only under mutex_, so concurrent
 * const calls take turns there. Each public image call checks the index against count() and then
 * goes through decodeAt, which handles orientation, the choice of codec and reduction.
 */
#include "platform/graphics/ImageSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/base/StdioFile.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/GifCodec.h"
#include "platform/graphics/HeifCodec.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/graphics/TiffCodec.h"
#include "platform/graphics/WebpCodec.h"

namespace cg {

namespace {

// What the headers of `bytes` tell, by the format their first bytes show. A HEIF file is
// parsed into `heif`.
ns::Result<SourceInfo> readInfoOf(std::span<const std::uint8_t> bytes,
                                  std::shared_ptr<HeifCodec::Container>* heif = nullptr) {
  // The format is detected once and stamped into the info, and decodeAt dispatches on it later.
  const ImageFormat format = detectImageFormat(bytes);
  auto info = [&]() -> ns::Result<SourceInfo> {
    switch (format) {
      case ImageFormat::JPEG:
        return JpegCodec::readInfo(bytes);
      case ImageFormat::PNG:
        return PngCodec::readInfo(bytes);
      case ImageFormat::GIF:
        return GifCodec::readInfo(bytes);
      case ImageFormat::WebP:
        return WebpCodec::readInfo(bytes);
      case ImageFormat::HEIC:
      case ImageFormat::HEIF: {
        // A parse failure returns at once. Without a heif pointer, as when called from
        // propertiesOfData, the parsed container is dropped when this returns.
        OMVI_TRY_ASSIGN(auto container, HeifCodec::open(bytes));
        auto read = HeifCodec::readInfo(*container);
        if (heif) *heif = std::move(container);
        return read;
      }
      case ImageFormat::TIFF:
        return TiffCodec::readInfo(bytes);
      case ImageFormat::Unknown:
        break;
    }
    return makeImageError(ImageErrorCode::UnknownFormat, "unrecognised image data");
  }();
  // The format is stamped into the info only on success.
  if (info) info->format = format;
  return info;
}

}  // namespace

std::shared_ptr<ImageSource> ImageSource::createWithData(std::vector<std::uint8_t> data,
                                                         ns::Error* error) {
  // Empty data is refused before detection, so it reports EmptyData rather than UnknownFormat.
  if (data.empty()) {
    setImageError(error, ImageErrorCode::EmptyData, "no image data");
    return nullptr;
  }
  std::shared_ptr<ImageSource> source(new ImageSource);
  source->data_ = std::move(data);
  // readInfoOf parses source->data_ after the move, so an in-memory HEIF container reads the
  // source's own buffer. heif_ is declared after data_, so it is destroyed first and never
  // outlives that buffer.
  auto info = readInfoOf(source->data_, &source->heif_);
  if (!ns::reportError(info, error)) return nullptr;
  source->info_ = std::move(info).value();
  return source;
}

std::optional<ImageProperties> ImageSource::propertiesOfData(std::span<const std::uint8_t> data) {
  if (data.empty()) return std::nullopt;
  auto info = readInfoOf(data);
  if (!info) return std::nullopt;
  // A source that holds only the info is enough for propertiesAtIndex; it has no bytes and is
  // never decoded.
  ImageSource headers;
  headers.info_ = std::move(info).value();
  return headers.propertiesAtIndex(0);
}

std::shared_ptr<ImageSource> ImageSource::createWithData(std::span<const std::uint8_t> data,
                                                         ns::Error* error) {
  return createWithData(std::vector<std::uint8_t>(data.begin(), data.end()), error);
}

namespace {

// Large JPEG and PNG files are read as they decode, never held whole.
constexpr std::uintmax_t kStreamedBytes = 4u << 20;

// The largest GIF canvas area, in pixels, accepted when decodeAt picks a reduced canvas.
constexpr double kGifCanvasPixels = 16e6;

using FilePtr = base::StdioFile;

}  // namespace

std::shared_ptr<ImageSource> ImageSource::createWithFile(const std::filesystem::path& path,
                                                         ns::Error* error) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  std::uint8_t head[16] = {};
  // Only 16 bytes are read for detection. A shorter file fails that read and counts as Unknown
  // here, which sends it on to be read whole.
  const ImageFormat format = in && !ec && in.read(reinterpret_cast<char*>(head), sizeof head)
                                 ? detectImageFormat(head)
                                 : ImageFormat::Unknown;
  // clear() is needed because a short read leaves failbit set, and the whole-file read further
  // down would then fail too.
  in.clear();
  in.seekg(0);
  // No decoder reads it (a video, say): not read whole to learn that again.
  if (format == ImageFormat::Unknown && !ec && size >= sizeof head) {
    setImageError(error, ImageErrorCode::UnknownFormat, "unrecognised image data");
    return nullptr;
  }
  // data_ stays empty here; the container reads the file by path.
  if (format == ImageFormat::HEIC || format == ImageFormat::HEIF) {
    // Only the boxes are read now; an image's data when it is decoded.
    std::shared_ptr<ImageSource> source(new ImageSource);
    auto container = HeifCodec::open(path);
    if (!ns::reportError(container, error)) return nullptr;
    source->heif_ = std::move(container).value();
    auto info = HeifCodec::readInfo(*source->heif_);
    if (!ns::reportError(info, error)) return nullptr;
    source->info_ = std::move(info).value();
    source->info_.format = format;
    return source;
  }
  // JPEG and PNG files of at least 4u << 20 = 4,194,304 bytes keep only their path. The file is
  // opened here just for the headers and is closed when file goes out of scope. Other formats of
  // that size fall through and are read whole.
  if (in && !ec && size >= kStreamedBytes) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (file && (format == ImageFormat::JPEG || format == ImageFormat::PNG)) {
      std::shared_ptr<ImageSource> source(new ImageSource);
      auto info = format == ImageFormat::JPEG ? JpegCodec::readInfo(file.get())
                                              : PngCodec::readInfo(file.get());
      if (!ns::reportError(info, error)) return nullptr;
      source->info_ = std::move(info).value();
      source->info_.format = format;
      source->file_ = path;
      return source;
    }
  }
  if (!in || ec) {
    setImageError(error, ImageErrorCode::FileUnreadable, "cannot read " + path.string());
    return nullptr;
  }
  // The whole file is buffered and then parsed exactly like data handed in by the caller.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) {
    setImageError(error, ImageErrorCode::FileUnreadable, "cannot read " + path.string());
    return nullptr;
  }
  return createWithData(std::move(data), error);
}

ImageProperties ImageSource::propertiesAtIndex(std::size_t index) const {
  ImageProperties p;
  // An index past the frames gives the default-constructed properties.
  if (index >= info_.frames.size()) return p;
  p.pixelWidth = info_.width;
  p.pixelHeight = info_.height;
  p.orientation = info_.orientation;
  p.hasAlpha = info_.hasAlpha;
  // Only GIF and animated WebP fill in the timing fields; the size, orientation and alpha come
  // from the source as a whole and are the same for every index.
  if (info_.format == ImageFormat::GIF || (info_.format == ImageFormat::WebP && info_.animated)) {
    p.delayTime = info_.frames[index].delayTime;
    p.unclampedDelayTime = info_.frames[index].unclampedDelayTime;
    p.loopCount = info_.loopCount;
  }
  return p;
}

ns::Result<ImageRef> ImageSource::decodeAt(std::size_t index, int minLongSide, bool upright) const {
  // JPEG turns its rows as it decodes them; any other format is turned afterwards.
  const int orientation = upright ? info_.orientation : 1;
  if (orientation != 1 && info_.format != ImageFormat::JPEG) {
    // The inner call passes upright false, so it decodes the stored pixels without recursing
    // again; only the result is turned.
    OMVI_TRY_ASSIGN(ImageRef stored, decodeAt(index, minLongSide, false));
    ImageRef turned = stored->applyingExifOrientation(orientation);
    if (!turned) return makeImageError(ImageErrorCode::OutOfMemory, "cannot turn the image");
    return turned;
  }
  // The span is empty for file-backed sources. TIFF, GIF and WebP always have their bytes in
  // memory, because createWithFile reads those formats whole.
  std::span<const std::uint8_t> bytes(data_);
  switch (info_.format) {
    case ImageFormat::JPEG:
    case ImageFormat::PNG: {
      const bool jpeg = info_.format == ImageFormat::JPEG;
      if (file_.empty()) {
        return jpeg ? JpegCodec::decode(bytes, minLongSide, orientation)
                    : PngCodec::decode(bytes, minLongSide);
      }
      // Each decode opens its own FILE, so concurrent decodes of a large file do not share a read
      // position.
      FilePtr file(std::fopen(file_.c_str(), "rb"));
      if (!file)
        return makeImageError(ImageErrorCode::FileUnreadable, "cannot read " + file_.string());
      return jpeg ? JpegCodec::decode(file.get(), minLongSide, orientation)
                  : PngCodec::decode(file.get(), minLongSide);
    }
    case ImageFormat::HEIC:
    case ImageFormat::HEIF:
      if (!heif_) return makeImageError(ImageErrorCode::Malformed, "HEIF: not parsed");
      return HeifCodec::decode(*heif_, minLongSide);
    case ImageFormat::TIFF:
      // TIFF always decodes at full size, whatever minLongSide asks; createThumbnailAtIndex scales
      // the result down afterwards.
      return TiffCodec::decode(bytes);
    case ImageFormat::GIF: {
      // A canvas of 0 asks the frame reader for full size.
      int canvas = 0;
      if (minLongSide > 0) {
        const int longSide = std::max(info_.width, info_.height);
        const double screen = static_cast<double>(info_.width) * info_.height;
        // A canvas twice the size asked for leaves the final reduction to area averaging, up to
        // the pixels of a 16-megapixel canvas: past that, the size asked for is enough.
        double wanted = std::min<double>(longSide, 2.0 * minLongSide);
        // This compares the canvas area (wanted/longSide)² × screen with 16e6 without dividing.
        // Beyond that limit, wanted becomes the long side of a 16-megapixel canvas, but never less
        // than minLongSide. For a 1000x500 GIF with minLongSide 200, wanted is min(1000, 400) =
        // 400, and 400² × 500,000 = 8e10 is below 16e6 × 1000² = 1.6e13, so 400 goes on to
        // fittingLongSide.
        if (wanted * wanted * screen > kGifCanvasPixels * longSide * longSide) {
          wanted = std::max<double>(minLongSide, longSide * std::sqrt(kGifCanvasPixels / screen));
        }
        const auto fit = DecodeLimits::fittingLongSide(
            info_.width, info_.height,
            static_cast<std::uint64_t>(std::min<double>(longSide, std::floor(wanted))));
        // A fit of 0, or one equal to the full long side, leaves the canvas at 0, which is full
        // size.
        canvas = fit > 0 && fit < static_cast<std::uint64_t>(longSide) ? static_cast<int>(fit) : 0;
      }
      // The lock covers creating the reader as well as frameAt, since the reader carries
      // compositing state from frame to frame.
      base::MutexLock lock(mutex_);
      // A different canvas size replaces the reader, and compositing starts again from the first
      // frame; the same size reuses it, so frames asked for in order each cost one frame's work.
      if (!gifFrames_ || gifCanvasLongSide_ != canvas) {
        gifFrames_ = std::make_unique<GifCodec::FrameReader>(bytes, canvas);
        gifCanvasLongSide_ = canvas;
      }
      return gifFrames_->frameAt(index);
    }
    case ImageFormat::WebP: {
      // A still WebP is decoded on every call, with no cache and no lock.
      if (!info_.animated) return WebpCodec::decodeStill(bytes, minLongSide);
      base::MutexLock lock(mutex_);
      if (index >= frames_.size()) {
        // The first frame alone is cheap; any later one needs the frames before it.
        std::size_t wanted = index == 0 ? 1 : 0;
        std::vector<ImageRef> frames;
        OMVI_TRY(WebpCodec::decodeFrames(bytes, wanted, frames));
        frames_ = std::move(frames);
      }
      // If the cache is still too short after the refill, the data lacks that frame.
      if (index >= frames_.size()) {
        return makeImageError(ImageErrorCode::Malformed, "frame missing from image data");
      }
      // The cached frame is returned as a shared reference, so every caller asking for that index
      // gets the same image.
      return frames_[index];
    }
    default:
      break;
  }
  return makeImageError(ImageErrorCode::Unsupported, "unsupported image data");
}

ImageRef ImageSource::createImageAtIndex(std::size_t index, ns::Error* error) const {
  if (index >= count()) {
    setImageError(error, ImageErrorCode::Malformed, "no image at that index");
    return nullptr;
  }
  // minLongSide 0 decodes at full size, and upright false keeps the stored orientation.
  return ns::valueOr(decodeAt(index, 0, false), ImageRef(), error);
}

ImageRef ImageSource::createReducedImageAtIndex(std::size_t index,
                                                const ReducedImageOptions& options,
                                                ns::Error* error) const {
  if (index >= count()) {
    setImageError(error, ImageErrorCode::Malformed, "no image at that index");
    return nullptr;
  }
  // 0 becomes the image's own long side, which asks for full size; std::max(1, …) keeps the
  // request positive even when the info reports a zero size.
  const int wanted =
      options.minLongSide > 0 ? options.minLongSide : std::max(info_.width, info_.height);
  return ns::valueOr(decodeAt(index, std::max(1, wanted), options.createWithTransform), ImageRef(),
                     error);
}

ImageRef ImageSource::createThumbnailAtIndex(std::size_t index, const ThumbnailOptions& options,
                                             ns::Error* error) const {
  if (index >= count()) {
    setImageError(error, ImageErrorCode::Malformed, "no image at that index");
    return nullptr;
  }
  int longSide = std::max(info_.width, info_.height);
  // The target is capped at the long side, so a maxPixelSize above the image's size never enlarges
  // it; 0 means full size with no scaling.
  int target = options.maxPixelSize > 0 ? std::min(options.maxPixelSize, longSide) : 0;
  ImageRef image =
      ns::valueOr(decodeAt(index, target, options.createWithTransform), ImageRef(), error);
  if (!image) return nullptr;
  // The decode may come out larger than the target (a JPEG eighth, a HEIF half) and is then scaled
  // to fit. For example, a 4000x3000 decode with a target of 1000 has a factor of 0.25 and becomes
  // 1000x750. The measurement uses the decoded image, so it holds after turning.
  if (target > 0 && std::max(image->width(), image->height()) > target) {
    double factor = static_cast<double>(target) / std::max(image->width(), image->height());
    int w = std::max(1, static_cast<int>(std::lround(image->width() * factor)));
    int h = std::max(1, static_cast<int>(std::lround(image->height() * factor)));
    image = image->scaledToSize(w, h);
  }
  // Only scaledToSize can leave image null here, because a failed decode has already returned with
  // its own error.
  if (!image) setImageError(error, ImageErrorCode::OutOfMemory, "cannot allocate thumbnail");
  return image;
}

}  // namespace cg
