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

struct RGB8 {
  std::uint8_t r, g, b;
};

struct PngColor {
  std::optional<double> gamma{};              // gAMA, the encoding exponent
  std::optional<std::vector<double>> chrm{};  // cHRM: white x y, red x y, green x y, blue x y
  std::vector<std::uint8_t> iccProfile{};     // iCCP
};

bool writeJpeg(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
               int quality = 90, const std::vector<std::uint8_t>& iccProfile = {});
// `compressionLevel` 0 stores the rows as they are: a file as large as its pixels, made fast.
bool writePng(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
              const PngColor& color = {}, int compressionLevel = 1);

// A progressive YCbCr JPEG of one flat colour, written straight as entropy-coded scans (a DC scan
// and one AC scan per component, every block a run of end-of-blocks), so even a 24000-pixel square
// is a few megabytes and costs no memory to make. Each channel sits a quarter of its DC offset
// from 128. Chroma is halved in both directions when `subsampled`, else full (4:4:4).
struct FlatYCbCr {
  int y = 0, cb = 0, cr = 0;  // DC offsets from mid-grey, -1023..1023
};
bool writeFlatProgressiveJpeg(const std::filesystem::path& path, int width, int height,
                              FlatYCbCr colour = {}, bool subsampled = true);
// The RGB colour such a file decodes to (JFIF conversion), for checks.
RGB8 flatProgressiveColour(FlatYCbCr colour);

// A GIF of two white frames of 100 x 100 pixels in the top-left corner of a square logical screen
// `side` pixels wide (at most 65535): a few hundred bytes whose whole canvas is side x side.
bool writeGifOnALargeScreen(const std::filesystem::path& path, int side);

// Matrix-shaper profiles: Adobe RGB (1998) and Display P3.
std::vector<std::uint8_t> adobeRGBProfile();
std::vector<std::uint8_t> displayP3Profile();

// A colour of `profile` (or of sRGB, with an empty profile) converted to sRGB by Little CMS, as
// the colour-managed reference.
RGB8 toSRGB(const std::vector<std::uint8_t>& profile, RGB8 colour);
// The same from a PNG's gamma with sRGB's primaries.
RGB8 gammaToSRGB(double fileGamma, RGB8 colour);
// CIE76 colour difference of two sRGB colours.
double deltaE(RGB8 a, RGB8 b);

}  // namespace omvi::testing::image
