/*
 * Immutable bitmaps held in cairo ARGB32 surfaces, with the surface allocation and the pixel
 * transforms built on top of them. Large surfaces are placed on anonymous mappings aligned to huge
 * pages and are unmapped through cairo user data when cairo destroys the surface.
 * Image::adoptSurface is the single way an Image is made, and the other methods build a new
 * surface and pass it there. Large crops share the parent's pixels and keep the parent alive,
 * while small crops copy them. Rotations and flips go through remap with affine maps, and raw
 * writes always sit between cairo_surface_flush and cairo_surface_mark_dirty.
 */
#include "platform/graphics/CGImage.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include <cairo.h>

#include "platform/foundation/HugePages.h"
#include "platform/graphics/CroppedTurned.h"
#include "platform/graphics/RemapPixels.h"

namespace cg {

static_assert(std::endian::native == std::endian::little,
              "pixel byte order assumes a little-endian machine");

namespace {

// 2 << 20 is 2 MiB, and the heap limit below is 8 MiB.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a bitmap stays on the heap, where a small one reuses freed memory.
constexpr std::size_t kMinHugeBytes = 4 * kHugePage;

// Keeps the exact base and length of a mapping, so that unmap later releases exactly what
// mapHugeAligned kept.
struct Mapping {
  void* base;
  std::size_t length;
};
// Only the key's address matters to cairo; its value is never read.
const cairo_user_data_key_t kMappingKey{};

// Either runs as cairo's destroy callback when the surface dies, or is called directly on a failed
// setup.
void unmap(void* data) {
  auto* mapping = static_cast<Mapping*>(data);
  munmap(mapping->base, mapping->length);
  delete mapping;
}

// A zeroed anonymous mapping of `length` bytes (whole small pages) starting on a huge page
// boundary, its whole huge pages for the kernel to back with huge pages; nullptr when none is
// given. The tail past the last whole huge page stays in small pages: a huge one there would hold
// up to 2 MiB the bitmap never uses.
void* mapHugeAligned(std::size_t length) {
  // One extra huge page of slack guarantees that an aligned start with `length` bytes after it
  // fits. If raw starts 4 KiB past a boundary, the head trimmed is 2 MiB - 4 KiB and the tail is 4
  // KiB. If raw is already aligned, the head is 0 and the whole 2 MiB goes as tail.
  const std::size_t padded = length + kHugePage;
  void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  // Rounding up with a mask works because kHugePage is a power of two.
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t tail = start + padded - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  void* base = reinterpret_cast<void*>(aligned);
  ns::adviseHugePages(base, length);
  return base;
}

// A surface over part of another image's pixels keeps that image alive.
const cairo_user_data_key_t kSharedPixelsKey{};

// Deleting the heap-held ImageRef drops the view's reference to its parent image.
void releaseOwner(void* data) { delete static_cast<ImageRef*>(data); }

// Cairo's image surfaces stop at 32767 pixels a side.
constexpr int kMaxSide = 32767;

// Bad sides or a failed status give nullptr rather than a cairo error surface, so callers need
// only test for null.
cairo_surface_t* newSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  cairo_surface_t* s = createImageSurface(width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return s;
}

// Builds a new image whose pixel (x, y) is the source pixel at map(x, y).
ImageRef remap(const Image& src, int width, int height, const remap_pixels::Affine& map) {
  cairo_surface_t* dst = newSurface(width, height);
  if (!dst) return nullptr;
  // Flushing before the raw write and marking dirty after it keep cairo's view of the pixels in
  // step with the bytes.
  cairo_surface_flush(dst);
  remap_pixels::remap(src.data(), src.bytesPerRow(), cairo_image_surface_get_data(dst),
                      static_cast<std::size_t>(cairo_image_surface_get_stride(dst)), width, height,
                      map);
  cairo_surface_mark_dirty(dst);
  return Image::adoptSurface(dst, src.alphaInfo());
}

}  // namespace

// Invalid sizes and small bitmaps go straight to cairo_image_surface_create, so cairo sets its
// usual error status. A 2048x1024 surface (stride 8192, 8 MiB) reaches the mapping path, while a
// 1024x1024 one (4 MiB) stays on the heap.
cairo_surface_t* createImageSurface(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || stride <= 0) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (bytes < kMinHugeBytes) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // The length is rounded up to whole small pages, which is what mmap hands out.
  const std::size_t length = (bytes + page - 1) / page * page;
  void* base = mapHugeAligned(length);
  if (!base) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // Cairo does not own this memory; the Mapping attached below frees it when the surface is
  // destroyed. The anonymous mapping starts zeroed, as cairo's own surfaces do.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      static_cast<unsigned char*>(base), CAIRO_FORMAT_ARGB32, width, height, stride);
  auto* mapping = new Mapping{base, length};
  // On any failure the surface is destroyed and the memory unmapped before falling back, so
  // neither leaks.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kMappingKey, mapping, unmap) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    unmap(mapping);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  return s;
}

