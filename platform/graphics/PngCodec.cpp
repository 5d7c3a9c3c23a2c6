#include "platform/graphics/PngCodec.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <cairo.h>
#include <png.h>
#include <sys/mman.h>
#include <zlib.h>

#include "platform/base/Mutex.h"
#include "platform/dispatch/Bands.h"
#include "platform/graphics/ColorManagement.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/PngPixels.h"

namespace cg {
namespace {

struct PngReader {
  std::span<const std::uint8_t> data;
  std::size_t offset = 0;
  std::string message;
  // When set, the bytes come from this file as the decoder goes instead of `data`.
  std::FILE* file = nullptr;
};

void readData(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (r->file) {
    if (std::fread(out, 1, length, r->file) != length) png_error(png, "unexpected end of data");
    return;
  }
  if (length > r->data.size() - r->offset) png_error(png, "unexpected end of data");
  std::memcpy(out, r->data.data() + r->offset, length);
  r->offset += length;
}

void onError(png_structp png, png_const_charp message) {
  auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
  if (r) r->message = message ? message : "error";
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

EmbeddedColor pngEmbeddedColor(png_structp png, png_infop info) {
  EmbeddedColor color;
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) color.srgb = true;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length) {
    color.iccProfile.assign(profile, profile + length);
  }
  double gamma = 0;
  if (png_get_gAMA(png, info, &gamma) && gamma > 0) color.gamma = gamma;
  EmbeddedColor::Chromaticities c{};
  if (png_get_cHRM(png, info, &c.whiteX, &c.whiteY, &c.redX, &c.redY, &c.greenX, &c.greenY,
                   &c.blueX, &c.blueY)) {
    color.chrm = c;
  }
  return color;
}

ns::Result<SourceInfo> pngReadInfoFrom(PngReader& reader) {
  SourceInfo info;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
  png_infop pinfo = png ? png_create_info_struct(png) : nullptr;
  if (!pinfo) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return makeImageError(ImageErrorCode::OutOfMemory, "PNG: cannot create reader");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return makeImageError(ImageErrorCode::Malformed, "PNG: " + reader.message);
  }
  png_set_read_fn(png, &reader, readData);
  png_read_info(png, pinfo);
  info.format = ImageFormat::PNG;
  info.width = static_cast<int>(png_get_image_width(png, pinfo));
  info.height = static_cast<int>(png_get_image_height(png, pinfo));
  int colorType = png_get_color_type(png, pinfo);
  info.hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pinfo, PNG_INFO_tRNS);
  info.frames.assign(1, {});
  png_destroy_read_struct(&png, &pinfo, nullptr);
  return info;
}

