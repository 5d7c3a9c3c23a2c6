#include "testing/StreamedImage.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

namespace omvi::testing::image {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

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

double srgbEncode(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

}  // namespace

bool writeJpeg(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
               int quality, const std::vector<std::uint8_t>& iccProfile) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  jpeg_compress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jpegFail;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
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
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (!iccProfile.empty()) {
    jpeg_write_icc_profile(&cinfo, iccProfile.data(), static_cast<unsigned>(iccProfile.size()));
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    fill(static_cast<int>(cinfo.next_scanline), row.data(), width);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fflush(file.get()) == 0;
}

bool writePng(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
              const PngColor& color) {
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (color.gamma) png_set_gAMA(png, info, *color.gamma);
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

std::vector<std::uint8_t> adobeRGBProfile() {
  return rgbProfile("Adobe RGB (1998)", {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                    cmsBuildGamma(nullptr, 563.0 / 256));
}

std::vector<std::uint8_t> displayP3Profile() {
  const double srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return rgbProfile("Display P3", {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                    cmsBuildParametricToneCurve(nullptr, 4, srgbCurve));
}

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

double deltaE(RGB8 a, RGB8 b) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t =
      cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::uint8_t in[6] = {a.r, a.g, a.b, b.r, b.g, b.b};
  cmsCIELab out[2];
  cmsDoTransform(t, in, out, 2);
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(lab);
  return cmsDeltaE(&out[0], &out[1]);
}

}  // namespace omvi::testing::image
