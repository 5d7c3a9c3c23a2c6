/*
 * Writes test images without holding them in memory, and computes the colour references tests
 * compare against. writeJpeg and writePng ask the caller's RowFiller for one row at a time, from
 * the top down, and pass each row straight to libjpeg or libpng; a library error jumps back
 * through setjmp and turns into a false return. writeFlatProgressiveJpeg writes every JPEG segment
 * and entropy-coded bit itself through BitWriter, putMarker, putDc and putEndOfBlocks, using
 * Huffman tables it defines so that each symbol has a fixed code. The Little CMS helpers build ICC
 * profiles, convert colours to sRGB and measure colour differences, and writeGifOnALargeScreen
 * encodes a small GIF and then enlarges its logical screen in place.
 */
#include "testing/StreamedImage.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageDestination.h"

namespace omvi::testing::image {
namespace {

// Closes the file when the FilePtr goes out of scope, on every return path, including the return
// after a jump back from a library error.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libjpeg is given `pub` as its error manager. Because `pub` is the first member, the pointer
// libjpeg passes back can be cast to JpegErrors to reach `jump`.
struct JpegErrors {
  jpeg_error_mgr pub{};
  std::jmp_buf jump{};
};

// Replaces libjpeg's error_exit, which must not return. It jumps back to the setjmp in writeJpeg,
// which frees the compressor and reports false.
[[noreturn]] void jpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Asks Little CMS for the size first with a null buffer, then serialises into a buffer of that
// size. An empty vector means the first call failed. The profile is closed here in either case, so
// the caller hands over ownership.
std::vector<std::uint8_t> saveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
  }
  cmsCloseProfile(profile);
  return bytes;
}

// Builds a matrix-shaper profile with the D65 white point and one tone curve shared by all three
// channels, names it in an en-US description tag and returns its bytes. Takes ownership of
// `curve`, which is freed right after the profile is made.
std::vector<std::uint8_t> rgbProfile(const char* name, cmsCIExyYTRIPLE primaries,
                                     cmsToneCurve* curve) {
  cmsCIExyY d65{0.3127, 0.3290, 1};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", name);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  return saveProfile(profile);
}

// The sRGB transfer function maps linear light in 0..1 (clamped) to an encoded value in 0..1. It
// is linear up to the 0.0031308 breakpoint and a 1/2.4 power above it; for example, 0.218 encodes
// to about 0.504.
double srgbEncode(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

}  // namespace

// Rows are produced one at a time into a single buffer of width * 3 bytes, so memory stays at one
// row whatever the height. Returns false when the file cannot be opened, when libjpeg reports an
// error, or when the final flush fails.
bool writeJpeg(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
               int quality, const std::vector<std::uint8_t>& iccProfile) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  jpeg_compress_struct cinfo{};
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jpegFail;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  // Returns a second time, with 1, when jpegFail jumps back. Setting this up before
  // jpeg_create_compress lets errors during creation land here too.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file.get());
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE forces baseline-compatible quantisation tables.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts the ICC marker only between jpeg_start_compress and the first scanline, which
  // is why it is written here. An empty profile writes no marker.
  if (!iccProfile.empty()) {
    jpeg_write_icc_profile(&cinfo, iccProfile.data(), static_cast<unsigned>(iccProfile.size()));
  }
  // next_scanline advances by one with each jpeg_write_scanlines call, so the filler sees rows 0,
  // 1, 2 and so on, in order.
  while (cinfo.next_scanline < cinfo.image_height) {
    fill(static_cast<int>(cinfo.next_scanline), row.data(), width);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fflush(file.get()) == 0;
}

