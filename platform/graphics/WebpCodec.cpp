/*
 * Decodes WebP data with libwebp into cg images. readInfo walks the container with the demuxer for
 * canvas size, alpha, loop count and frame delays. decodeStill writes straight into a cairo
 * surface's pixels, scaled down when asked. decodeFrames first runs readInfo to check the declared
 * sizes, then lets the animation decoder compose each frame. Both decoders check the decode limits
 * and reserve budget before allocating, then convert any embedded ICC profile.
 */
#include "platform/graphics/WebpCodec.h"

#include <algorithm>
#include <cstdint>

#include <cairo.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "platform/graphics/ColorManagement.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"

namespace cg {
namespace {

// The first ICCP chunk is read only when the container flags announce one; an unparsable container
// or a missing profile gives an empty EmbeddedColor.
EmbeddedColor webpEmbeddedColor(std::span<const std::uint8_t> data) {
  EmbeddedColor color;
  WebPData webp{data.data(), data.size()};
  WebPDemuxer* demux = WebPDemux(&webp);
  if (!demux) return color;
  WebPChunkIterator chunk{};
  if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) &&
      WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
    // Copied so the profile owns its bytes once the iterator and demuxer are released.
    color.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  WebPDemuxDelete(demux);
  return color;
}

}  // namespace

// Fails as Malformed when the demuxer rejects the data, when no frame is found, or when either
// canvas side is not positive.
ns::Result<SourceInfo> WebpCodec::readInfo(std::span<const std::uint8_t> data) {
  SourceInfo info;
  WebPData webp{data.data(), data.size()};
  WebPDemuxer* demux = WebPDemux(&webp);
  if (!demux) {
    return makeImageError(ImageErrorCode::Malformed, "WebP: malformed container");
  }
  info.format = ImageFormat::WebP;
  info.width = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
  info.height = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
  std::uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
  info.hasAlpha = (flags & ALPHA_FLAG) != 0;
  info.animated = (flags & ANIMATION_FLAG) != 0;
  info.loopCount = static_cast<int>(WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT));
  info.frames.clear();
  WebPIterator it{};
  // Frame numbers start at 1. Durations are in milliseconds, so 40 gives 0.04 s, kept both clamped
  // and as declared; a still image gets 0 for both.
  if (WebPDemuxGetFrame(demux, 1, &it)) {
    do {
      double delay = info.animated ? it.duration / 1000.0 : 0;
      info.frames.push_back({info.animated ? SourceInfo::clampedDelay(delay) : 0, delay});
      // One frame with alpha marks the whole image as having alpha, even when the container flag
      // is clear.
      if (it.has_alpha) info.hasAlpha = true;
    } while (WebPDemuxNextFrame(&it));
    WebPDemuxReleaseIterator(&it);
  }
  WebPDemuxDelete(demux);
  if (info.frames.empty() || info.width <= 0 || info.height <= 0) {
    return makeImageError(ImageErrorCode::Malformed, "WebP: no frames");
  }
  // A still image keeps only its first frame, and a single-frame animation is reported as not
  // animated, so `animated` always means more than one frame.
  if (!info.animated) info.frames.resize(1);
  info.animated = info.frames.size() > 1;
  return info;
}

ns::Result<ImageRef> WebpCodec::decodeStill(std::span<const std::uint8_t> data) {
  return decodeStill(data, 0);
}

