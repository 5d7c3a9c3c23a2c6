#include "platform/graphics/JpegCodec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <cairo.h>
#include <jerror.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>

#include "platform/base/ProcessState.h"
#include "platform/graphics/ColorManagement.h"
#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/JpegBands.h"
#include "platform/graphics/JpegErrors.h"

namespace cg {

namespace jpeg_errors {

void errorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

namespace {

void emitMessage(j_common_ptr cinfo, int level) {
  // Running out of data is fatal here: a cut file must not pass as a grey-filled image.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) errorExit(cinfo);
}

void emitMessageStrict(j_common_ptr cinfo, int level) {
  if (level < 0) errorExit(cinfo);
}

}  // namespace

void install(jpeg_common_struct* cinfo, ErrorManager& err, bool strict) {
  cinfo->err = jpeg_std_error(&err.pub);
  err.pub.error_exit = errorExit;
  err.pub.emit_message = strict ? emitMessageStrict : emitMessage;
  err.message[0] = 0;
}

}  // namespace jpeg_errors

namespace {

// Progressive files with absurd scan counts make the decoder spin; real files have a dozen.
constexpr int kMaxScans = 500;

using jpeg_errors::ErrorManager;

void progress(j_common_ptr cinfo) {
  // A large decode takes seconds: the end of the process does not wait for it.
  if (base::ProcessState::isEnding()) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->cancelled = true;
    std::longjmp(err->jump, 1);
  }
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
      std::snprintf(reinterpret_cast<ErrorManager*>(cinfo->err)->message, JMSG_LENGTH_MAX,
                    "too many scans");
      std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
    }
  }
}

// What the library keeps of a multi-scan (progressive) file until its last scan: every DCT
// coefficient of the whole image, whatever size the output is scaled to.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& cinfo) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < cinfo.num_components; ++i) {
    const jpeg_component_info& c = cinfo.comp_info[i];
    auto roundUp = [](std::uint64_t n, std::uint64_t m) { return m ? (n + m - 1) / m * m : n; };
    bytes += roundUp(c.width_in_blocks, c.h_samp_factor) *
             roundUp(c.height_in_blocks, c.v_samp_factor) * sizeof(JBLOCK);
  }
  return bytes;
}

int exifOrientation(jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 6) continue;
    if (std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    ExifData* exif = exif_data_new_from_data(m->data, m->data_length);
    if (!exif) return 1;
    int value = 1;
    if (ExifEntry* e = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION)) {
      if (e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2) {
        value = exif_get_short(e->data, exif_data_get_byte_order(exif));
      }
    }
    exif_data_unref(exif);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

// libexif writes the block with its "Exif\0\0" header, ready for an APP1 marker.
bool exifBlock(int orientation, unsigned char** data, unsigned int* size) {
  ExifData* exif = exif_data_new();
  if (!exif) return false;
  exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_MOTOROLA);
  ExifEntry* entry = exif_entry_new();
  exif_content_add_entry(exif->ifd[EXIF_IFD_0], entry);
  exif_entry_initialize(entry, EXIF_TAG_ORIENTATION);
  exif_set_short(entry->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(orientation));
  exif_entry_unref(entry);
  exif_data_save_data(exif, data, size);
  exif_data_unref(exif);
  return *data != nullptr;
}

void cmykRow(const JSAMPLE* in, std::uint32_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x) {
    unsigned c = in[4 * x], m = in[4 * x + 1], y = in[4 * x + 2], k = in[4 * x + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    unsigned r = c * k / 255, g = m * k / 255, b = y * k / 255;
    out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
}

}  // namespace

namespace {

// Where the compressed bytes come from: memory, or a file read as the decoder goes.
struct Input {
  std::span<const std::uint8_t> data;
  std::FILE* file = nullptr;