// For a crop view, destroying the surface also drops its parent reference through releaseOwner.
Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
}

// Only width*4 bytes are copied from each source row, so a padded source bytesPerRow is fine. Null
// pixels or a bad size give nullptr, without leaking the surface.
ImageRef Image::createWithPixels(int width, int height, const std::uint8_t* pixels,
                                 std::size_t bytesPerRow, ImageAlphaInfo alphaInfo) {
  cairo_surface_t* s = newSurface(width, height);
  if (!s || !pixels) {
    if (s) cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  auto* out = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    std::memcpy(out + static_cast<std::size_t>(y) * stride, pixels + y * bytesPerRow,
                static_cast<std::size_t>(width) * 4);
  }
  cairo_surface_mark_dirty(s);
  return adoptSurface(s, alphaInfo);
}

// Ownership of the surface moves in even on rejection: a non-image or non-ARGB32 surface is
// destroyed here, so the caller must never destroy it afterwards. The data pointer, sides and
// stride are cached once the surface has been flushed.
ImageRef Image::adoptSurface(cairo_surface_t* surface, ImageAlphaInfo alphaInfo) {
  if (!surface) return nullptr;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  std::shared_ptr<Image> image(new Image);
  image->surface_ = surface;
  image->data_ = cairo_image_surface_get_data(surface);
  image->width_ = cairo_image_surface_get_width(surface);
  image->height_ = cairo_image_surface_get_height(surface);
  image->stride_ = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  image->alphaInfo_ = alphaInfo;
  return image;
}

// Only None and the two NoneSkip values report no alpha; Only and every premultiplied or straight
// form report alpha.
bool Image::hasAlpha() const {
  switch (alphaInfo_) {
    case ImageAlphaInfo::None:
    case ImageAlphaInfo::NoneSkipFirst:
    case ImageAlphaInfo::NoneSkipLast:
      return false;
    default:
      return true;
  }
}

// Out-of-bounds coordinates give an all-zero pixel. The word 0xAARRGGBB is split as red = bits
// 16-23, green = 8-15, blue = 0-7 and alpha = 24-31.
Pixel Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  std::uint32_t px;
  std::memcpy(&px, data_ + static_cast<std::size_t>(y) * stride_ + 4 * x, 4);
  return {static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
          static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(px >> 24)};
}

// A crop under a quarter of the area is copied. Otherwise it shares the parent's pixels: for a
// 1000x1000 image, a 400x400 crop (4 x 160000 < 1000000) is copied, while a 600x600 one (1440000)
// shares them.
ImageRef Image::croppedToRect(const Rect& rect) const {
  Rect r = rect.integral().intersection(Rect::make(0, 0, width_, height_));
  if (r.isNull() || r.isEmpty()) return nullptr;
  const int x0 = static_cast<int>(r.origin.x);
  const int y0 = static_cast<int>(r.origin.y);
  const int w = static_cast<int>(r.size.width);
  const int h = static_cast<int>(r.size.height);
  const std::uint8_t* first = data_ + static_cast<std::size_t>(y0) * stride_ + 4 * x0;
  // Most of a picture shares its pixels, as the device's crops do, so cutting the edges off a
  // large photo costs no second copy; a small part is copied, so that it never holds a large
  // picture alive on its own.
  if (std::uint64_t{4} * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) <
      static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_)) {
    return createWithPixels(w, h, first, stride_, alphaInfo_);
  }
  cairo_surface_t* view = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(first), CAIRO_FORMAT_ARGB32, w, h, static_cast<int>(stride_));
  // The surface's user data holds this heap ImageRef, which keeps the parent and its pixel memory
  // alive for as long as the view lives.
  auto* owner = new ImageRef(shared_from_this());
  if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(view, &kSharedPixelsKey, owner, releaseOwner) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(view);
    delete owner;
    // If the view cannot be set up, the crop falls back to a copy.
    return createWithPixels(w, h, first, stride_, alphaInfo_);
  }
  return adoptSurface(view, alphaInfo_);
}

