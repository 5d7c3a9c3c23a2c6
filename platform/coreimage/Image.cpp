#include "platform/coreimage/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/avfoundation/BiPlanar.h"
#include "platform/avfoundation/PixelBuffer.h"
#include "platform/base/Mutex.h"
#include "platform/coreimage/ChannelLineKernel.h"
#include "platform/dispatch/Bands.h"

namespace ci {
namespace {

using dispatch::forEachRowBand;

constexpr double kMaxPixels = 16384.0 * 16384.0;

// Near-whole values are made whole first so that rounding noise of a transform does not grow an
// extent by a pixel.
cg::Rect snappedToPixels(const cg::Rect& rect) {
  if (rect.isNull()) return rect;
  auto snap = [](double v) {
    double r = std::round(v);
    return std::abs(v - r) < 1e-6 ? r : v;
  };
  cg::Rect s = rect.standardized();
  double x0 = snap(s.minX()), y0 = snap(s.minY()), x1 = snap(s.maxX()), y1 = snap(s.maxY());
  return cg::Rect::make(x0, y0, x1 - x0, y1 - y0).integral();
}

bool isWhole(double v) { return std::abs(v - std::round(v)) < 1e-9; }

// A map that moves whole pixels onto whole pixels needs no interpolation.
bool mapsPixelsExactly(const cairo_matrix_t& m) {
  bool axisAligned = (isWhole(m.xx) && isWhole(m.yy) && m.xy == 0 && m.yx == 0 &&
                      std::abs(m.xx) == 1 && std::abs(m.yy) == 1) ||
                     (m.xx == 0 && m.yy == 0 && std::abs(m.xy) == 1 && std::abs(m.yx) == 1);
  if (!axisAligned) {
    // Rotations by quarter turns come with rounding noise in the cosine.
    bool noisy = std::abs(m.xx) < 1e-9 && std::abs(m.yy) < 1e-9 &&
                 std::abs(std::abs(m.xy) - 1) < 1e-9 && std::abs(std::abs(m.yx) - 1) < 1e-9;
    bool noisyStraight = std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9 &&
                         std::abs(std::abs(m.xx) - 1) < 1e-9 && std::abs(std::abs(m.yy) - 1) < 1e-9;
    if (!noisy && !noisyStraight) return false;
  }
  return isWhole(m.x0) && isWhole(m.y0);
}

cairo_surface_t* newSurface(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

namespace {

// Whether every pixel of a BGRA frame is opaque (its alpha bytes all 0xFF).
bool isOpaque(const av::PixelBuffer& buffer) {
  const int width = buffer.width(), height = buffer.height();
  const std::uint8_t* base = buffer.baseAddressOfPlane(0);
  const std::size_t stride = buffer.bytesPerRowOfPlane(0);
  for (int y = 0; y < height; ++y) {
    const auto* __restrict row = reinterpret_cast<const std::uint32_t*>(base + y * stride);
    std::uint32_t all = 0xFFFFFFFFu;
    for (int x = 0; x < width; ++x) all &= row[x];
    if ((all >> 24) != 0xFF) return false;
  }
  return true;
}

void releaseFrame(void* held) { delete static_cast<std::shared_ptr<const av::PixelBuffer>*>(held); }
const cairo_user_data_key_t kHeldFrame{};

// An opaque BGRA frame read in place: its bytes already are a valid premultiplied bitmap. The
// frame stays alive, unchanged, as long as the bitmap does.
cg::ImageRef bitmapOverFrame(const std::shared_ptr<const av::PixelBuffer>& buffer) {
  if (buffer->pixelFormatType() != av::PixelFormat::BGRA32 || !isOpaque(*buffer)) return nullptr;
  auto* bytes = const_cast<std::uint8_t*>(buffer->baseAddressOfPlane(0));
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      bytes, CAIRO_FORMAT_ARGB32, buffer->width(), buffer->height(),
      static_cast<int>(buffer->bytesPerRowOfPlane(0)));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto* held = new std::shared_ptr<const av::PixelBuffer>(buffer);
  if (cairo_surface_set_user_data(surface, &kHeldFrame, held, releaseFrame) !=
      CAIRO_STATUS_SUCCESS) {
    delete held;
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return cg::Image::adoptSurface(surface, cg::ImageAlphaInfo::PremultipliedFirst);
}

}  // namespace

// The frame is converted once, by whichever render needs it first.
struct Image::FrameSource {
  std::shared_ptr<const av::PixelBuffer> buffer;
  // A 4:2:0 frame stays at hand for renders into frames of its own format.
  std::shared_ptr<const av::PixelBuffer> biPlanar;
  bool inPlace = false;
  std::once_flag once;
  cg::ImageRef bitmap;

  const cg::ImageRef& get() {
    std::call_once(once, [this] {
      if (inPlace) bitmap = bitmapOverFrame(buffer);
      if (!bitmap) bitmap = buffer->newCGImage();
      buffer.reset();
    });
    return bitmap;
  }
};

namespace {

// Whether cairo can draw into rows of this layout.
bool drawableRows(int width, std::size_t bytesPerRow) {
  return bytesPerRow % 4 == 0 &&
         bytesPerRow >=
             static_cast<std::size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) &&
         bytesPerRow <= static_cast<std::size_t>(INT32_MAX);
}

}  // namespace

// A bitmap made ready for drawing over 4:2:0 frames, once per range, when first needed.
struct Image::Prepared {
  base::Mutex mutex;
  std::shared_ptr<const av::BiPlanarOverlay> videoRange, fullRange;