  void attach(jpeg_decompress_struct& cinfo) const {
    if (file) {
      jpeg_stdio_src(&cinfo, file);
    } else {
      jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    }
  }
};

ns::Result<SourceInfo> jpegReadInfoFrom(const Input& input);
ns::Result<ImageRef> jpegDecodeFrom(const Input& input, int minLongSide, int orientation);

}  // namespace

ns::Result<SourceInfo> JpegCodec::readInfo(std::span<const std::uint8_t> data) {
  return jpegReadInfoFrom({data, nullptr});
}

ns::Result<SourceInfo> JpegCodec::readInfo(std::FILE* file) { return jpegReadInfoFrom({{}, file}); }

ns::Result<ImageRef> JpegCodec::decode(std::span<const std::uint8_t> data, int minLongSide,
                                       int orientation) {
  return jpegDecodeFrom({data, nullptr}, minLongSide, orientation);
}

ns::Result<ImageRef> JpegCodec::decode(std::FILE* file, int minLongSide, int orientation) {
  return jpegDecodeFrom({{}, file}, minLongSide, orientation);
}

namespace {

ns::Result<SourceInfo> jpegReadInfoFrom(const Input& input) {
  SourceInfo info;
  jpeg_decompress_struct cinfo{};
  ErrorManager err;
  jpeg_errors::install(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return makeImageError(ImageErrorCode::Malformed, std::string("JPEG: ") + err.message);
  }
  jpeg_create_decompress(&cinfo);
  input.attach(cinfo);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  info.format = ImageFormat::JPEG;
  info.width = static_cast<int>(cinfo.image_width);
  info.height = static_cast<int>(cinfo.image_height);
  info.hasAlpha = false;
  info.orientation = exifOrientation(cinfo);
  info.frames.assign(1, {});
  jpeg_destroy_decompress(&cinfo);
  return info;
}

// Where the rows of a picture of `width` x `height` go when it is turned by an EXIF orientation:
// the byte offset of pixel (x, y) in the turned bitmap is `start(y) + x * step`.
struct Turn {
  std::ptrdiff_t step = 4;
  std::ptrdiff_t origin = 0;
  std::ptrdiff_t perRow = 0;

  Turn(int orientation, int width, int height, std::size_t strideBytes) {
    const auto stride = static_cast<std::ptrdiff_t>(strideBytes);
    const std::ptrdiff_t w = width, h = height;
    // (dx, dy) = (ax x + bx y + cx, ay x + by y + cy), as the orientation's inverse map says.
    std::ptrdiff_t ax = 1, bx = 0, cx = 0, ay = 0, by = 1, cy = 0;
    switch (orientation) {
      case 2:
        ax = -1, cx = w - 1;
        break;
      case 3:
        ax = -1, cx = w - 1, by = -1, cy = h - 1;
        break;
      case 4:
        by = -1, cy = h - 1;
        break;
      case 5:
        ax = 0, bx = 1, ay = 1, by = 0;
        break;
      case 6:
        ax = 0, bx = -1, cx = h - 1, ay = 1, by = 0;
        break;
      case 7:
        ax = 0, bx = -1, cx = h - 1, ay = -1, by = 0, cy = w - 1;
        break;
      case 8:
        ax = 0, bx = 1, ay = -1, by = 0, cy = w - 1;
        break;
      default:
        break;
    }
    step = 4 * ax + stride * ay;
    origin = 4 * cx + stride * cy;
    perRow = 4 * bx + stride * by;
  }
  std::ptrdiff_t start(int y) const { return origin + perRow * y; }
};

// Rows [first, first + count) of the stored picture written turned into `out`, a column band at
// a time so that the writes stay within a few pages.
void turnRows(const JSAMPARRAY rows, int first, int count, int width, const Turn& turn,
              unsigned char* out) {
  constexpr int kColumns = 64;
  for (int x0 = 0; x0 < width; x0 += kColumns) {
    const int x1 = std::min(width, x0 + kColumns);
    for (int r = 0; r < count; ++r) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(rows[r]);
      unsigned char* dst = out + turn.start(first + r) + turn.step * x0;
      for (int x = x0; x < x1; ++x, dst += turn.step) std::memcpy(dst, &src[x], 4);
    }
  }
}