// Streams 8-bit RGB PNGs the same way writeJpeg streams JPEGs. Each colour chunk in `color` is
// written only when it is set.
bool writePng(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
              const PngColor& color, int compressionLevel) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  // Both a failed allocation and a later libpng error (a longjmp to png_jmpbuf) end here. `info`
  // is passed only when it was made.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, compressionLevel);
  // With no compression, filtering is switched off too, so each row goes out as its raw bytes.
  if (compressionLevel == 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (color.gamma) png_set_gAMA(png, info, *color.gamma);
  // cHRM is written only with exactly eight values, in the order the header gives; any other count
  // skips the chunk.
  if (color.chrm && color.chrm->size() == 8) {
    const auto& c = *color.chrm;
    png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  }
  if (!color.iccProfile.empty()) {
    png_set_iCCP(png, info, "profile", PNG_COMPRESSION_TYPE_BASE, color.iccProfile.data(),
                 static_cast<png_uint_32>(color.iccProfile.size()));
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    fill(y, row.data(), width);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0;
}

// Adobe RGB (1998) primaries on a pure gamma curve of 563/256, about 2.199.
std::vector<std::uint8_t> adobeRGBProfile() {
  return rgbProfile("Adobe RGB (1998)", {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                    cmsBuildGamma(nullptr, 563.0 / 256));
}

// Display P3 primaries with the parametric curve srgbCurve (Little CMS type 4) on all three
// channels.
std::vector<std::uint8_t> displayP3Profile() {
  const double srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return rgbProfile("Display P3", {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                    cmsBuildParametricToneCurve(nullptr, 4, srgbCurve));
}

// Opens the source from the profile bytes, or uses sRGB when they are empty, and runs one pixel
// through a relative-colorimetric transform. When the transform cannot be made, the result is
// black (0, 0, 0).
RGB8 toSRGB(const std::vector<std::uint8_t>& profile, RGB8 colour) {
  cmsHPROFILE source =
      profile.empty()
          ? cmsCreate_sRGBProfile()
          : cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t =
      cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  RGB8 out{0, 0, 0};
  std::uint8_t in[3] = {colour.r, colour.g, colour.b}, res[3] = {0, 0, 0};
  if (t) {
    cmsDoTransform(t, in, res, 1);
    cmsDeleteTransform(t);
    out = {res[0], res[1], res[2]};
  }
  cmsCloseProfile(source);
  cmsCloseProfile(srgb);
  return out;
}

RGB8 gammaToSRGB(double fileGamma, RGB8 colour) {
  auto one = [fileGamma](std::uint8_t v) {
    double linear = std::pow(v / 255.0, 1 / fileGamma);
    return static_cast<std::uint8_t>(std::lround(srgbEncode(linear) * 255));
  };
  return {one(colour.r), one(colour.g), one(colour.b)};
}

// Converts both colours to CIE Lab in one two-pixel transform and returns their CIE76 distance.
double deltaE(RGB8 a, RGB8 b) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t =
      cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::uint8_t in[6] = {a.r, a.g, a.b, b.r, b.g, b.b};
  cmsCIELab out[2]{};
  cmsDoTransform(t, in, out, 2);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return cmsDeltaE(&out[0], &out[1]);
}

namespace {

// Entropy-coded bits, most significant first, with a zero byte stuffed after every 0xFF.
class BitWriter {
 public:
  explicit BitWriter(std::FILE* file) : file_(file) {}
  // Appends the low `count` bits of `bits`, most significant first, and emits each byte as soon as
  // it has eight bits.
  void put(std::uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<std::uint8_t>((byte_ << 1) | ((bits >> i) & 1));
      if (++filled_ == 8) emit();
    }
  }
  // Ends a scan: the last byte padded with ones.
  void flush() {
    while (filled_ != 0) put(1, 1);
  }

 private:
  // The zero written after an 0xFF keeps decoders from reading the pair of bytes as a marker.
  void emit() {
    std::fputc(byte_, file_);
    if (byte_ == 0xFF) std::fputc(0, file_);
    byte_ = 0;
    filled_ = 0;
  }
  std::FILE* file_;
  std::uint8_t byte_ = 0;
  int filled_ = 0;
};

// Writes a segment as 0xFF, the marker byte, then a big-endian length that counts its own two
// bytes plus the body.
void putMarker(std::FILE* f, int marker, const std::vector<std::uint8_t>& body) {
  const std::size_t length = body.size() + 2;
  const std::uint8_t head[4] = {0xFF, static_cast<std::uint8_t>(marker),
                                static_cast<std::uint8_t>(length >> 8),
                                static_cast<std::uint8_t>(length & 0xFF)};
  std::fwrite(head, 1, 4, f);
  std::fwrite(body.data(), 1, body.size(), f);
}

// DC table: "0" for a difference of 0, five bits 10000 + (c - 1) for category c = 1..11. AC
// table: EOBn (n = 0..14) as n in four bits.
void putDc(BitWriter& bits, int value) {
  if (value == 0) {
    bits.put(0, 1);
    return;
  }
  // The category is the bit length of |value|. For 5 the loop stops at 3, since 1 << 3 = 8 > 5, so
  // the prefix is 10010.
  int category = 0;
  while ((1 << category) <= std::abs(value)) ++category;
  bits.put(static_cast<std::uint32_t>(0b10000 + category - 1), 5);
  // Negative values are sent as value + 2^category - 1, the one's complement in `category` bits.
  // So -5 becomes 2, written 010, while 5 is written 101.
  const int extra = value > 0 ? value : value + (1 << category) - 1;
  bits.put(static_cast<std::uint32_t>(extra), category);
}

// A run of r empty blocks is sent as EOBn with n = floor(log2 r), followed by r - 2^n in n bits.
// 32767 is the longest run that n = 14 can carry, so longer counts are split. For 5 blocks, n = 2
// is written 0010, then 1 in two bits.
void putEndOfBlocks(BitWriter& bits, std::uint64_t blocks) {
  while (blocks > 0) {
    const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 32767));
    int n = 0;
    while ((2u << n) <= run) ++n;
    bits.put(static_cast<std::uint32_t>(n), 4);
    bits.put(run - (1u << n), n);
    blocks -= run;
  }
}

}  // namespace