  std::shared_ptr<const av::BiPlanarOverlay> get(const cg::Image& bitmap, av::PixelFormat format) {
    base::MutexLock lock(mutex);
    auto& made = format == av::PixelFormat::YCbCr420BiPlanarVideoRange ? videoRange : fullRange;
    if (!made) {
      made = av::BiPlanarOverlay::make(bitmap.data(), bitmap.bytesPerRow(), bitmap.width(),
                                       bitmap.height(), format);
    }
    return made;
  }
};

struct Renderer {
  static std::shared_ptr<Image> make(Image::Kind kind, const cg::Rect& extent) {
    struct Node : Image {
      Node(Kind k, const cg::Rect& e) : Image(k, e) {}
    };
    return std::make_shared<Node>(kind, extent);
  }

  static void paintBitmap(const cg::Image& bitmap, cairo_t* cr) {
    cairo_save(cr);
    cairo_matrix_t flip{};
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, bitmap.height());
    cairo_transform(cr, &flip);
    cairo_set_source_surface(cr, bitmap.cairoSurface(), 0, 0);
    cairo_matrix_t total{};
    cairo_get_matrix(cr, &total);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             mapsPixelsExactly(total) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, bitmap.width(), bitmap.height());
    cairo_fill(cr);
    cairo_restore(cr);
  }

