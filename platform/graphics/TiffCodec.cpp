/*
 * Decodes TIFF images held in memory through libtiff, which reads via the MemoryStream callbacks
 * below instead of a file. openAndMeasure opens the first directory with libtiff's messages
 * silenced and reads its size and whether it has extra samples; readInfo reports those, while
 * decode also checks the size limits, reserves decode memory, reads an RGBA raster with the top
 * row first and repacks it into an Image. Each caller declares its MemoryStream before the Opened
 * that holds the TIFF handle, so the stream outlives the handle that points to it.
 */
#include "platform/graphics/TiffCodec.h"

#include <tiffio.h>

#include <cairo.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics/DecodeBudget.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageError.h"

namespace cg {

namespace {

// A read-only memory stream for TIFFClientOpen; reads and seeks never leave the data.
struct MemoryStream {
  // The bytes are not copied, so the caller's buffer must stay alive as long as the TIFF handle
  // does.
  std::span<const std::uint8_t> data;
  std::uint64_t offset = 0;
};

// Copies the smaller of the requested size and the bytes left, then advances. For example, with
// 100 bytes, offset 90 and a request for 32, it copies 10 and returns 10; every later read returns
// 0.
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* stream = static_cast<MemoryStream*>(handle);
  if (size <= 0 || stream->offset >= stream->data.size()) return 0;
  std::uint64_t left = stream->data.size() - stream->offset;
  auto count = static_cast<std::uint64_t>(size) < left ? static_cast<std::uint64_t>(size) : left;
  std::memcpy(buffer, stream->data.data() + stream->offset, count);
  stream->offset += count;
  return static_cast<tmsize_t>(count);
}

// Nothing can be written: each write reports 0 bytes.
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

// SEEK_SET keeps the base at 0. A sum that wraps below the base returns -1 and leaves the offset
// unchanged. A target past the end is stored, and reads from it then return 0.
toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = stream->offset;
  if (whence == SEEK_END) base = stream->data.size();
  std::uint64_t target = base + offset;
  if (target < base) return static_cast<toff_t>(-1);
  stream->offset = target;
  return target;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryStream*>(handle)->data.size(); }
// Returning 0 tells libtiff there is no mapping, so all reads go through readProc; the "m" in the
// open mode also turns mapping off.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages would go to stderr; the failure itself is reported as the error.
int silentError(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The error and warning handlers go in through the options; the result is empty when libtiff
// cannot open the stream.
TiffPtr openTiff(MemoryStream& stream) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, silentError, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, silentError, nullptr);
  TIFF* tiff = TIFFClientOpenExt("memory", "rm", &stream, readProc, writeProc, seekProc, closeProc,
                                 sizeProc, mapProc, unmapProc, options);
  TIFFOpenOptionsFree(options);
  return TiffPtr(tiff);
}

// The first directory opened and measured; fails when the header is bad.
struct Opened {
  TiffPtr tiff;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;
};

// Fails as Malformed when the open fails, when either size tag is missing, or when either size is
// 0. Alpha is set when any extra sample is declared, whatever its kind.
ns::Result<Opened> openAndMeasure(MemoryStream& stream) {
  Opened opened{openTiff(stream)};
  TIFF* tiff = opened.tiff.get();
  if (!tiff || !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &opened.width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &opened.height) || opened.width == 0 ||
      opened.height == 0) {
    return makeImageError(ImageErrorCode::Malformed, "TIFF: malformed header");
  }
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  opened.alpha = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0;
  return opened;
}

}  // namespace

ns::Result<SourceInfo> TiffCodec::readInfo(std::span<const std::uint8_t> data) {
  SourceInfo info;
  MemoryStream stream{data};
  OMVI_TRY_ASSIGN(Opened opened, openAndMeasure(stream));
  // The decoder flips the pixels by the file's orientation: none is left to apply.
  info.width = static_cast<int>(opened.width);
  info.height = static_cast<int>(opened.height);
  info.hasAlpha = opened.alpha;
  info.orientation = 1;
  info.animated = false;
  // There is only ever one frame, because only the first directory is read.
  info.frames.assign(1, SourceInfo::Frame{});
  return info;
}