ns::Result<ImageRef> pngDecodeFrom(PngReader& reader, int minLongSide) {
  cairo_surface_t* volatile surface = nullptr;
  // Raw: the error path longjmps back here, past any destructor.
  DecodeBudget::Reservation* volatile share = nullptr;
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> sourceRow;
  std::vector<std::uint64_t> sums;
  std::vector<png_uint_32> column;
  std::vector<std::uint32_t> columnCount;
  EmbeddedColor color;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
  png_infop pinfo = png ? png_create_info_struct(png) : nullptr;
  if (!pinfo) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return makeImageError(ImageErrorCode::OutOfMemory, "PNG: cannot create reader");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pinfo, nullptr);
    if (surface) cairo_surface_destroy(surface);
    delete share;
    bool tooLarge = reader.message == "too large";
    return makeImageError(tooLarge ? ImageErrorCode::TooLarge : ImageErrorCode::Malformed,
                          tooLarge ? "PNG: image too large to decode" : "PNG: " + reader.message);
  }
  png_set_read_fn(png, &reader, readData);
  // Our own ceiling decides what is too large, with its own error.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_read_info(png, pinfo);
  png_uint_32 width = png_get_image_width(png, pinfo);
  png_uint_32 height = png_get_image_height(png, pinfo);
  bool interlaced = png_get_interlace_type(png, pinfo) != PNG_INTERLACE_NONE;
  // The size decoded: reduced when asked for and smaller, else the image's own.
  png_uint_32 outWidth = width, outHeight = height;
  png_uint_32 longSide = std::max(width, height);
  if (minLongSide > 0 && !interlaced) {
    // No larger than asked for, and where the limits refuse that, the largest they allow.
    std::uint64_t target = std::min<std::uint64_t>(longSide, static_cast<png_uint_32>(minLongSide));
    target = DecodeLimits::fittingLongSide(width, height, target);
    if (target > 0 && target < longSide) {
      if (!DecodeLimits::allowsReducedSource(width, height)) png_error(png, "too large");
      auto reduce = [&](png_uint_32 side) {
        std::uint64_t v = (static_cast<std::uint64_t>(side) * target + longSide - 1) / longSide;
        return static_cast<png_uint_32>(std::max<std::uint64_t>(1, v));
      };
      outWidth = reduce(width);
      outHeight = reduce(height);
    }
  }
  if (!DecodeLimits::allowsFrame(outWidth, outHeight)) png_error(png, "too large");
  color = pngEmbeddedColor(png, pinfo);
  int colorType = png_get_color_type(png, pinfo);
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pinfo, PNG_INFO_tRNS);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, pinfo);
  {
    // The pixels made, and a source row with its sums when reducing. The error jumps only once
    // the result is gone.
    const bool reduced = outWidth != width || outHeight != height;
    auto reserved = DecodeBudget::reserve(std::uint64_t{outWidth} * outHeight * 4 +
                                          (reduced ? std::uint64_t{width} * 8 + outWidth * 40 : 0));
    if (reserved) share = new DecodeBudget::Reservation(std::move(*reserved));
  }
  if (!share) png_error(png, "too large");
  surface = createImageSurface(static_cast<int>(outWidth), static_cast<int>(outHeight));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) png_error(png, "cannot allocate");
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  std::size_t stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  if (outWidth == width && outHeight == height) {
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * stride;
    png_read_image(png, rows.data());
    if (alpha) {
      for (png_uint_32 y = 0; y < height; ++y)
        png_pixels::premultiplyRow(pixels + y * stride, width);
    }
  } else {
    // Each source pixel falls in one target pixel; a target pixel is the mean of its box,
    // premultiplied so transparent pixels lend no colour.
    sourceRow.resize(static_cast<std::size_t>(width) * 4);
    column.resize(width);
    columnCount.assign(outWidth, 0);
    for (png_uint_32 x = 0; x < width; ++x) {
      column[x] = static_cast<png_uint_32>(static_cast<std::uint64_t>(x) * outWidth / width);
      ++columnCount[column[x]];
    }
    sums.assign(static_cast<std::size_t>(outWidth) * 4, 0);
    png_uint_32 currentRow = 0;
    std::uint64_t rowsInBox = 0;
    auto flush = [&] {
      png_pixels::meanOfBoxes(sums.data(), outWidth, rowsInBox, columnCount.data(),
                              reinterpret_cast<std::uint32_t*>(pixels + currentRow * stride));
      std::fill(sums.begin(), sums.end(), 0);
      rowsInBox = 0;
    };
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, sourceRow.data(), nullptr);
      auto target = static_cast<png_uint_32>(static_cast<std::uint64_t>(y) * outHeight / height);
      if (target != currentRow) {
        flush();
        currentRow = target;
      }
      png_pixels::addRowToBoxes(sourceRow.data(), width, column.data(), sums.data());
      ++rowsInBox;
    }
    flush();
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &pinfo, nullptr);
  delete share;
  if (auto converter = ColorConverter::forImage(color, ColorLayout::BGRAPremultiplied)) {
    converter->convertRows(pixels, static_cast<int>(outWidth), static_cast<int>(outHeight), stride);
  }
  cairo_surface_mark_dirty(surface);
  return Image::adoptSurface(surface, alpha ? ImageAlphaInfo::Last : ImageAlphaInfo::None);
}

// Rows per band of the encoder: about a megabyte of filtered bytes, deflated on its own.
constexpr std::size_t kBandBytes = 1u << 20;
constexpr std::size_t kWindowBytes = 32u << 10;
// Filtered photographs lose little at the fastest level and deflate several times faster.
constexpr int kLevel = 1;

