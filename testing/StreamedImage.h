#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// Writes JPEG and PNG files row by row, so tests and benchmarks can make images far larger than
// any drawing surface (a 108-megapixel photo, a 36000-pixel panorama) without holding them, and
// tag them with colour information: an ICC profile, or PNG's gAMA and cHRM. Also makes the ICC
// profiles of common wide-gamut spaces with Little CMS's own functions.
namespace omvi::testing::image {

// Fills one row of straight RGB bytes (3 per pixel) for row `y`.
using RowFiller = std::function<void(int y, std::uint8_t* rgb, int width)>;

struct PngColor {
  std::optional<double> gamma{};              // gAMA, the encoding exponent
  std::optional<std::vector<double>> chrm{};  // cHRM: white x y, red x y, green x y, blue x y
  std::vector<std::uint8_t> iccProfile{};     // iCCP
};

bool writeJpeg(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
               int quality = 90, const std::vector<std::uint8_t>& iccProfile = {});
bool writePng(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
              const PngColor& color = {});

// Matrix-shaper profiles: Adobe RGB (1998) and Display P3.
std::vector<std::uint8_t> adobeRGBProfile();
std::vector<std::uint8_t> displayP3Profile();

// A colour of `profile` (or of sRGB, with an empty profile) converted to sRGB by Little CMS, as
// the colour-managed reference.
struct RGB8 {
  std::uint8_t r, g, b;
};
RGB8 toSRGB(const std::vector<std::uint8_t>& profile, RGB8 colour);
// The same from a PNG's gamma with sRGB's primaries.
RGB8 gammaToSRGB(double fileGamma, RGB8 colour);
// CIE76 colour difference of two sRGB colours.
double deltaE(RGB8 a, RGB8 b);

}  // namespace omvi::testing::image
