#include "platform/graphics/ColorManagement.h"

#include <cmath>
#include <cstring>
#include <string>

#include <lcms2.h>

namespace cg {
namespace {

struct ProfileCloser {
  void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;

constexpr EmbeddedColor::Chromaticities kSRGBChromaticities{0.3127, 0.3290, 0.64, 0.33,
                                                            0.30,   0.60,   0.15, 0.06};

bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

bool isSRGBChromaticities(const EmbeddedColor::Chromaticities& c) {
  const auto& s = kSRGBChromaticities;
  constexpr double t = 0.002;
  return near(c.whiteX, s.whiteX, t) && near(c.whiteY, s.whiteY, t) && near(c.redX, s.redX, t) &&
         near(c.redY, s.redY, t) && near(c.greenX, s.greenX, t) && near(c.greenY, s.greenY, t) &&
         near(c.blueX, s.blueX, t) && near(c.blueY, s.blueY, t);
}

// Profiles that only restate sRGB are left alone, so such files keep their exact bytes.
bool describesSRGB(cmsHPROFILE profile) {
  char text[256] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return std::strstr(text, "sRGB") != nullptr;
}

ProfilePtr profileFromGamma(const EmbeddedColor& color) {
  double gamma = color.gamma.value_or(1 / 2.2);
  const EmbeddedColor::Chromaticities c = color.chrm.value_or(kSRGBChromaticities);
  // Files written with the usual 1/2.2 and sRGB's primaries mean sRGB.
  if (near(gamma, 1 / 2.2, 0.002) && isSRGBChromaticities(c)) return nullptr;
  if (!(gamma > 0.01 && gamma < 10)) return nullptr;
  cmsCIExyY white{c.whiteX, c.whiteY, 1};
  cmsCIExyYTRIPLE primaries{{c.redX, c.redY, 1}, {c.greenX, c.greenY, 1}, {c.blueX, c.blueY, 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1 / gamma);
  if (!curve) return nullptr;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  ProfilePtr profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return profile;
}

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

}  // namespace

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
  cmsUInt32Number in = lcmsFormat(layout);
  cmsUInt32Number out = isCMYK(layout) ? TYPE_BGRA_8 : in;
  cmsHTRANSFORM transform =
      cmsCreateTransform(source.get(), in, srgb.get(), out, INTENT_RELATIVE_COLORIMETRIC,
                         isCMYK(layout) ? 0 : cmsFLAGS_COPY_ALPHA);
  if (!transform) return nullptr;
  auto converter = std::unique_ptr<ColorConverter>(new ColorConverter(transform));
  converter->fromCMYK_ = isCMYK(layout);
  return converter;
}

ColorConverter::~ColorConverter() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void ColorConverter::convertRow(const std::uint8_t* in, std::uint8_t* out, int width) const {
  if (width <= 0) return;
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), in, out,
                 static_cast<cmsUInt32Number>(width));
  if (fromCMYK_) {
    for (int x = 0; x < width; ++x) out[4 * x + 3] = 0xFF;
  }
}

void ColorConverter::convertRows(std::uint8_t* pixels, int width, int height,
                                 std::size_t stride) const {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
    convertRow(row, row, width);
  }
}

}  // namespace cg
