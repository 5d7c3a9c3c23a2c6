/*
 * Converts decoded image rows from the colour space an image declares to sRGB. The source is
 * either the image's ICC profile or a profile built from PNG gamma and chromaticities. forImage
 * decides whether any conversion is needed and builds the source profile. For RGB rows it prefers
 * the table-driven MatrixShaper; for CMYK rows, or when the tables cannot be built, it keeps a
 * Little CMS transform instead. convertRow then runs whichever of matrix_ or transform_ is set,
 * and convertRows applies it in place to each row of a strided buffer.
 */
#include "platform/graphics/ColorManagement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <lcms2.h>

namespace cg {
namespace {

// Deleter for ProfilePtr, so every early return in forImage closes the profiles opened so far.
struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

// sRGB's white point and primaries as xy pairs, in the field order white, red, green, blue. It is
// the default when a file has gAMA without cHRM, and the reference for isSRGBChromaticities.
constexpr EmbeddedColor::Chromaticities kSRGBChromaticities{0.3127, 0.3290, 0.64, 0.33,
                                                            0.30,   0.60,   0.15, 0.06};

bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// All eight coordinates must lie within 0.002 of sRGB's; a single coordinate outside that means a
// profile gets built.
bool isSRGBChromaticities(const EmbeddedColor::Chromaticities& c) {
  const auto& s = kSRGBChromaticities;
  constexpr double t = 0.002;
  return near(c.whiteX, s.whiteX, t) && near(c.whiteY, s.whiteY, t) && near(c.redX, s.redX, t) &&
         near(c.redY, s.redY, t) && near(c.greenX, s.greenX, t) && near(c.greenY, s.greenY, t) &&
         near(c.blueX, s.blueX, t) && near(c.blueY, s.blueY, t);
}

// Profiles that only restate sRGB are left alone, so such files keep their exact bytes.
bool describesSRGB(cmsHPROFILE profile) {
  // A match anywhere in the English description counts, so any profile whose description mentions
  // sRGB is skipped.
  char text[256] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return std::strstr(text, "sRGB") != nullptr;
}

// A missing gamma defaults to 1/2.2 and missing chromaticities default to sRGB's, so a file with
// only one of the two chunks still gets a full profile. The result is nullptr for sRGB-equivalent
// input or an unusable gamma.
ProfilePtr profileFromGamma(const EmbeddedColor& color) {
  double gamma = color.gamma.value_or(1 / 2.2);
  const EmbeddedColor::Chromaticities c = color.chrm.value_or(kSRGBChromaticities);
  // Files written with the usual 1/2.2 and sRGB's primaries mean sRGB.
  if (near(gamma, 1 / 2.2, 0.002) && isSRGBChromaticities(c)) return nullptr;
  // Written as a negated range so that NaN is rejected too.
  if (!(gamma > 0.01 && gamma < 10)) return nullptr;
  cmsCIExyY white{c.whiteX, c.whiteY, 1};
  cmsCIExyYTRIPLE primaries{{c.redX, c.redY, 1}, {c.greenX, c.greenY, 1}, {c.blueX, c.blueY, 1}};
  // gAMA is an encoding exponent, so the decoding curve is its reciprocal: 0.5 gives x^2, and
  // 1/2.2 gives x^2.2. One curve serves all three channels.
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1 / gamma);
  if (!curve) return nullptr;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  ProfilePtr profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return profile;
}

// Maps the row layout to Little CMS's pixel format; the final return covers values outside the
// enum.
cmsUInt32Number lcmsFormat(ColorLayout layout) {
  switch (layout) {
    case ColorLayout::BGRA:
      return TYPE_BGRA_8;
    case ColorLayout::BGRAPremultiplied:
      return TYPE_BGRA_8_PREMUL;
    case ColorLayout::RGBA:
      return TYPE_RGBA_8;
    case ColorLayout::CMYK:
      return TYPE_CMYK_8;
    case ColorLayout::CMYKInverted:
      return TYPE_CMYK_8_REV;
  }
  return TYPE_BGRA_8;
}

bool isCMYK(ColorLayout layout) {
  return layout == ColorLayout::CMYK || layout == ColorLayout::CMYKInverted;
}

// 8-bit encodings per linear step of the output table: fine enough that the table rounds as the
// exact curve would.
constexpr int kEncodeSteps = 16384;

}  // namespace

// Matrix/curve profiles (Adobe RGB, Display P3, ProPhoto, gamma-tagged PNG) convert as three
// curves, a 3x3 matrix and sRGB's inverse curve, the same steps Little CMS takes for them,
// done with tables several times faster than its general path.
struct ColorConverter::MatrixShaper {
  // Linear light for each 8-bit input value, per channel, taken from the source's tone curves.
  float linear[3][256];
  // Maps source linear RGB to sRGB linear RGB.
  float matrix[3][3];
  std::vector<std::uint8_t> encode;  // kEncodeSteps + 1 entries over 0..1

