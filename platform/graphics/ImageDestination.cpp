/*
 * Collects images up to a count fixed at creation and encodes them all when finalize is called, in
 * the format named by the type identifier. JPEG and PNG encode only the first image, with the
 * first image's properties. GIF encodes every image as a frame, with its own delay and the shared
 * loop count. The codec fills the output buffer, which is returned only when encoding succeeds.
 */
#include "platform/graphics/ImageDestination.h"

#include "platform/graphics/GifCodec.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"

namespace cg {

std::unique_ptr<ImageDestination> ImageDestination::create(std::string_view type,
                                                           std::size_t count) {
  ImageFormat format = formatForTypeIdentifier(type);
  // A zero count and a type that cannot be written both give nullptr.
  if (count == 0) return nullptr;
  if (format != ImageFormat::JPEG && format != ImageFormat::PNG && format != ImageFormat::GIF) {
    return nullptr;
  }
  return std::unique_ptr<ImageDestination>(new ImageDestination(format, count));
}

void ImageDestination::addImage(ImageRef image, const ImageDestinationFrameProperties& properties) {
  // Extra images are dropped, so images_ never grows past count_; finalize needs the two to be
  // equal.
  if (images_.size() >= count_) return;
  images_.emplace_back(std::move(image), properties);
}

std::optional<std::vector<std::uint8_t>> ImageDestination::finalize(ns::Error* error) {
  if (images_.size() != count_) {
    setImageError(error, ImageErrorCode::EncodeFailed, "fewer images than declared were added");
    return std::nullopt;
  }
  for (const auto& entry : images_) {
    // A null image anywhere fails the whole write, even a later one that JPEG or PNG would never
    // encode.
    if (!entry.first) {
      setImageError(error, ImageErrorCode::EncodeFailed, "no image");
      return std::nullopt;
    }
  }
  std::vector<std::uint8_t> out;
  // Named apart, not as a structured binding: the encoder lambda below captures them.
  const auto& first = images_.front().first;
  const auto& props = images_.front().second;
  auto encoded = [&]() -> ns::Result<void> {
    switch (format_) {
      case ImageFormat::JPEG:
        // When no quality was set, the quality falls back to kDefaultJPEGQuality (0.75).
        return JpegCodec::encode(*first, props.quality.value_or(kDefaultJPEGQuality),
                                 props.orientation, out);
      case ImageFormat::PNG:
        return PngCodec::encode(*first, out);
      case ImageFormat::GIF: {
        std::vector<GifCodec::Frame> frames;
        for (const auto& [image, p] : images_) frames.push_back({image, p.delayTime});
        return GifCodec::encode(frames, loopCount_, out);
      }
      default:
        return makeImageError(ImageErrorCode::Unsupported, "cannot write this type");
    }
  }();
  // On failure, reportError copies the error out when a pointer was given, and the partly filled
  // buffer is discarded.
  if (!ns::reportError(encoded, error)) return std::nullopt;
  return out;
}

}  // namespace cg