// Rejects sizes outside 1..65535, the range the frame header's two-byte fields can hold.
bool writeFlatProgressiveJpeg(const std::filesystem::path& path, int width, int height,
                              FlatYCbCr colour, bool subsampled) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  std::FILE* f = file.get();
  const std::uint8_t soi[2] = {0xFF, 0xD8};
  std::fwrite(soi, 1, 2, f);
  // One quantisation table, id 0, with every entry set to 2.
  std::vector<std::uint8_t> dqt(65, 2);
  dqt[0] = 0;
  putMarker(f, 0xDB, dqt);
  const int ySampling = subsampled ? 2 : 1;
  // The frame header: 8-bit samples, height, width and three components. The first component takes
  // ySampling in both directions, the other two 1x1, and all use quantisation table 0.
  putMarker(f, 0xC2,
            {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height & 0xFF),
             static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF), 3, 1,
             static_cast<std::uint8_t>(ySampling << 4 | ySampling), 0, 2, 0x11, 0, 3, 0x11, 0});
  // DC Huffman table 0 has one code of length 1 and eleven of length 5, for categories 0..11.
  // These give the codes putDc writes.
  std::vector<std::uint8_t> dc(17, 0);
  dc[1] = 1;
  dc[5] = 11;
  for (int c = 0; c <= 11; ++c) dc.push_back(static_cast<std::uint8_t>(c));
  putMarker(f, 0xC4, dc);
  // AC Huffman table 0 (class 1) has fifteen codes of length 4 for the symbols n << 4, the
  // end-of-block runs EOB0..EOB14. So EOBn is written as n in four bits.
  std::vector<std::uint8_t> ac(17, 0);
  ac[0] = 0x10;
  ac[4] = 15;
  for (int n = 0; n <= 14; ++n) ac.push_back(static_cast<std::uint8_t>(n << 4));
  putMarker(f, 0xC4, ac);

  // The DC scan, all components interleaved, MCU by MCU; only the first blocks differ from 0.
  putMarker(f, 0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0});
  const std::uint64_t mcuSide = 8u * static_cast<unsigned>(ySampling);
  // MCUs cover the image rounded up to whole MCUs: 16 x 16 pixels when subsampled, else 8 x 8. A
  // 100 x 50 subsampled image has 7 * 4 = 28.
  const std::uint64_t mcus = ((width + mcuSide - 1) / mcuSide) * ((height + mcuSide - 1) / mcuSide);
  {
    BitWriter bits(f);
    const int lumaBlocks = ySampling * ySampling;
    for (std::uint64_t m = 0; m < mcus; ++m) {
      // DC values are coded as differences from the previous block of the same component. So a
      // value in the very first block and zeros after it give every block the same DC.
      for (int b = 0; b < lumaBlocks; ++b) putDc(bits, m == 0 && b == 0 ? colour.y : 0);
      putDc(bits, m == 0 ? colour.cb : 0);
      putDc(bits, m == 0 ? colour.cr : 0);
    }
    // Pads the scan to a whole byte, and the BitWriter's scope closes before the next marker is
    // written.
    bits.flush();
  }
  // One AC scan per component: every block of the component (not padded to MCUs) is empty.
  auto blocksOf = [&](int sampling) {
    // A component's size is the image size scaled by sampling / ySampling, rounded up, then
    // counted in 8 x 8 blocks. For a subsampled width of 100, chroma is 50 wide, which is 7
    // blocks, and luma is 13 blocks.
    const std::uint64_t w =
        (static_cast<std::uint64_t>(width) * sampling + ySampling - 1) / ySampling;
    const std::uint64_t h =
        (static_cast<std::uint64_t>(height) * sampling + ySampling - 1) / ySampling;
    return ((w + 7) / 8) * ((h + 7) / 8);
  };
  for (int component = 1; component <= 3; ++component) {
    // A non-interleaved scan of one component over coefficients 1..63.
    putMarker(f, 0xDA, {1, static_cast<std::uint8_t>(component), 0x00, 1, 63, 0});
    BitWriter bits(f);
    putEndOfBlocks(bits, blocksOf(component == 1 ? ySampling : 1));
    bits.flush();
  }
  const std::uint8_t eoi[2] = {0xFF, 0xD9};
  std::fwrite(eoi, 1, 2, f);
  // Success needs the final flush to work and no write error on the stream.
  return std::fflush(f) == 0 && !std::ferror(f);
}