bool opaque(const Image& image) {
  if (!image.hasAlpha()) return true;
  std::atomic<bool> seen{false};
  dispatch::forEachRowBand(image.height(), image.width(), [&](int first, int end) {
    for (int y = first; y < end && !seen.load(std::memory_order_relaxed); ++y) {
      const auto* row = image.data() + static_cast<std::size_t>(y) * image.bytesPerRow();
      if (!png_pixels::rowIsOpaque(row, image.width())) {
        seen = true;
        return;
      }
    }
  });
  return !seen;
}

// Writes one chunk to the sink, unless an earlier write failed.
void putChunk(const PngCodec::Sink& sink, bool& ok, const char* type,
              std::initializer_list<std::span<const std::uint8_t>> parts) {
  if (!ok) return;
  std::size_t length = 0;
  for (const auto& part : parts) length += part.size();
  const auto size = static_cast<std::uint32_t>(length);
  std::uint8_t head[8] = {};
  for (int i = 0; i < 4; ++i) head[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  std::memcpy(head + 4, type, 4);
  auto crc = crc32(0, head + 4, 4);
  ok = sink(head);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    crc = crc32(crc, part.data(), static_cast<uInt>(part.size()));
    ok = ok && sink(part);
  }
  std::uint8_t tail[4] = {};
  for (int i = 0; i < 4; ++i)
    tail[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(crc) >> (24 - 8 * i));
  ok = ok && sink(tail);
}

struct Layout {
  int bpp = 0;
  std::size_t rowBytes = 0;
  std::size_t filteredRow = 0;
  int bandRows = 0;
  int bands = 0;
};

Layout layoutOf(int width, int height, bool alpha) {
  Layout l;
  l.bpp = alpha ? 4 : 3;
  l.rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(l.bpp);
  l.filteredRow = l.rowBytes + 1;
  l.bandRows = static_cast<int>(std::max<std::size_t>(1, kBandBytes / l.filteredRow));
  l.bands = (height + l.bandRows - 1) / l.bandRows;
  return l;
}

// Where a band's premultiplied rows come from: rows [first, end) from the pointer returned,
// `stride` apart, made into `storage` (room for the rows at the encoder's fill stride) when they
// do not exist yet; nullptr when they could not be made.
using BandRows = std::function<const std::uint8_t*(int first, int end, std::uint8_t* storage,
                                                   std::size_t& stride)>;

// The bands' large buffers, all of one size, made as the bands need them, reused from band to band
// and given back when the encode ends. Bands side by side map theirs from the system: from the
// allocator they would stay with the arena of each worker thread that freed them, megabytes
// apiece, long after the encode. A picture of one band, coded on the caller's thread, takes them
// from the allocator, which keeps them for the next small picture.
class BandBuffers {
 public:
  struct Giver {
    BandBuffers* buffers = nullptr;
    void operator()(std::uint8_t* block) const { buffers->give(block); }
  };
  using Block = std::unique_ptr<std::uint8_t, Giver>;

  BandBuffers(std::size_t bytes, bool mapped) : bytes_(bytes), mapped_(mapped) {}
  ~BandBuffers() {
    for (std::uint8_t* block : made_) {
      if (mapped_) {
        munmap(block, bytes_);
      } else {
        delete[] block;
      }
    }
  }
  BandBuffers(const BandBuffers&) = delete;
  BandBuffers& operator=(const BandBuffers&) = delete;

  std::size_t bytes() const { return bytes_; }

  // An empty block when the system has no memory left.
  Block take() {
    base::MutexLock lock(mutex_);
    if (!free_.empty()) {
      std::uint8_t* block = free_.back();
      free_.pop_back();
      return Block(block, Giver{this});
    }
    std::uint8_t* block = nullptr;
    if (mapped_) {
      void* mapped =
          mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped != MAP_FAILED) block = static_cast<std::uint8_t*>(mapped);
    } else {
      block = new (std::nothrow) std::uint8_t[bytes_];
    }
    if (!block) return Block(nullptr, Giver{this});
    made_.push_back(block);
    free_.reserve(made_.size());
    return Block(block, Giver{this});
  }

 private:
  void give(std::uint8_t* block) {
    base::MutexLock lock(mutex_);
    free_.push_back(block);
  }

  const std::size_t bytes_;
  const bool mapped_;
  base::Mutex mutex_;
  std::vector<std::uint8_t*> made_;
  std::vector<std::uint8_t*> free_;
};

