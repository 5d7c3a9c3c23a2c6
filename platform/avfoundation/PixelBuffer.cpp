#include "platform/avfoundation/PixelBuffer.h"

#include <algorithm>

#include <cairo.h>

#include "platform/avfoundation/MediaPipeline.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace av {
namespace {

constexpr long long kBufferMaxPixels = 16384LL * 16384LL;

// Rows aligned as the device aligns them, so callers never assume width × bytes per pixel.
std::size_t alignedRow(std::size_t bytes) { return (bytes + 63) / 64 * 64; }

}  // namespace

PixelBufferRef PixelBuffer::create(int width, int height, PixelFormat format) {
  return allocate(width, height, format, true);
}

std::unique_ptr<PixelBuffer> PixelBuffer::allocate(int width, int height, PixelFormat format,
                                                   bool zeroed) {
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kBufferMaxPixels) {
    return nullptr;
  }
  std::unique_ptr<PixelBuffer> buffer(new PixelBuffer());
  buffer->width_ = width;
  buffer->height_ = height;
  buffer->format_ = format;
  auto addPlane = [&](int w, int h, int bytesPerPixel) {
    Plane plane;
    plane.width = w;
    plane.height = h;
    plane.bytesPerRow = alignedRow(static_cast<std::size_t>(w) * bytesPerPixel);
    const std::size_t size = plane.bytesPerRow * static_cast<std::size_t>(h);
    plane.bytes = zeroed ? std::make_unique<std::uint8_t[]>(size)
                         : std::make_unique_for_overwrite<std::uint8_t[]>(size);
    buffer->planes_.push_back(std::move(plane));
  };
  switch (format) {
    case PixelFormat::BGRA32:
      addPlane(width, height, 4);
      break;
    case PixelFormat::YCbCr420BiPlanarFullRange:
    case PixelFormat::YCbCr420BiPlanarVideoRange:
      if (width % 2 || height % 2) return nullptr;
      addPlane(width, height, 1);
      addPlane(width / 2, height / 2, 2);
      break;
    default:
      return nullptr;
  }
  return buffer;
}

int PixelBuffer::widthOfPlane(int plane) const {
  return plane >= 0 && plane < planeCount() ? planes_[plane].width : 0;
}

int PixelBuffer::heightOfPlane(int plane) const {
  return plane >= 0 && plane < planeCount() ? planes_[plane].height : 0;
}

std::size_t PixelBuffer::bytesPerRowOfPlane(int plane) const {
  return plane >= 0 && plane < planeCount() ? planes_[plane].bytesPerRow : 0;
}

std::uint8_t* PixelBuffer::baseAddressOfPlane(int plane) {
  return plane >= 0 && plane < planeCount() ? planes_[plane].bytes.get() : nullptr;
}

const std::uint8_t* PixelBuffer::baseAddressOfPlane(int plane) const {
  return plane >= 0 && plane < planeCount() ? planes_[plane].bytes.get() : nullptr;
}

cg::ImageRef PixelBuffer::newCGImage() const {
  const Plane& first = planes_.front();
  if (format_ == PixelFormat::BGRA32) {
    // BGRA bytes are the native-endian 0xAARRGGBB words of a premultiplied bitmap on this
    // machine; a colour above its alpha is clamped so that every pixel stays valid. One pass
    // straight into the image's surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return nullptr;
    }
    cairo_surface_flush(surface);
    std::uint8_t* out = cairo_image_surface_get_data(surface);
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < height_; ++y) {
      const std::uint8_t* p = first.bytes.get() + y * first.bytesPerRow;
      std::uint8_t* q = out + y * stride;
      for (int x = 0; x < width_; ++x, p += 4, q += 4) {
        const std::uint8_t a = p[3];
        q[0] = std::min(p[0], a);
        q[1] = std::min(p[1], a);
        q[2] = std::min(p[2], a);
        q[3] = a;
      }
    }
    cairo_surface_mark_dirty(surface);
    return cg::Image::adoptSurface(surface, cg::ImageAlphaInfo::PremultipliedFirst);
  }

  // Straight into the image's surface, rows converted side by side (a filtered video frame
  // comes through here on every frame of an export).
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  pipeline::Picture out;
  out.data[0] = cairo_image_surface_get_data(surface);
  out.linesize[0] = cairo_image_surface_get_stride(surface);
  out.width = width_;
  out.height = height_;
  out.format = AV_PIX_FMT_BGRA;
  out.fullRange = true;
  // Luma and chroma of the buffer's range in, full-range RGB out.
  pipeline::Scaler scaler(SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT);
  if (!scaler.scale(pipeline::pictureOf(const_cast<PixelBuffer&>(*this)), out)) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Video has no alpha: every pixel is opaque.
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = out.data[0] + static_cast<std::size_t>(y) * out.linesize[0];
    for (int x = 0; x < width_; ++x) row[4 * x + 3] = 0xFF;
  }
  cairo_surface_mark_dirty(surface);
  return cg::Image::adoptSurface(surface, cg::ImageAlphaInfo::NoneSkipFirst);
}

PixelBufferPool::PixelBufferPool(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format), shelf_(std::make_shared<Shelf>()) {}

PixelBufferRef PixelBufferPool::createPixelBuffer() const {
  std::unique_ptr<PixelBuffer> buffer;
  {
    base::MutexLock lock(shelf_->mutex);
    if (!shelf_->idle.empty()) {
      buffer = std::move(shelf_->idle.back());
      shelf_->idle.pop_back();
    }
  }
  // A pool's frame comes back holding its last picture, so no taker can count on zeros: a new
  // one is not cleared either, sparing a pass over a frame its writer covers whole.
  if (!buffer) buffer = PixelBuffer::allocate(width_, height_, format_, false);
  if (!buffer) return nullptr;
  // Every frame made is kept for reuse, so the pool never holds more than were out at once: a
  // consumer that takes frames in bursts (a writer interleaving sound and pictures) would
  // otherwise have the allocator and the kernel make and zero fresh frames after each burst.
  std::weak_ptr<Shelf> home = shelf_;
  return PixelBufferRef(buffer.release(), [home](PixelBuffer* done) {
    std::unique_ptr<PixelBuffer> owned(done);
    if (auto shelf = home.lock()) {
      base::MutexLock lock(shelf->mutex);
      shelf->idle.push_back(std::move(owned));
    }
  });
}

SampleBufferRef SampleBuffer::createForImageBuffer(PixelBufferRef imageBuffer,
                                                   Time presentationTime) {
  if (!imageBuffer) return nullptr;
  return SampleBufferRef(new SampleBuffer(std::move(imageBuffer), presentationTime));
}

SampleBufferRef SampleBuffer::createForAudio(std::vector<std::int16_t> interleaved, int channels,
                                             int sampleRate, Time presentationTime) {
  if (interleaved.empty() || channels <= 0 || sampleRate <= 0) return nullptr;
  SampleBufferRef made(new SampleBuffer());
  auto* buffer = const_cast<SampleBuffer*>(made.get());
  buffer->audio_ = std::move(interleaved);
  buffer->channels_ = channels;
  buffer->sampleRate_ = sampleRate;
  buffer->presentationTime_ = presentationTime;
  return made;
}

long SampleBuffer::numSamples() const {
  if (imageBuffer_) return 1;
  return channels_ > 0 ? static_cast<long>(audio_.size()) / channels_ : 0;
}

Time SampleBuffer::duration() const {
  if (channels_ <= 0) return Time::invalid();
  return Time::make(numSamples(), sampleRate_);
}

}  // namespace av