ns::Result<ImageRef> jpegDecodeFrom(const Input& input, int minLongSide, int orientation) {
  jpeg_decompress_struct cinfo{};
  ErrorManager err;
  jpeg_progress_mgr progressMgr{};
  cairo_surface_t* volatile surface = nullptr;
  // Raw: the error path longjmps here, past any destructor.
  ColorConverter* volatile converter = nullptr;
  DecodeBudget::Reservation* volatile share = nullptr;
  JSAMPARRAY cmykBuffer = nullptr;
  jpeg_errors::install(reinterpret_cast<jpeg_common_struct*>(&cinfo), err);
  if (setjmp(err.jump)) {
    const bool overBudget =
        err.pub.msg_code == JERR_NO_BACKING_STORE || err.pub.msg_code == JERR_OUT_OF_MEMORY;
    jpeg_destroy_decompress(&cinfo);
    if (surface) cairo_surface_destroy(surface);
    delete converter;
    delete share;
    if (err.cancelled) return makeImageError(ImageErrorCode::Cancelled, "JPEG: the app is ending");
    if (overBudget)
      return makeImageError(ImageErrorCode::TooLarge, "JPEG: image too large to decode");
    return makeImageError(ImageErrorCode::Malformed, std::string("JPEG: ") + err.message);
  }
  jpeg_create_decompress(&cinfo);
  progressMgr.progress_monitor = progress;
  cinfo.progress = &progressMgr;
  input.attach(cinfo);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // A few megabytes of progressive file can declare gigabytes of coefficients: refuse before
  // the library allocates them, and cap whatever else it asks for.
  const std::uint64_t budget = DecodeLimits::maxWorkingBytes();
  const std::uint64_t working = jpeg_has_multiple_scans(&cinfo) ? coefficientBytes(cinfo) : 0;
  if (working > budget) {
    jpeg_destroy_decompress(&cinfo);
    return makeImageError(ImageErrorCode::TooLarge, "JPEG: image too large to decode");
  }
  cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(budget, LONG_MAX));
  if (minLongSide > 0) {
    // The smallest of libjpeg's M/8 scales whose longer side still reaches minLongSide.
    unsigned longSide = std::max(cinfo.image_width, cinfo.image_height);
    unsigned m = 8;
    while (m > 1 && (static_cast<unsigned long>(longSide) * (m - 1) + 7) / 8 >=
                        static_cast<unsigned long>(minLongSide)) {
      --m;
    }
    cinfo.scale_num = m;
    cinfo.scale_denom = 8;
  }
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(&cinfo);
  // A reduced decode the limits refuse at the size asked for comes at the largest eighth they
  // allow.
  while (minLongSide > 0 && cinfo.scale_num > 1 &&
         !DecodeLimits::allowsFrame(cinfo.output_width, cinfo.output_height)) {
    --cinfo.scale_num;
    jpeg_calc_output_dimensions(&cinfo);
  }
  // The limits hold for the pixels decoded, so a huge photo still decodes reduced.
  if (!DecodeLimits::allowsFrame(cinfo.output_width, cinfo.output_height)) {
    jpeg_destroy_decompress(&cinfo);
    return makeImageError(ImageErrorCode::TooLarge, "JPEG: image too large to decode");
  }
  {
    auto reserved = DecodeBudget::reserve(working + std::uint64_t{cinfo.output_width} *
                                                        cinfo.output_height * 4);
    if (!reserved) {
      jpeg_destroy_decompress(&cinfo);
      return reserved.error();
    }
    share = new DecodeBudget::Reservation(std::move(*reserved));
  }
  EmbeddedColor color;
  {
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize) && icc) {
      color.iccProfile.assign(icc, icc + iccSize);
    }
    std::free(icc);
  }
  converter = ColorConverter::forImage(color, !cmyk                    ? ColorLayout::BGRA
                                              : cinfo.saw_Adobe_marker ? ColorLayout::CMYKInverted
                                                                       : ColorLayout::CMYK)
                  .release();
  int width = static_cast<int>(cinfo.output_width);
  int height = static_cast<int>(cinfo.output_height);
  // Turned upright while decoding, a band of rows at a time: no second picture for the turn.
  const bool turned = orientation >= 2 && orientation <= 8;
  const bool sideways = orientation >= 5 && orientation <= 8;
  surface = createImageSurface(sideways ? height : width, sideways ? width : height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::snprintf(err.message, sizeof err.message, "cannot allocate %dx%d pixels", width, height);
    std::longjmp(err.jump, 1);
  }
  cairo_surface_flush(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // A large photo in memory, full size, with nothing to convert afterwards, decodes in bands.
  if (!turned && !input.file && !cmyk && !converter && cinfo.scale_num == cinfo.scale_denom &&
      static_cast<long>(width) * height >= jpeg_bands::kMinPixels &&
      jpeg_bands::decode(input.data, cinfo, pixels, static_cast<std::size_t>(stride))) {
    jpeg_destroy_decompress(&cinfo);
    delete share;
    cairo_surface_mark_dirty(surface);
    return Image::adoptSurface(surface, ImageAlphaInfo::NoneSkipLast);
  }
  jpeg_start_decompress(&cinfo);
  if (cmyk) {
    cmykBuffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                            cinfo.output_width * 4, 1);
  }
  // Rows decoded together before they are turned into place; the library frees them.
  constexpr int kBandRows = 16;
  const JSAMPARRAY band =
      turned ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                          cinfo.output_width * 4, kBandRows)
             : nullptr;
  const Turn turn(orientation, width, height, static_cast<std::size_t>(stride));
  int banded = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    unsigned char* row =
        turned ? band[y % kBandRows] : pixels + static_cast<std::size_t>(y) * stride;
    if (cmyk) {
      jpeg_read_scanlines(&cinfo, cmykBuffer, 1);
      if (converter) {
        converter->convertRow(cmykBuffer[0], row, width);
      } else {
        cmykRow(cmykBuffer[0], reinterpret_cast<std::uint32_t*>(row), cinfo.output_width,
                cinfo.saw_Adobe_marker);
      }
    } else {
      JSAMPROW rows[1] = {row};
      jpeg_read_scanlines(&cinfo, rows, 1);
      if (converter) converter->convertRow(row, row, width);
    }
    if (turned && (++banded == kBandRows || cinfo.output_scanline == cinfo.output_height)) {
      turnRows(band, y + 1 - banded, banded, width, turn, pixels);
      banded = 0;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  delete converter;
  delete share;
  cairo_surface_mark_dirty(surface);
  return Image::adoptSurface(surface, ImageAlphaInfo::NoneSkipLast);
}

}  // namespace

ns::Result<void> JpegCodec::encode(const Image& image, double quality, int exifOrientation,
                                   std::vector<std::uint8_t>& out) {
  unsigned char* exif = nullptr;
  unsigned int exifSize = 0;
  if (exifOrientation >= 2 && exifOrientation <= 8) exifBlock(exifOrientation, &exif, &exifSize);
  const std::span<const std::uint8_t> exifData(exif, exif ? exifSize : 0);
  const int q = std::max(1, static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
  auto coded = static_cast<long>(image.width()) * image.height() >= jpeg_bands::kMinPixels
                   ? jpeg_bands::encode(image, q, exifData)
                   : jpeg_bands::encodeRows(image, 0, image.height(), q, false, exifData);
  std::free(exif);
  OMVI_TRY_ASSIGN(out, std::move(coded));
  return {};
}

}  // namespace cg