  // Paints `image` into `cr`, whose user space is the filter space.
  static void paint(const Image& image, cairo_t* cr) {
    switch (image.kind_) {
      case Image::Kind::Bitmap:
        paintBitmap(*image.source_, cr);
        break;
      case Image::Kind::Frame:
        if (const cg::ImageRef& bitmap = image.frame_->get()) paintBitmap(*bitmap, cr);
        break;
      case Image::Kind::Color: {
        std::uint32_t c = image.color_;
        double a = (c >> 24) / 255.0;
        cairo_save(cr);
        if (a > 0) {
          cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0 / a, ((c >> 8) & 0xFF) / 255.0 / a,
                                (c & 0xFF) / 255.0 / a, a);
          cairo_rectangle(cr, image.extent_.minX(), image.extent_.minY(), image.extent_.width(),
                          image.extent_.height());
          cairo_fill(cr);
        }
        cairo_restore(cr);
        break;
      }
      case Image::Kind::Transform: {
        cairo_save(cr);
        const cg::AffineTransform& t = image.transform_;
        cairo_matrix_t m{};
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
        paint(*image.input_, cr);
        cairo_restore(cr);
        break;
      }
      case Image::Kind::Crop: {
        cairo_save(cr);
        const cg::Rect& r = image.extent_;
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        cairo_clip(cr);
        paint(*image.input_, cr);
        cairo_restore(cr);
        break;
      }
      case Image::Kind::Over:
        paint(*image.background_, cr);
        paint(*image.input_, cr);
        break;
      case Image::Kind::Kernel:
      case Image::Kind::Area: {
        // Only the part that can reach the target is computed.
        double x0, y0, x1, y1;
        cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
        cg::Rect needed =
            snappedToPixels(cg::Rect::make(x0, y0, x1 - x0, y1 - y0)).intersection(image.extent_);
        if (needed.isEmpty()) break;
        cg::ImageRef pixels = render(image, needed);
        if (!pixels) break;
        cairo_save(cr);
        cairo_matrix_t place{};
        cairo_matrix_init(&place, 1, 0, 0, -1, needed.minX(), needed.maxY());
        cairo_transform(cr, &place);
        cairo_set_source_surface(cr, pixels->cairoSurface(), 0, 0);
        cairo_matrix_t total{};
        cairo_get_matrix(cr, &total);
        cairo_pattern_set_filter(cairo_get_source(cr), mapsPixelsExactly(total)
                                                           ? CAIRO_FILTER_NEAREST
                                                           : CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, 0, 0, pixels->width(), pixels->height());
        cairo_fill(cr);
        cairo_restore(cr);
        break;
      }
    }
  }

  // The pixels of the whole rectangle `r`.
  static cg::ImageRef render(const Image& image, const cg::Rect& r) {
    int width = static_cast<int>(r.width());
    int height = static_cast<int>(r.height());
    if (width <= 0 || height <= 0 || double(width) * height > kMaxPixels) return nullptr;
    if (image.kind_ == Image::Kind::Bitmap && r == image.extent_) return image.source_;
    if (image.kind_ == Image::Kind::Frame && r == image.extent_) return image.frame_->get();

    if (image.kind_ == Image::Kind::Area) return image.area_(image.input_, r);
    if (image.kind_ == Image::Kind::Kernel) {
      cg::ImageRef in = render(*image.input_, r);
      if (!in) return nullptr;
      cairo_surface_t* out = newSurface(width, height);
      if (!out) return nullptr;
      cairo_surface_flush(out);
      std::uint8_t* outData = cairo_image_surface_get_data(out);
      int outStride = cairo_image_surface_get_stride(out);
      const std::uint8_t* inData = in->data();
      std::size_t inStride = in->bytesPerRow();
      const RowKernel& kernel = image.kernel_;
      forEachRowBand(height, width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
          kernel(reinterpret_cast<const std::uint32_t*>(inData + y * inStride),
                 reinterpret_cast<std::uint32_t*>(outData + y * outStride), width);
        }
      });
      cairo_surface_mark_dirty(out);
      return cg::Image::adoptSurface(out, cg::ImageAlphaInfo::PremultipliedFirst);
    }

    cairo_surface_t* surface = newSurface(width, height);
    if (!surface) return nullptr;
    paintBands(image, r, surface, false);
    cg::ImageAlphaInfo alpha = cg::ImageAlphaInfo::PremultipliedFirst;
    return cg::Image::adoptSurface(surface, alpha);
  }

  // Paints the rectangle `r` of the image into the whole of `surface`, first clearing what was
  // there when asked.
  static void paintBands(const Image& image, const cg::Rect& r, cairo_surface_t* surface,
                         bool clear) {
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    cairo_matrix_t base{};
    cairo_matrix_init(&base, 1, 0, 0, -1, -r.minX(), r.maxY());
    // Bands of rows side by side, each painting only its own rows (a video frame is painted
    // once per frame, so this is the export's hot path).
    forEachRowBand(height, width, [&](int first, int end) {
      cairo_t* cr = cairo_create(surface);
      cairo_rectangle(cr, 0, first, width, end - first);
      cairo_clip(cr);
      if (clear) {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      }
      cairo_set_matrix(cr, &base);
      paint(image, cr);
      cairo_destroy(cr);
    });
    cairo_surface_flush(surface);
  }

  // Row kernels run straight from the rows of the bitmap under them into the caller's rows, when
  // `r` lies on that bitmap's pixels: the pixels render() gives, with no copy of the input and no
  // surface between. False, drawing nothing, for any other image.
  static bool renderKernelsOverBitmapRows(const Image& image, const cg::Rect& r,
                                          std::uint8_t* pixels, std::size_t bytesPerRow) {
    std::vector<const RowKernel*> kernels;
    const Image* node = &image;
    for (; node->kind_ == Image::Kind::Kernel; node = node->input_.get()) {
      kernels.push_back(&node->kernel_);
    }
    if (kernels.empty() || node->kind_ != Image::Kind::Bitmap || !node->source_) return false;
    const cg::Rect& e = node->extent_;
    const double dx = r.minX() - e.minX(), dy = e.maxY() - r.maxY();
    if (!e.contains(r) || !isWhole(dx) || !isWhole(dy)) return false;
    const cg::Image& source = *node->source_;
    const int x0 = static_cast<int>(std::lround(dx)), y0 = static_cast<int>(std::lround(dy));
    const int width = static_cast<int>(r.width());
    forEachRowBand(static_cast<int>(r.height()), width, [&](int first, int end) {
      // The row between two kernels, for kernels that cannot work in place.
      std::vector<std::uint32_t> spare(kernels.size() > 1 ? static_cast<std::size_t>(width) : 0);
      for (int y = first; y < end; ++y) {
        const auto* in =
            reinterpret_cast<const std::uint32_t*>(
                source.data() + static_cast<std::size_t>(y0 + y) * source.bytesPerRow()) +
            x0;
        auto* out =
            reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * bytesPerRow);
        (*kernels.back())(in, out, width);
        for (auto it = kernels.rbegin() + 1; it != kernels.rend(); ++it) {
          std::memcpy(spare.data(), out, spare.size() * sizeof(std::uint32_t));
          (**it)(spare.data(), out, width);
        }
      }
    });
    return true;
  }

  static bool renderInto(const Image& image, const cg::Rect& r, std::uint8_t* pixels,
                         std::size_t bytesPerRow) {
    const int width = static_cast<int>(r.width());
    const int height = static_cast<int>(r.height());
    if (width <= 0 || height <= 0 || double(width) * height > kMaxPixels || !pixels ||
        !drawableRows(width, bytesPerRow)) {
      return false;
    }
    if (renderKernelsOverBitmapRows(image, r, pixels, bytesPerRow)) return true;
    const bool whole = (image.kind_ == Image::Kind::Bitmap || image.kind_ == Image::Kind::Frame) &&
                       r == image.extent_;
    if (whole || image.kind_ == Image::Kind::Kernel) {
      // Already pixels (or made whole by the kernel): copied row by row.
      cg::ImageRef done = render(image, r);
      if (!done) return false;
      forEachRowBand(height, width, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
          std::memcpy(pixels + y * bytesPerRow, done->data() + y * done->bytesPerRow(),
                      static_cast<std::size_t>(width) * 4);
        }
      });
      return true;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels, CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(bytesPerRow));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      return false;
    }
    paintBands(image, r, surface, true);
    cairo_surface_destroy(surface);
    return true;
  }

  static av::PixelBufferRef scratchFrame(int width, int height) {
    static base::Mutex mutex;
    static std::shared_ptr<av::PixelBufferPool> pool;
    base::MutexLock lock(mutex);
    if (!pool || pool->width() != width || pool->height() != height) {
      pool = std::make_shared<av::PixelBufferPool>(width, height, av::PixelFormat::BGRA32);
    }
    return pool->createPixelBuffer();
  }

  // The one line the kernels (outermost first) make together, when each is a line.
  static std::optional<ChannelLineKernel> channelLine(
      const std::vector<const RowKernel*>& kernels) {
    std::optional<ChannelLineKernel> line;
    for (auto it = kernels.rbegin(); it != kernels.rend(); ++it) {
      const auto* next = (*it)->target<ChannelLineKernel>();
      if (!next) return std::nullopt;
      line = line ? next->after(*line) : *next;
    }
    return line;
  }

  // A line over a 4:2:0 frame, done on its planes through a table each: one pass over the
  // frame's bytes, as the same line through RGB would give (opaque frames stay inside the gamut
  // a line maps onto itself). Then `overlay`, when given, with its top left at (`left`, `top`).
  static void mapPlanes(const ChannelLineKernel& line, const av::PixelBuffer& frame,
                        av::PixelBuffer& out, const av::BiPlanarOverlay* overlay, int left,
                        int top) {
    const bool video = out.pixelFormatType() == av::PixelFormat::YCbCr420BiPlanarVideoRange;
    const ChannelLineKernel::PlaneLine plane = line.planeLine(video ? 16 : 0, video ? 220 : 256);
    const int width = out.width();
    auto mapRow = [width, &plane](std::int32_t offset, const std::uint8_t* in, std::uint8_t* to) {
      plane.map(offset, in, to, width);
    };
    dispatch::forEachRowBand(out.height() / 2, 3L * width, [&](int first, int end) {
      for (int pair = first; pair < end; ++pair) {
        for (int half = 0; half < 2; ++half) {
          const int y = 2 * pair + half;
          mapRow(plane.lumaOffset, frame.baseAddressOfPlane(0) + y * frame.bytesPerRowOfPlane(0),
                 out.baseAddressOfPlane(0) + y * out.bytesPerRowOfPlane(0));
        }
        mapRow(plane.chromaOffset, frame.baseAddressOfPlane(1) + pair * frame.bytesPerRowOfPlane(1),
               out.baseAddressOfPlane(1) + pair * out.bytesPerRowOfPlane(1));
      }
      // The picture over the same rows while they are in cache.
      if (overlay) overlay->drawOverRowPairs(out, left, top, out, first, end);
    });
  }

  // Row kernels over a 4:2:0 frame of the target's format and size, perhaps under a bitmap:
  // each pair of rows is unpacked, run through the kernels and packed again while it is in
  // cache, with no frame-sized buffer between the steps; the bitmap is then blended on luma and
  // chroma. False, drawing nothing, for any other image.
  template <typename SameFrame>
  static bool renderRowChain(const Image& image, const cg::Rect& r, av::PixelBuffer& out,
                             const SameFrame& sameFrame) {
    const Image* node = &image;
    const Image* top = nullptr;
    int x = 0, y = 0;
    if (node->kind_ == Image::Kind::Over && node->input_->kind_ == Image::Kind::Bitmap) {
      top = node->input_.get();
      const cg::Rect& e = top->extent_;
      const double dx = e.minX() - r.minX(), dy = r.maxY() - e.maxY();
      if (!r.contains(e) || !isWhole(dx) || !isWhole(dy)) return false;
      x = static_cast<int>(std::lround(dx));
      y = static_cast<int>(std::lround(dy));
      // The blend on luma and chroma takes whole 2 x 2 blocks.
      if ((x | y) & 1) return false;
      node = node->background_.get();
    }
    std::vector<const RowKernel*> kernels;
    for (; node->kind_ == Image::Kind::Kernel; node = node->input_.get()) {
      if (node->extent_ != r) return false;
      kernels.push_back(&node->kernel_);
    }
    const av::PixelBuffer* frame = sameFrame(*node);
    if (!frame || kernels.empty()) return false;
    std::shared_ptr<const av::BiPlanarOverlay> overlay;
    if (top) {
      overlay = top->prepared_->get(*top->source_, out.pixelFormatType());
      if (!overlay || x + overlay->width() > out.width() || y + overlay->height() > out.height()) {
        return false;
      }
    }
    const int width = out.width();
    const av::PixelFormat format = out.pixelFormatType();
    std::uint8_t* luma = out.baseAddressOfPlane(0);
    std::uint8_t* chroma = out.baseAddressOfPlane(1);
    const std::size_t lumaStride = out.bytesPerRowOfPlane(0);
    const std::size_t chromaStride = out.bytesPerRowOfPlane(1);
    if (auto line = channelLine(kernels)) {
      if (overlay && !overlay->fits(out, x, y, out)) return false;
      mapPlanes(*line, *frame, out, overlay.get(), x, y);
      return true;
    }
    dispatch::forEachRowBand(out.height() / 2, 2L * width, [&](int first, int end) {
      // Two rows, each with a second one for kernels that cannot work in place.
      thread_local std::vector<std::uint32_t> scratch;
      if (scratch.size() < 4 * static_cast<std::size_t>(width)) scratch.resize(4 * width);
      for (int pair = first; pair < end; ++pair) {
        std::uint32_t* rows[2];
        for (int half = 0; half < 2; ++half) {
          std::uint32_t* in = scratch.data() + 2 * half * width;
          std::uint32_t* spare = in + width;
          av::unpackRow(*frame, 2 * pair + half, in);
          for (auto it = kernels.rbegin(); it != kernels.rend(); ++it) {
            (**it)(in, spare, width);
            std::swap(in, spare);
          }
          rows[half] = in;
        }
        av::packRowPair(rows[0], rows[1], width, format, luma + 2 * pair * lumaStride,
                        luma + (2 * pair + 1) * lumaStride, chroma + pair * chromaStride);
      }
    });
    return !overlay || overlay->drawOver(out, x, y, out);
  }

  // Into a 4:2:0 frame: a frame of that format as it is, or with a bitmap over it, or row
  // kernels over it, drawn directly; anything else drawn in BGRA and converted.
  static bool renderIntoBiPlanar(const Image& image, const cg::Rect& r, av::PixelBuffer& out) {
    const av::PixelFormat format = out.pixelFormatType();
    auto sameFrame = [&](const Image& candidate) -> const av::PixelBuffer* {
      if (candidate.kind_ != Image::Kind::Frame || candidate.extent_ != r) return nullptr;
      const av::PixelBuffer* frame = candidate.frame_->biPlanar.get();
      return frame && frame->pixelFormatType() == format && frame->width() == out.width() &&
                     frame->height() == out.height()
                 ? frame
                 : nullptr;
    };
    if (const av::PixelBuffer* frame = sameFrame(image)) {
      for (int p = 0; p < out.planeCount(); ++p) {
        for (int y = 0; y < out.heightOfPlane(p); ++y) {
          std::memcpy(out.baseAddressOfPlane(p) + y * out.bytesPerRowOfPlane(p),
                      frame->baseAddressOfPlane(p) + y * frame->bytesPerRowOfPlane(p),
                      static_cast<std::size_t>(out.width()));
        }
      }
      return true;
    }
    if (renderRowChain(image, r, out, sameFrame)) return true;
    if (image.kind_ == Image::Kind::Over && image.input_->kind_ == Image::Kind::Bitmap) {
      const av::PixelBuffer* frame = sameFrame(*image.background_);
      const Image& top = *image.input_;
      // The bitmap's top left in the frame's rows, top first.
      const cg::Rect& e = top.extent_;
      const double x = e.minX() - r.minX(), y = r.maxY() - e.maxY();
      if (frame && r.contains(e) && isWhole(x) && isWhole(y)) {
        auto prepared = top.prepared_->get(*top.source_, format);
        if (prepared && prepared->drawOver(*frame, static_cast<int>(x), static_cast<int>(y), out)) {
          return true;
        }
      }
    }
    // Anything else is drawn in BGRA first, into a frame the next one reuses.
    av::PixelBufferRef bgra = scratchFrame(out.width(), out.height());
    return bgra && renderInto(image, r, bgra->baseAddressOfPlane(0), bgra->bytesPerRowOfPlane(0)) &&
           av::convertToBiPlanar(*bgra, out);
  }
};