// Converts with the JFIF YCbCr-to-RGB equations, rounding and clamping each channel to 0..255. For
// y = 400 with zero chroma, Y = 128 + 100 = 228, which gives grey (228, 228, 228).
RGB8 flatProgressiveColour(FlatYCbCr colour) {
  // A DC coefficient d with a quantiser of 2 shifts its channel by d * 2 / 8.
  const double y = 128 + colour.y / 4.0, cb = colour.cb / 4.0, cr = colour.cr / 4.0;
  auto level = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  return {level(y + 1.402 * cr), level(y - 0.344136 * cb - 0.714136 * cr), level(y + 1.772 * cb)};
}

// `side` is kept between 100, so that both 100 x 100 frames fit, and 65535, the largest value the
// two-byte fields can hold.
bool writeGifOnALargeScreen(const std::filesystem::path& path, int side) {
  if (side < 100 || side > 0xFFFF) return false;
  // Each pixel has 4 bytes, all 0xFF, with the first byte skipped as alpha, so every pixel is
  // white.
  auto frame =
      cg::Image::createWithPixels(100, 100, std::vector<std::uint8_t>(100 * 100 * 4, 0xFF).data(),
                                  100 * 4, cg::ImageAlphaInfo::NoneSkipFirst);
  auto dest = cg::ImageDestination::create("com.compuserve.gif", 2);
  dest->addImage(frame, {std::nullopt, 0.1, 1});
  dest->addImage(frame, {std::nullopt, 0.1, 1});
  std::vector<std::uint8_t> gif = dest->finalize().value_or(std::vector<std::uint8_t>{});
  // Fewer than 10 bytes could not hold the signature and the screen size patched below.
  if (gif.size() < 10) return false;
  // The logical screen's width and height, little-endian after the signature.
  for (std::size_t at : {6u, 8u}) {
    gif[at] = static_cast<std::uint8_t>(side & 0xFF);
    gif[at + 1] = static_cast<std::uint8_t>(side >> 8);
  }
  // Reports false if the stream failed to open or to write.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  return static_cast<bool>(out);
}

}  // namespace omvi::testing::image