ns::Result<ImageRef> WebpCodec::decodeStill(std::span<const std::uint8_t> data, int minLongSide) {
  WebPDecoderConfig config{};
  if (!WebPInitDecoderConfig(&config)) {
    return makeImageError(ImageErrorCode::Unsupported, "WebP: library mismatch");
  }
  if (WebPGetFeatures(data.data(), data.size(), &config.input) != VP8_STATUS_OK) {
    return makeImageError(ImageErrorCode::Malformed, "WebP: malformed header");
  }
  int width = config.input.width, height = config.input.height;
  int longSide = std::max(width, height);
  // No larger than asked for, and where the limits refuse that, the largest they allow.
  const auto target =
      minLongSide > 0
          ? static_cast<int>(DecodeLimits::fittingLongSide(std::max(width, 0), std::max(height, 0),
                                                           std::min(longSide, minLongSide)))
          : 0;
  // Scales only when the target is below the longer side. Each side becomes side*target/longSide,
  // rounded up and at least 1, in 64 bits. For 4000x3000 and target 1000 that gives 1000x750; for
  // 4000x7 it gives 1000x2.
  if (target > 0 && longSide > target) {
    auto reduce = [&](int side) {
      return static_cast<int>(std::max<std::int64_t>(
          1, (static_cast<std::int64_t>(side) * target + longSide - 1) / longSide));
    };
    width = reduce(width);
    height = reduce(height);
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  // Checked on the size actually decoded, so a reduction can bring an otherwise refused image
  // within the limits.
  if (!DecodeLimits::allowsFrame(width, height)) {
    return makeImageError(ImageErrorCode::TooLarge, "WebP: image too large to decode");
  }
  auto share = DecodeBudget::reserve(std::uint64_t(width) * std::uint64_t(height) * 4);
  if (!share) return share.error();
  cairo_surface_t* surface = createImageSurface(width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return makeImageError(ImageErrorCode::OutOfMemory, "WebP: cannot allocate pixels");
  }
  // cairo needs a flush before its pixel data is written directly, and mark_dirty once writing is
  // done.
  cairo_surface_flush(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // bgrA is premultiplied BGRA: the surface's byte order on a little-endian machine.
  config.output.colorspace = MODE_bgrA;
  // libwebp decodes into the surface's own buffer with cairo's stride, which may exceed width*4,
  // so no copy is made.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = cairo_image_surface_get_data(surface);
  config.output.u.RGBA.stride = stride;
  config.output.u.RGBA.size = static_cast<std::size_t>(stride) * height;
  VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  bool alpha = config.input.has_alpha;
  // Frees only what the decoder allocated itself; the external surface pixels stay.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    cairo_surface_destroy(surface);
    return makeImageError(ImageErrorCode::Malformed, "WebP: cannot decode");
  }
  // Converts in place only when forImage returns a converter for the embedded colour.
  if (auto converter =
          ColorConverter::forImage(webpEmbeddedColor(data), ColorLayout::BGRAPremultiplied)) {
    converter->convertRows(cairo_image_surface_get_data(surface), width, height,
                           static_cast<std::size_t>(stride));
  }
  cairo_surface_mark_dirty(surface);
  return Image::adoptSurface(surface, alpha ? ImageAlphaInfo::Last : ImageAlphaInfo::None);
}

// Frames are cleared first and again on each failure, so the caller sees either the decoded frames
// or none.
ns::Result<void> WebpCodec::decodeFrames(std::span<const std::uint8_t> data, std::size_t maxFrames,
                                         std::vector<ImageRef>& frames) {
  frames.clear();
  WebPData webp{data.data(), data.size()};
  WebPAnimDecoderOptions options{};
  if (!WebPAnimDecoderOptionsInit(&options)) {
    return makeImageError(ImageErrorCode::Unsupported, "WebP: library mismatch");
  }
  options.color_mode = MODE_bgrA;
  options.use_threads = 0;
  // Check the declared sizes before the decoder allocates its canvas.
  SourceInfo info;
  OMVI_TRY_ASSIGN(info, readInfo(data));
  std::uint64_t frameCount =
      maxFrames ? std::min<std::uint64_t>(maxFrames, info.frames.size()) : info.frames.size();
  // Only the frames that will be kept count: 10 frames of 500x500 give 2,500,000 pixels against
  // maxAnimationPixelCount.
  if (!DecodeLimits::allowsFrame(info.width, info.height) ||
      frameCount * info.width * info.height > DecodeLimits::maxAnimationPixelCount()) {
    return makeImageError(ImageErrorCode::TooLarge, "WebP: animation too large to decode");
  }
  // Every frame kept, the decoder's canvas and a converted copy of it.
  auto share = DecodeBudget::reserve((frameCount + 2) * info.width * info.height * 4);
  // For those 10 frames the reservation is (10+2)*250,000*4 = 12,000,000 bytes; a refusal returns
  // before the decoder exists.
  if (!share) return share.error();
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webp, &options);
  if (!decoder) {
    return makeImageError(ImageErrorCode::Malformed, "WebP: malformed animation");
  }
  WebPAnimInfo anim{};
  WebPAnimDecoderGetInfo(decoder, &anim);
  const auto converter =
      ColorConverter::forImage(webpEmbeddedColor(data), ColorLayout::BGRAPremultiplied);
  std::vector<std::uint8_t> converted;
  // With maxFrames 0 every frame is read; otherwise reading stops after that many.
  while (WebPAnimDecoderHasMoreFrames(decoder) && (!maxFrames || frames.size() < maxFrames)) {
    std::uint8_t* buffer = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &buffer, &timestamp)) {
      WebPAnimDecoderDelete(decoder);
      frames.clear();
      return makeImageError(ImageErrorCode::Malformed, "WebP: cannot decode frame");
    }
    if (converter) {
      // The decoder composes the next frame on this canvas: convert a copy.
      std::size_t bytes = static_cast<std::size_t>(anim.canvas_width) * 4 * anim.canvas_height;
      converted.assign(buffer, buffer + bytes);
      converter->convertRows(converted.data(), static_cast<int>(anim.canvas_width),
                             static_cast<int>(anim.canvas_height),
                             static_cast<std::size_t>(anim.canvas_width) * 4);
      buffer = converted.data();
    }
    // Every frame is canvas-sized, and its alpha info comes from readInfo's combined flag, the
    // same for all frames.
    ImageRef frame = Image::createWithPixels(
        static_cast<int>(anim.canvas_width), static_cast<int>(anim.canvas_height), buffer,
        static_cast<std::size_t>(anim.canvas_width) * 4,
        info.hasAlpha ? ImageAlphaInfo::Last : ImageAlphaInfo::None);
    if (!frame) {
      WebPAnimDecoderDelete(decoder);
      frames.clear();
      return makeImageError(ImageErrorCode::OutOfMemory, "WebP: cannot allocate pixels");
    }
    frames.push_back(std::move(frame));
  }
  WebPAnimDecoderDelete(decoder);
  if (frames.empty()) {
    return makeImageError(ImageErrorCode::Malformed, "WebP: no frames");
  }
  return {};
}

}  // namespace cg