ImageRef Image::imageWithCGImage(cg::ImageRef image) {
  if (!image) return nullptr;
  auto node = Renderer::make(Kind::Bitmap, cg::Rect::make(0, 0, image->width(), image->height()));
  node->source_ = std::move(image);
  node->prepared_ = std::make_shared<Prepared>();
  return node;
}

ImageRef Image::imageWithCVPixelBuffer(std::shared_ptr<const av::PixelBuffer> buffer,
                                       FrameReading reading) {
  if (!buffer) return nullptr;
  auto node = Renderer::make(Kind::Frame, cg::Rect::make(0, 0, buffer->width(), buffer->height()));
  node->frame_ = std::make_shared<FrameSource>();
  node->frame_->inPlace = reading == FrameReading::InPlace;
  if (av::isBiPlanar(buffer->pixelFormatType())) node->frame_->biPlanar = buffer;
  node->frame_->buffer = std::move(buffer);
  return node;
}

ImageRef Image::imageWithColor(std::uint32_t premultipliedArgb, const cg::Rect& extent) {
  auto node = Renderer::make(Kind::Color, snappedToPixels(extent));
  node->color_ = premultipliedArgb;
  return node;
}

ImageRef Image::imageWithRowKernel(ImageRef input, RowKernel kernel) {
  if (!input) return nullptr;
  auto node = Renderer::make(Kind::Kernel, input->extent());
  node->input_ = std::move(input);
  node->kernel_ = std::move(kernel);
  return node;
}

