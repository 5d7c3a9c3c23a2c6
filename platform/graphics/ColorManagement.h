#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace cg {

// The colour information an encoded image carries. Nothing set means sRGB.
struct EmbeddedColor {
  struct Chromaticities {
    double whiteX, whiteY, redX, redY, greenX, greenY, blueX, blueY;
  };

  std::vector<std::uint8_t> iccProfile;
  bool srgb = false;                   // the file says it is sRGB (PNG's sRGB chunk)
  std::optional<double> gamma;         // PNG gAMA: the encoding exponent, 1/2.2 for most files
  std::optional<Chromaticities> chrm;  // PNG cHRM

  bool empty() const { return iccProfile.empty() && !srgb && !gamma && !chrm; }
};

// Byte layouts of the rows a decoder hands over. Output keeps the same layout (alpha copied),
// except CMYK, which becomes opaque BGRA.
enum class ColorLayout {
  BGRA,               // straight alpha, or opaque
  BGRAPremultiplied,  // cairo's layout on a little-endian machine
  RGBA,               // straight alpha
  CMYK,
  CMYKInverted,  // Adobe's inverted CMYK JPEGs
};

// Converts pixels of an image's own colour space to sRGB (Little CMS), so that every decoder
// hands out sRGB and wide-gamut or gamma-tagged images keep their look. Created only when there
// is something to convert: `forImage` gives nullptr for sRGB and untagged images (their bytes stay
// as they are) and for information that cannot be used (a broken profile, one for another colour
// model than the rows'). One thread at a time.
class ColorConverter {
 public:
  static std::unique_ptr<ColorConverter> forImage(const EmbeddedColor& color, ColorLayout layout);
  ~ColorConverter();
  ColorConverter(const ColorConverter&) = delete;
  ColorConverter& operator=(const ColorConverter&) = delete;

  // `in` and `out` may be the same row, except from CMYK.
  void convertRow(const std::uint8_t* in, std::uint8_t* out, int width) const;
  void convertRows(std::uint8_t* pixels, int width, int height, std::size_t stride) const;

 private:
  struct MatrixShaper;
  ColorConverter() = default;
  void* transform_ = nullptr;             // Little CMS's, for any profile
  std::unique_ptr<MatrixShaper> matrix_;  // tables for the common matrix/curve profiles
  ColorLayout layout_ = ColorLayout::BGRA;
};

}  // namespace cg