ns::Result<ImageRef> TiffCodec::decode(std::span<const std::uint8_t> data) {
  MemoryStream stream{data};
  OMVI_TRY_ASSIGN(Opened opened, openAndMeasure(stream));
  TIFF* tiff = opened.tiff.get();
  const bool alpha = opened.alpha;
  // The size limit is checked before any memory is reserved.
  if (!DecodeLimits::allowsFrame(opened.width, opened.height)) {
    return makeImageError(ImageErrorCode::TooLarge, "TIFF: image too large to decode");
  }
  // The raster, its converted copy and the image made of it.
  auto share = DecodeBudget::reserve(std::uint64_t{opened.width} * opened.height * 12);
  // For example, 1000 × 1000 pixels reserve 12,000,000 bytes, which is 4 bytes per pixel for each
  // of the three buffers.
  if (!share) return share.error();
  // libtiff writes its reason into this buffer, and the reason becomes the error's text.
  char message[1024] = {};
  // A photometric or bit depth that the RGBA reader cannot handle is reported as Unsupported; a
  // failure in Begin is reported as Malformed.
  if (!TIFFRGBAImageOK(tiff, message)) {
    return makeImageError(ImageErrorCode::Unsupported, std::string("TIFF: ") + message);
  }
  TIFFRGBAImage reader{};
  if (!TIFFRGBAImageBegin(&reader, tiff, 0, message)) {
    return makeImageError(ImageErrorCode::Malformed, std::string("TIFF: ") + message);
  }
  // This is set after Begin and before Get, so the raster comes back with the top row first and
  // matches orientation 1 in readInfo.
  reader.req_orientation = ORIENTATION_TOPLEFT;
  std::uint32_t outWidth = reader.width, outHeight = reader.height;
  std::vector<std::uint32_t> raster;
  bool ok = false;
  try {
    // The allocation is inside the try, so running out of memory becomes a decode error rather
    // than an exception.
    raster.assign(static_cast<std::size_t>(outWidth) * outHeight, 0);
    ok = TIFFRGBAImageGet(&reader, raster.data(), outWidth, outHeight) != 0;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // End runs on both the success and the failure path before anything is reported.
  TIFFRGBAImageEnd(&reader);
  if (!ok) {
    return makeImageError(ImageErrorCode::Malformed, "TIFF: cannot decode");
  }
  // libtiff gives premultiplied ABGR words (red in the low byte); the surface wants 0xAARRGGBB.
  std::vector<std::uint32_t> argb(raster.size());
  // For example, p = 0x80FF0000 gives A = 0x80, B = 0xFF, G = 0 and R = 0, which packs to
  // 0x800000FF.
  for (std::size_t i = 0; i < raster.size(); ++i) {
    std::uint32_t p = raster[i];
    argb[i] = (TIFFGetA(p) << 24) | (TIFFGetR(p) << 16) | (TIFFGetG(p) << 8) | TIFFGetB(p);
  }
  // Rows are packed with a stride of width × 4; the extra-sample flag chooses between
  // premultiplied alpha and an ignored fourth byte.
  ImageRef image = Image::createWithPixels(
      static_cast<int>(outWidth), static_cast<int>(outHeight),
      reinterpret_cast<const std::uint8_t*>(argb.data()), outWidth * sizeof(std::uint32_t),
      alpha ? ImageAlphaInfo::PremultipliedLast : ImageAlphaInfo::NoneSkipLast);
  // A null image from createWithPixels is reported as OutOfMemory.
  if (!image) return makeImageError(ImageErrorCode::OutOfMemory, "TIFF: cannot allocate pixels");
  return image;
}

}  // namespace cg