ImageRef Image::imageWithAreaKernel(ImageRef input, const cg::Rect& extent, AreaKernel kernel) {
  if (!input || !kernel) return nullptr;
  auto node = Renderer::make(Kind::Area, snappedToPixels(extent));
  node->input_ = std::move(input);
  node->area_ = std::move(kernel);
  return node;
}

ImageRef Image::imageByApplyingTransform(const cg::AffineTransform& transform) const {
  if (transform.isIdentity()) return shared_from_this();
  // Chains of transforms fold into one, so the bitmap is resampled once.
  if (kind_ == Kind::Transform)
    return input_->imageByApplyingTransform(transform_.concat(transform));
  auto node = Renderer::make(Kind::Transform, snappedToPixels(transform.apply(extent_)));
  node->input_ = shared_from_this();
  node->transform_ = transform;
  return node;
}

ImageRef Image::imageByApplyingOrientation(int exifOrientation) const {
  double w = extent_.width(), h = extent_.height();
  cg::AffineTransform t;
  // Maps the stored pixels to how they look under the orientation, in y-up space.
  switch (exifOrientation) {
    case 2:
      t = {-1, 0, 0, 1, w, 0};
      break;
    case 3:
      t = {-1, 0, 0, -1, w, h};
      break;
    case 4:
      t = {1, 0, 0, -1, 0, h};
      break;
    case 5:
      t = {0, -1, -1, 0, h, w};
      break;
    case 6:
      t = {0, -1, 1, 0, 0, w};
      break;
    case 7:
      t = {0, 1, 1, 0, 0, 0};
      break;
    case 8:
      t = {0, 1, -1, 0, h, 0};
      break;
    default:
      return shared_from_this();
  }
  auto moved = cg::AffineTransform::makeTranslation(-extent_.minX(), -extent_.minY()).concat(t);
  return imageByApplyingTransform(moved);
}