  // Returns nullptr when either profile is not matrix/shaper, a colorant or curve tag is missing,
  // sRGB's matrix is singular, or its curve cannot be reversed. forImage then falls back to a
  // Little CMS transform.
  static std::unique_ptr<MatrixShaper> make(cmsHPROFILE source, cmsHPROFILE srgb) {
    if (!cmsIsMatrixShaper(source) || !cmsIsMatrixShaper(srgb)) return nullptr;
    const cmsTagSignature colorants[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                          cmsSigBlueColorantTag};
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    double in[3][3], out[3][3];
    auto shaper = std::make_unique<MatrixShaper>();
    for (int c = 0; c < 3; ++c) {
      auto* a = static_cast<cmsCIEXYZ*>(cmsReadTag(source, colorants[c]));
      auto* b = static_cast<cmsCIEXYZ*>(cmsReadTag(srgb, colorants[c]));
      auto* curve = static_cast<cmsToneCurve*>(cmsReadTag(source, curves[c]));
      if (!a || !b || !curve) return nullptr;
      // Column c holds primary c's XYZ, so `in` maps source linear RGB to XYZ and `out` does the
      // same for sRGB.
      in[0][c] = a->X, in[1][c] = a->Y, in[2][c] = a->Z;
      out[0][c] = b->X, out[1][c] = b->Y, out[2][c] = b->Z;
      for (int v = 0; v < 256; ++v) {
        shaper->linear[c][v] = cmsEvalToneCurveFloat(curve, static_cast<float>(v / 255.0));
      }
    }
    // sRGB's matrix inverted, times the source's: source linear RGB to sRGB linear RGB.
    double det = out[0][0] * (out[1][1] * out[2][2] - out[1][2] * out[2][1]) -
                 out[0][1] * (out[1][0] * out[2][2] - out[1][2] * out[2][0]) +
                 out[0][2] * (out[1][0] * out[2][1] - out[1][1] * out[2][0]);
    if (std::fabs(det) < 1e-12) return nullptr;
    double inv[3][3] = {{(out[1][1] * out[2][2] - out[1][2] * out[2][1]) / det,
                         (out[0][2] * out[2][1] - out[0][1] * out[2][2]) / det,
                         (out[0][1] * out[1][2] - out[0][2] * out[1][1]) / det},
                        {(out[1][2] * out[2][0] - out[1][0] * out[2][2]) / det,
                         (out[0][0] * out[2][2] - out[0][2] * out[2][0]) / det,
                         (out[0][2] * out[1][0] - out[0][0] * out[1][2]) / det},
                        {(out[1][0] * out[2][1] - out[1][1] * out[2][0]) / det,
                         (out[0][1] * out[2][0] - out[0][0] * out[2][1]) / det,
                         (out[0][0] * out[1][1] - out[0][1] * out[1][0]) / det}};
    // Matrix product inv × in, computed in double and stored as float.
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += inv[r][k] * in[k][c];
        shaper->matrix[r][c] = static_cast<float>(sum);
      }
    }
    // Only the red curve is read; the inverse of that one curve encodes all three output channels.
    auto* srgbCurve = static_cast<cmsToneCurve*>(cmsReadTag(srgb, cmsSigRedTRCTag));
    cmsToneCurve* reversed = srgbCurve ? cmsReverseToneCurve(srgbCurve) : nullptr;
    if (!reversed) return nullptr;
    // Entry i holds the 8-bit encoding of linear i/16384. For example, linear 0.5 is index 8192;
    // sRGB encodes it as about 0.735, which is stored as 188. The clamp keeps curve overshoot
    // inside 0..255.
    shaper->encode.resize(kEncodeSteps + 1);
    for (int i = 0; i <= kEncodeSteps; ++i) {
      float v = cmsEvalToneCurveFloat(reversed, static_cast<float>(i) / kEncodeSteps);
      shaper->encode[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    }
    cmsFreeToneCurve(reversed);
    return shaper;
  }

  // Each output channel reads all three decoded inputs. Values outside 0..1 (colours outside
  // sRGB's gamut) are clipped, then rounded to the nearest table index. For example, v = 0.25
  // gives index 4096.
  void convert(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) const {
    const float lr = linear[0][r], lg = linear[1][g], lb = linear[2][b];
    auto out = [&](int row) {
      float v = matrix[row][0] * lr + matrix[row][1] * lg + matrix[row][2] * lb;
      v = v < 0 ? 0 : v > 1 ? 1 : v;
      return encode[static_cast<std::size_t>(v * kEncodeSteps + 0.5f)];
    };
    std::uint8_t nr = out(0), ng = out(1), nb = out(2);
    r = nr, g = ng, b = nb;
  }
};

