#include "platform/graphics/PngCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <cairo.h>
#include <png.h>

#include "platform/graphics/ColorManagement.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/PixelFormat.h"

namespace cg {
namespace {

struct Reader {
  std::span<const std::uint8_t> data;
  std::size_t offset = 0;
  std::string message;
  // When set, the bytes come from this file as the decoder goes instead of `data`.
  std::FILE* file = nullptr;
};

void readData(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->file) {
    if (std::fread(out, 1, length, r->file) != length) png_error(png, "unexpected end of data");
    return;
  }
  if (length > r->data.size() - r->offset) png_error(png, "unexpected end of data");
  std::memcpy(out, r->data.data() + r->offset, length);
  r->offset += length;
}

void onError(png_structp png, png_const_charp message) {
  auto* r = static_cast<Reader*>(png_get_error_ptr(png));
  if (r) r->message = message ? message : "error";
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void writeData(png_structp png, png_bytep in, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), in, in + length);
}

void flushData(png_structp) {}

EmbeddedColor embeddedColor(png_structp png, png_infop info) {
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

bool readInfoFrom(Reader& reader, SourceInfo& info, ns::Error* error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
  png_infop pinfo = png ? png_create_info_struct(png) : nullptr;
  if (!pinfo) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    setImageError(error, ImageErrorCode::OutOfMemory, "PNG: cannot create reader");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pinfo, nullptr);
    setImageError(error, ImageErrorCode::Malformed, "PNG: " + reader.message);
    return false;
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
  return true;
}

ImageRef decodeFrom(Reader& reader, int minLongSide, ns::Error* error) {
  cairo_surface_t* volatile surface = nullptr;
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
    setImageError(error, ImageErrorCode::OutOfMemory, "PNG: cannot create reader");
    return nullptr;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pinfo, nullptr);
    if (surface) cairo_surface_destroy(surface);
    bool tooLarge = reader.message == "too large";
    setImageError(error, tooLarge ? ImageErrorCode::TooLarge : ImageErrorCode::Malformed,
                  tooLarge ? "PNG: image too large to decode" : "PNG: " + reader.message);
    return nullptr;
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
  if (minLongSide > 0 && !interlaced && longSide > static_cast<png_uint_32>(minLongSide)) {
    if (!DecodeLimits::allowsReducedSource(width, height)) png_error(png, "too large");
    auto reduce = [&](png_uint_32 side) {
      std::uint64_t v = (static_cast<std::uint64_t>(side) * minLongSide + longSide - 1) / longSide;
      return static_cast<png_uint_32>(std::max<std::uint64_t>(1, v));
    };
    outWidth = reduce(width);
    outHeight = reduce(height);
  }
  if (!DecodeLimits::allowsFrame(outWidth, outHeight)) png_error(png, "too large");
  color = embeddedColor(png, pinfo);
  int colorType = png_get_color_type(png, pinfo);
  bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pinfo, PNG_INFO_tRNS);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, pinfo);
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
      for (png_uint_32 y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
        for (png_uint_32 x = 0; x < width; ++x) {
          std::uint8_t* b = reinterpret_cast<std::uint8_t*>(row + x);
          row[x] = premultipliedPixel(b[2], b[1], b[0], b[3]);
        }
      }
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
      auto* out = reinterpret_cast<std::uint32_t*>(pixels + currentRow * stride);
      for (png_uint_32 x = 0; x < outWidth; ++x) {
        std::uint64_t n = rowsInBox * columnCount[x];
        const std::uint64_t* s = sums.data() + 4 * x;
        auto mean = [n](std::uint64_t v) { return static_cast<std::uint32_t>((v + n / 2) / n); };
        out[x] = (mean(s[3]) << 24) | (mean(s[2]) << 16) | (mean(s[1]) << 8) | mean(s[0]);
      }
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
      const std::uint8_t* in = sourceRow.data();
      for (png_uint_32 x = 0; x < width; ++x, in += 4) {
        std::uint64_t* s = sums.data() + 4 * column[x];
        std::uint32_t px = premultipliedPixel(in[2], in[1], in[0], in[3]);
        s[0] += px & 0xFF;
        s[1] += (px >> 8) & 0xFF;
        s[2] += (px >> 16) & 0xFF;
        s[3] += px >> 24;
      }
      ++rowsInBox;
    }
    flush();
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &pinfo, nullptr);
  if (auto converter = ColorConverter::forImage(color, ColorLayout::BGRAPremultiplied)) {
    converter->convertRows(pixels, static_cast<int>(outWidth), static_cast<int>(outHeight), stride);
  }
  cairo_surface_mark_dirty(surface);
  return Image::adoptSurface(surface, alpha ? ImageAlphaInfo::Last : ImageAlphaInfo::None);
}

}  // namespace

bool PngCodec::readInfo(std::span<const std::uint8_t> data, SourceInfo& info, ns::Error* error) {
  Reader reader{data, 0, {}};
  return readInfoFrom(reader, info, error);
}

bool PngCodec::readInfo(std::FILE* file, SourceInfo& info, ns::Error* error) {
  Reader reader{{}, 0, {}, file};
  return readInfoFrom(reader, info, error);
}

ImageRef PngCodec::decode(std::span<const std::uint8_t> data, ns::Error* error) {
  return decode(data, 0, error);
}

ImageRef PngCodec::decode(std::span<const std::uint8_t> data, int minLongSide, ns::Error* error) {
  Reader reader{data, 0, {}};
  return decodeFrom(reader, minLongSide, error);
}

ImageRef PngCodec::decode(std::FILE* file, int minLongSide, ns::Error* error) {
  Reader reader{{}, 0, {}, file};
  return decodeFrom(reader, minLongSide, error);
}

bool PngCodec::encode(const Image& image, std::vector<std::uint8_t>& out, ns::Error* error) {
  Reader errors;
  std::vector<std::uint8_t> row;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
  png_infop pinfo = png ? png_create_info_struct(png) : nullptr;
  if (!pinfo) {
    png_destroy_write_struct(&png, nullptr);
    setImageError(error, ImageErrorCode::OutOfMemory, "PNG: cannot create writer");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &pinfo);
    setImageError(error, ImageErrorCode::EncodeFailed, "PNG: " + errors.message);
    return false;
  }
  out.clear();
  png_set_write_fn(png, &out, writeData, flushData);
  bool alpha = image.hasAlpha();
  int channels = alpha ? 4 : 3;
  png_set_IHDR(png, pinfo, static_cast<png_uint_32>(image.width()),
               static_cast<png_uint_32>(image.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, pinfo);
  row.resize(static_cast<std::size_t>(image.width()) * channels);
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = image.data() + y * image.bytesPerRow();
    for (int x = 0; x < image.width(); ++x) {
      std::uint32_t px;
      std::memcpy(&px, in + 4 * x, 4);
      StraightRGBA c = straightPixel(alpha ? px : (px | 0xFF000000u));
      std::uint8_t* o = row.data() + static_cast<std::size_t>(x) * channels;
      o[0] = c.r;
      o[1] = c.g;
      o[2] = c.b;
      if (alpha) o[3] = c.a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, pinfo);
  png_destroy_write_struct(&png, &pinfo);
  return true;
}

}  // namespace cg