ImageRef Image::imageByCroppingToRect(const cg::Rect& rect) const {
  auto node = Renderer::make(Kind::Crop, snappedToPixels(rect).intersection(extent_));
  node->input_ = shared_from_this();
  return node;
}

ImageRef Image::imageByCompositingOverImage(const ImageRef& destination) const {
  if (!destination) return shared_from_this();
  auto node = Renderer::make(Kind::Over, extent_.unionWith(destination->extent()));
  node->input_ = shared_from_this();
  node->background_ = destination;
  return node;
}

cg::ImageRef Image::renderRect(const cg::Rect& rect) const {
  if (rect.isNull() || rect.isEmpty()) return nullptr;
  return Renderer::render(*this, snappedToPixels(rect));
}

bool Image::renderRectIntoFrame(const cg::Rect& rect, av::PixelBuffer& frame) const {
  if (rect.isNull() || rect.isEmpty()) return false;
  const cg::Rect r = snappedToPixels(rect);
  if (r.width() != frame.width() || r.height() != frame.height()) return false;
  if (av::isBiPlanar(frame.pixelFormatType())) return Renderer::renderIntoBiPlanar(*this, r, frame);
  // Premultiplied ARGB words are BGRA bytes on this machine.
  return Renderer::renderInto(*this, r, frame.baseAddressOfPlane(0), frame.bytesPerRowOfPlane(0));
}

bool Image::renderRectInto(const cg::Rect& rect, std::uint8_t* pixels,
                           std::size_t bytesPerRow) const {
  if (rect.isNull() || rect.isEmpty()) return false;
  return Renderer::renderInto(*this, snappedToPixels(rect), pixels, bytesPerRow);
}

}  // namespace ci