// Hands out pieces of one block in turn, for a band's rows being filtered and its compressor's
// state; nothing is given back before the block itself.
struct Carving {
  std::uint8_t* next = nullptr;
  std::size_t left = 0;

  std::uint8_t* take(std::size_t bytes) {
    const std::size_t rounded = (bytes + 63) & ~std::size_t{63};
    if (!next || rounded > left) return nullptr;
    std::uint8_t* piece = next;
    next += rounded;
    left -= rounded;
    return piece;
  }
};

voidpf carveForZlib(voidpf carving, uInt items, uInt size) {
  return static_cast<Carving*>(carving)->take(static_cast<std::size_t>(items) * size);
}

void giveBackToCarving(voidpf, voidpf) {}

// Room for zlib's state at the encoder's settings (about 270 KB).
constexpr std::size_t kDeflateStateBytes = 512u << 10;

// Bands are filtered and deflated side by side; each starts from the last 32 KB of the band
// before it and ends on a byte boundary, so together they are one zlib stream. `checkOpaque`
// fails the encode on a pixel that is not opaque when there is no alpha channel.
ns::Result<void> encodeBands(int width, int height, bool alpha, bool checkOpaque,
                             std::size_t fillStride, const BandRows& rowsOf,
                             const PngCodec::Sink& sink) {
  if (width <= 0 || height <= 0) {
    return makeImageError(ImageErrorCode::EncodeFailed, "PNG: empty image");
  }
  const Layout layout = layoutOf(width, height, alpha);
  const int bpp = layout.bpp;
  const std::size_t rowBytes = layout.rowBytes;
  const std::size_t filteredRow = layout.filteredRow;
  const int bandRows = layout.bandRows;
  const int bands = layout.bands;
  // Large enough for a band's rows as filled (with the dictionary's rows and the one before),
  // their filtered bytes, those deflated at worst, and the work of filtering and deflating.
  const int maxPrimeRows = static_cast<int>((kWindowBytes + filteredRow - 1) / filteredRow);
  const auto maxRows = static_cast<std::size_t>(std::min(height, bandRows + maxPrimeRows + 1));
  const std::size_t maxFiltered = maxRows * filteredRow;
  BandBuffers buffers(
      std::max({fillStride * maxRows, maxFiltered, 6 * rowBytes + 6 * 64 + kDeflateStateBytes,
                static_cast<std::size_t>(compressBound(static_cast<uLong>(maxFiltered))) + 64}),
      bands > 1);
  struct Band {
    BandBuffers::Block data;
    std::size_t size = 0;
    std::uint32_t adler = 1;
    std::size_t length = 0;
    bool ok = false;
    bool finished = false;
  };
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static const std::uint8_t kZlibHeader[] = {0x78, 0x9C};
  bool writeOk = sink(kSignature);
  std::uint8_t header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;
  header[9] = alpha ? 6 : 2;
  putChunk(sink, writeOk, "IHDR", {header});

  std::vector<Band> done(static_cast<std::size_t>(bands));
  base::Mutex writing;
  int written = 0;
  std::uint32_t adler = 1;
  std::atomic<bool> failed{!writeOk};
  std::atomic<bool> notOpaque{false};
  std::atomic<bool> unmade{false};
  dispatch::forEachBand(bands, 1, [&](int band, int) {
    Band& result = done[static_cast<std::size_t>(band)];
    if (!failed.load(std::memory_order_relaxed)) {
      const int first = band * bandRows;
      const int end = std::min(height, first + bandRows);
      // The filtered bytes of the band, after the tail of the band before (the dictionary).
      const int primeRows = first == 0
                                ? 0
                                : static_cast<int>(std::min<std::size_t>(
                                      first, (kWindowBytes + filteredRow - 1) / filteredRow));
      const int from = first - primeRows;
      const int top = std::max(0, from - 1);
      BandBuffers::Block storage(nullptr, BandBuffers::Giver{&buffers});
      if (fillStride > 0) storage = buffers.take();
      std::size_t stride = 0;
      const std::uint8_t* pixels =
          fillStride > 0 && !storage ? nullptr : rowsOf(top, end, storage.get(), stride);
      if (!pixels) unmade = true;
      auto words = [&](int y) { return pixels + static_cast<std::size_t>(y - top) * stride; };
      if (pixels && checkOpaque && !alpha) {
        for (int y = first; y < end; ++y) {
          if (!png_pixels::rowIsOpaque(words(y), width)) {
            notOpaque = true;
            pixels = nullptr;
            break;
          }
        }
      }
      const std::size_t filteredBytes = static_cast<std::size_t>(end - from) * filteredRow;
      BandBuffers::Block filtered(nullptr, BandBuffers::Giver{&buffers});
      if (pixels) filtered = buffers.take();
      // Allocated per band, this work would be given back to the system and faulted in again
      // band after band.
      BandBuffers::Block work(nullptr, BandBuffers::Giver{&buffers});
      if (filtered) work = buffers.take();
      Carving carving{work.get(), work ? buffers.bytes() : 0};
      std::uint8_t* row = carving.take(rowBytes);
      std::uint8_t* prior = carving.take(rowBytes);
      std::uint8_t* scratch = carving.take(4 * rowBytes);
      if (filtered && row && prior && scratch) {
        if (from > 0) png_pixels::straightRow(words(from - 1), width, alpha, prior);
        for (int y = from; y < end; ++y) {
          png_pixels::straightRow(words(y), width, alpha, row);
          png_pixels::filterRow(row, y > 0 ? prior : nullptr, rowBytes, bpp,
                                filtered.get() + static_cast<std::size_t>(y - from) * filteredRow,
                                scratch);
          std::swap(row, prior);
        }
        storage.reset();
        const std::size_t primed = static_cast<std::size_t>(primeRows) * filteredRow;
        const std::size_t dictionary = std::min(primed, kWindowBytes);
        const std::uint8_t* in = filtered.get() + primed;
        const std::size_t length = filteredBytes - primed;
        result.data = buffers.take();
        z_stream stream{};
        stream.zalloc = carveForZlib;
        stream.zfree = giveBackToCarving;
        stream.opaque = &carving;
        if (result.data &&
            deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
          if (dictionary > 0) {
            deflateSetDictionary(&stream, in - dictionary, static_cast<uInt>(dictionary));
          }
          // The block holds the deflated worst case of the longest band.
          const std::size_t bound = buffers.bytes();
          stream.next_in = const_cast<Bytef*>(in);
          stream.avail_in = static_cast<uInt>(length);
          stream.next_out = result.data.get();
          stream.avail_out = static_cast<uInt>(bound);
          const bool last = band == bands - 1;
          const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
          result.ok = (last ? status == Z_STREAM_END : status == Z_OK) && stream.avail_in == 0 &&
                      stream.avail_out > 0;
          result.size = bound - stream.avail_out;
          deflateEnd(&stream);
          result.adler = static_cast<std::uint32_t>(adler32(1, in, static_cast<uInt>(length)));
          result.length = length;
        }
      }
      if (!result.ok) failed = true;
    }
    // Bands end nearly in order: each is written out once those before it are, so only a few
    // wait at a time.
    base::MutexLock lock(writing);
    result.finished = true;
    for (; written < bands && done[static_cast<std::size_t>(written)].finished; ++written) {
      Band& next = done[static_cast<std::size_t>(written)];
      if (next.ok && !failed.load(std::memory_order_relaxed)) {
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, next.adler, static_cast<z_off_t>(next.length)));
        std::uint8_t trailer[4] = {};
        for (int k = 0; k < 4; ++k) trailer[k] = static_cast<std::uint8_t>(adler >> (24 - 8 * k));
        putChunk(sink, writeOk, "IDAT",
                 {std::span<const std::uint8_t>(kZlibHeader, written == 0 ? 2 : 0),
                  std::span<const std::uint8_t>(next.data.get(), next.size),
                  std::span<const std::uint8_t>(trailer, written == bands - 1 ? 4 : 0)});
        if (!writeOk) failed = true;
      }
      next.data.reset();
    }
  });

  if (notOpaque) {
    return makeImageError(ImageErrorCode::EncodeFailed, "PNG: a pixel is not opaque");
  }
  if (unmade) return makeImageError(ImageErrorCode::EncodeFailed, "PNG: rows could not be made");
  if (!writeOk) return makeImageError(ImageErrorCode::EncodeFailed, "PNG: the write failed");
  if (failed) return makeImageError(ImageErrorCode::EncodeFailed, "PNG: compression failed");
  putChunk(sink, writeOk, "IEND", {});
  if (!writeOk) return makeImageError(ImageErrorCode::EncodeFailed, "PNG: the write failed");
  return {};
}

}  // namespace