// An unchanged size returns this same image rather than a copy.
ImageRef Image::scaledToSize(int width, int height) const {
  if (width == width_ && height == height_) return shared_from_this();
  cairo_surface_t* dst = newSurface(width, height);
  if (!dst) return nullptr;
  cairo_t* cr = cairo_create(dst);
  // Each axis scales by new size / old size; 200 to 100 pixels gives 0.5.
  cairo_scale(cr, static_cast<double>(width) / width_, static_cast<double>(height) / height_);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  // Pad so that the edge pixels are not blended with transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  // SOURCE writes the scaled pixels in place of the destination instead of blending onto it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return adoptSurface(dst, alphaInfo_);
}

// Turns are reduced into 0-3, so -1 becomes 3 and 5 becomes 1. Turns 1 and 3 swap the sides of the
// crop. With no turn, a rect covering the whole image returns the image itself, and any other rect
// becomes a crop.
ImageRef croppedAndTurned(const Image& image, const Rect& rect, int quarterTurns) {
  Rect r = rect.integral().intersection(Rect::make(0, 0, image.width(), image.height()));
  if (r.isNull() || r.isEmpty()) return nullptr;
  const int x0 = static_cast<int>(r.origin.x), y0 = static_cast<int>(r.origin.y);
  const int w = static_cast<int>(r.size.width), h = static_cast<int>(r.size.height);
  switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
      return remap(image, h, w, {x0, 0, 1, y0 + h - 1, -1, 0});
    case 2:
      return remap(image, w, h, {x0 + w - 1, -1, 0, y0 + h - 1, 0, -1});
    case 3:
      return remap(image, h, w, {x0 + w - 1, 0, -1, y0, 1, 0});
    default:
      return r == Rect::make(0, 0, image.width(), image.height()) ? image.shared_from_this()
                                                                  : image.croppedToRect(r);
  }
}

ImageRef Image::rotatedQuarterTurns(int turns) const {
  return croppedAndTurned(*this, Rect::make(0, 0, width_, height_), turns);
}

// EXIF orientation 2 is the horizontal mirror, and 4 the vertical mirror.
ImageRef Image::flippedHorizontally() const { return applyingExifOrientation(2); }

ImageRef Image::flippedVertically() const { return applyingExifOrientation(4); }

// Orientations 5 to 8 make an h-by-w result. 1 and any value outside 2-8 return this image
// unchanged.
ImageRef Image::applyingExifOrientation(int orientation) const {
  const int w = width_;
  const int h = height_;
  switch (orientation) {
    case 2:
      return remap(*this, w, h, {w - 1, -1, 0, 0, 0, 1});
    case 3:
      return remap(*this, w, h, {w - 1, -1, 0, h - 1, 0, -1});
    case 4:
      return remap(*this, w, h, {0, 1, 0, h - 1, 0, -1});
    case 5:
      return remap(*this, h, w, {0, 0, 1, 0, 1, 0});
    case 6:
      return remap(*this, h, w, {0, 0, 1, h - 1, -1, 0});
    case 7:
      return remap(*this, h, w, {w - 1, 0, -1, h - 1, -1, 0});
    case 8:
      return remap(*this, h, w, {w - 1, 0, -1, 0, 1, 0});
    default:
      return shared_from_this();
  }
}

}  // namespace cg
