#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <libheif/heif.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/PixelFormat.h"
#include "testing/HeicFixture.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/FileTree.h"

namespace graphics_test {

// Straight-alpha BGRA rows of an image, what the outside encoders take.
inline std::vector<std::uint8_t> straightBGRA(const cg::Image& image) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width()) * image.height() * 4);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      std::uint32_t px;
      std::memcpy(&px, image.data() + y * image.bytesPerRow() + 4 * x, 4);
      cg::StraightRGBA c = cg::straightPixel(px);
      std::uint8_t* o = out.data() + (static_cast<std::size_t>(y) * image.width() + x) * 4;
      o[0] = c.b;
      o[1] = c.g;
      o[2] = c.r;
      o[3] = c.a;
    }
  }
  return out;
}

inline std::vector<std::uint8_t> encodeWebpLossless(const cg::Image& image) {
  auto bgra = straightBGRA(image);
  std::uint8_t* out = nullptr;
  std::size_t size =
      WebPEncodeLosslessBGRA(bgra.data(), image.width(), image.height(), image.width() * 4, &out);
  std::vector<std::uint8_t> data(out, out + size);
  WebPFree(out);
  return data;
}

// An RGBA TIFF (straight alpha, LZW) with the given orientation tag, written through libtiff.
inline std::vector<std::uint8_t> encodeTiff(const cg::Image& image,
                                            std::uint16_t orientation = ORIENTATION_TOPLEFT) {
  std::string path = (std::filesystem::temp_directory_path() / "codec-XXXXXX").string();
  int fd = mkstemp(path.data());
  if (fd < 0) return {};
  close(fd);
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return {};
  auto bgra = straightBGRA(image);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height()));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
  std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(image.height()));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width()) * 4);
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* in = bgra.data() + static_cast<std::size_t>(y) * image.width() * 4;
    for (int x = 0; x < image.width(); ++x) {
      row[4 * x] = in[4 * x + 2];
      row[4 * x + 1] = in[4 * x + 1];
      row[4 * x + 2] = in[4 * x];
      row[4 * x + 3] = in[4 * x + 3];
    }
    TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  TIFFClose(tiff);
  std::vector<std::uint8_t> data = omvi::testing::readFileBytes(path);
  std::filesystem::remove(path);
  return data;
}

inline std::vector<std::uint8_t> encodeWebpAnimation(const std::vector<cg::ImageRef>& frames,
                                                     const std::vector<int>& durationsMs,
                                                     int loopCount) {
  WebPAnimEncoderOptions options{};
  WebPAnimEncoderOptionsInit(&options);
  options.anim_params.loop_count = loopCount;
  int w = frames.front()->width(), h = frames.front()->height();
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(w, h, &options);
  WebPConfig config{};
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    WebPPicture picture{};
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = w;
    picture.height = h;
    auto bgra = straightBGRA(*frames[i]);
    WebPPictureImportBGRA(&picture, bgra.data(), w * 4);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += durationsMs[i];
  }
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data{};
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::vector<std::uint8_t> out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

// `options` set how the colours are written (nullptr: libheif's defaults).
inline std::vector<std::uint8_t> encodeHeic(const cg::Image& image,
                                            const heif_encoding_options* options = nullptr,
                                            int quality = 95) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, quality);
  heif_image* himg = omvi::testing::photos::heifImageOf(image);
  heif_context_encode_image(ctx, himg, encoder, options, nullptr);
  heif_encoder_release(encoder);
  heif_image_release(himg);
  return omvi::testing::photos::writtenAndFreed(ctx);
}

// Puts an APP1 EXIF block holding only an orientation tag right after a JPEG's SOI marker.
inline std::vector<std::uint8_t> withExifOrientation(const std::vector<std::uint8_t>& jpeg,
                                                     int orientation) {
  return omvi::testing::withExif(jpeg, orientation);
}

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG signature, an IHDR that declares the given size, an empty IDAT and IEND.
inline std::vector<std::uint8_t> pngHeader(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  be32(width);
  be32(height);
  out.insert(out.end(), {8, 6, 0, 0, 0});
  be32(crc32(out.data() + 12, 17));
  for (const char* type : {"IDAT", "IEND"}) {
    be32(0);
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    be32(crc32(out.data() + start, 4));
  }
  return out;
}

}  // namespace graphics_test