ns::Result<SourceInfo> PngCodec::readInfo(std::span<const std::uint8_t> data) {
  PngReader reader{data, 0, {}};
  return pngReadInfoFrom(reader);
}

ns::Result<SourceInfo> PngCodec::readInfo(std::FILE* file) {
  PngReader reader{{}, 0, {}, file};
  return pngReadInfoFrom(reader);
}

ns::Result<ImageRef> PngCodec::decode(std::span<const std::uint8_t> data) {
  return decode(data, 0);
}

ns::Result<ImageRef> PngCodec::decode(std::span<const std::uint8_t> data, int minLongSide) {
  PngReader reader{data, 0, {}};
  return pngDecodeFrom(reader, minLongSide);
}

ns::Result<ImageRef> PngCodec::decode(std::FILE* file, int minLongSide) {
  PngReader reader{{}, 0, {}, file};
  return pngDecodeFrom(reader, minLongSide);
}

bool PngCodec::needsAlpha(const Image& image) { return !opaque(image); }

ns::Result<void> PngCodec::encode(const Image& image, std::vector<std::uint8_t>& out) {
  out.clear();
  if (image.width() > 0 && image.height() > 0) {
    // Room for the worst case up front: no regrowth copies what is written, and pages the file
    // does not reach are never touched.
    const Layout l = layoutOf(image.width(), image.height(), true);
    constexpr std::size_t kChunkFrame = 12;  // length, type and CRC
    const std::size_t bandBytes = static_cast<std::size_t>(l.bandRows) * l.filteredRow;
    out.reserve(8 + 3 * kChunkFrame + 13 + 2 + 4 +
                static_cast<std::size_t>(l.bands) *
                    (kChunkFrame + compressBound(static_cast<uLong>(bandBytes)) + 64));
  }
  auto encoded = encode(image, [&out](std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  });
  if (!encoded) out.clear();
  return encoded;
}

ns::Result<void> PngCodec::encode(const Image& image, const Sink& sink) {
  const bool alpha = image.width() > 0 && image.height() > 0 && !opaque(image);
  return encodeBands(
      image.width(), image.height(), alpha, false, 0,
      [&image](int first, int, std::uint8_t*, std::size_t& stride) {
        stride = image.bytesPerRow();
        return image.data() + static_cast<std::size_t>(first) * stride;
      },
      sink);
}

ns::Result<void> PngCodec::encode(const Rows& rows, const Sink& sink) {
  if (!rows.fill) return makeImageError(ImageErrorCode::EncodeFailed, "PNG: no rows");
  const std::size_t stride = static_cast<std::size_t>(std::max(rows.width, 0)) * 4;
  return encodeBands(
      rows.width, rows.height, rows.alpha, true, stride,
      [&](int first, int end, std::uint8_t* storage,
          std::size_t& rowStride) -> const std::uint8_t* {
        rowStride = stride;
        return rows.fill(first, end, storage, stride) ? storage : nullptr;
      },
      sink);
}

}  // namespace cg