// A file marked sRGB with no profile needs nothing. An ICC profile takes precedence over gamma and
// cHRM. It is used only if it opens and models the rows' colour space (CMYK for CMYK rows, RGB
// otherwise); RGB profiles describing sRGB are skipped. Gamma and cHRM are used only for RGB rows.
// With no usable source the result is nullptr.
std::unique_ptr<ColorConverter> ColorConverter::forImage(const EmbeddedColor& color,
                                                         ColorLayout layout) {
  if (color.srgb && color.iccProfile.empty()) return nullptr;
  ProfilePtr source;
  if (!color.iccProfile.empty()) {
    source.reset(cmsOpenProfileFromMem(color.iccProfile.data(),
                                       static_cast<cmsUInt32Number>(color.iccProfile.size())));
    if (!source) return nullptr;
    cmsColorSpaceSignature space = cmsGetColorSpace(source.get());
    if (space != (isCMYK(layout) ? cmsSigCmykData : cmsSigRgbData)) return nullptr;
    if (!isCMYK(layout) && describesSRGB(source.get())) return nullptr;
  } else if (!isCMYK(layout) && (color.gamma || color.chrm)) {
    source = profileFromGamma(color);
  }
  if (!source) return nullptr;
  ProfilePtr srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  auto converter = std::unique_ptr<ColorConverter>(new ColorConverter);
  converter->layout_ = layout;
  // CMYK rows always use the Little CMS transform; RGB rows use it only when the tables cannot be
  // built.
  if (!isCMYK(layout)) converter->matrix_ = MatrixShaper::make(source.get(), srgb.get());
  if (converter->matrix_) return converter;
  cmsUInt32Number in = lcmsFormat(layout);
  // CMYK input has no alpha, so its output is BGRA without the copy-alpha flag, and convertRow
  // sets alpha afterwards. RGB layouts keep their own format, and Little CMS carries alpha
  // through.
  cmsUInt32Number out = isCMYK(layout) ? TYPE_BGRA_8 : in;
  converter->transform_ =
      cmsCreateTransform(source.get(), in, srgb.get(), out, INTENT_RELATIVE_COLORIMETRIC,
                         isCMYK(layout) ? 0 : cmsFLAGS_COPY_ALPHA);
  if (!converter->transform_) return nullptr;
  return converter;
}

// Only transform_ needs manual release; matrix_ frees itself.
ColorConverter::~ColorConverter() {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void ColorConverter::convertRow(const std::uint8_t* in, std::uint8_t* out, int width) const {
  if (width <= 0) return;
  if (!matrix_) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), in, out,
                   static_cast<cmsUInt32Number>(width));
    // The output's alpha byte is not filled by the transform, so it is set to opaque here.
    if (isCMYK(layout_)) {
      for (int x = 0; x < width; ++x) out[4 * x + 3] = 0xFF;
    }
    return;
  }
  // Red sits at byte 0 for RGBA and at byte 2 for both BGRA layouts; green and alpha sit at bytes
  // 1 and 3 in every layout.
  const bool rgba = layout_ == ColorLayout::RGBA;
  const bool premultiplied = layout_ == ColorLayout::BGRAPremultiplied;
  for (int x = 0; x < width; ++x, in += 4, out += 4) {
    std::uint8_t r = in[rgba ? 0 : 2], g = in[1], b = in[rgba ? 2 : 0];
    const std::uint8_t a = in[3];
    // The tables expect straight colour, so premultiplied pixels are divided by alpha with
    // rounding first. For example, c = 64 and a = 128 gives (16320 + 64) / 128 = 128. Results are
    // capped at 255 for bytes larger than their alpha.
    if (premultiplied && a < 255) {
      if (a == 0) {
        // A fully transparent premultiplied pixel has no colour to convert and stays all zero.
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      auto straight = [a](std::uint8_t c) {
        unsigned v = (c * 255u + a / 2) / a;
        return static_cast<std::uint8_t>(v > 255 ? 255 : v);
      };
      r = straight(r), g = straight(g), b = straight(b);
      matrix_->convert(r, g, b);
      // Multiplies by a/255 with rounding without a division. For example, c = 128 and a = 128
      // gives t = 16512, and (16512 + 64) >> 8 = 64, which matches 128 × 128 / 255 ≈ 64.25.
      auto premultiply = [a](std::uint8_t c) {
        unsigned t = c * a + 128u;
        return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
      };
      r = premultiply(r), g = premultiply(g), b = premultiply(b);
    } else {
      matrix_->convert(r, g, b);
    }
    out[rgba ? 0 : 2] = r;
    out[1] = g;
    out[rgba ? 2 : 0] = b;
    out[3] = a;
  }
}

// Converts each row in place at `stride` bytes apart, so it is not for CMYK rows.
void ColorConverter::convertRows(std::uint8_t* pixels, int width, int height,
                                 std::size_t stride) const {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    convertRow(row, row, width);
  }
}

}  // namespace cg
