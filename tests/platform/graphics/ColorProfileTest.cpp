/*
 * Checks that decoding converts colour-tagged images to sRGB and leaves untagged or
 * sRGB-equivalent images byte for byte. Each test writes 192x16 images of six vertical colour
 * bands into the sandbox with the fixture writers. It then decodes them through ImageSource and
 * samples the centre of each band on row 8. Converted images are compared by ΔE against the
 * reference conversion of the stored colours. Untagged PNGs must match the stored bytes, and the
 * plain JPEG must match libjpeg's own decode pixel for pixel.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <fstream>

#include <jpeglib.h>
#include <webp/mux.h>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/ImageSource.h"
#include "testing/StreamedImage.h"
#include "tests/platform/graphics/CodecFixtures.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

using namespace graphics_test;
using Bytes = std::vector<std::uint8_t>;
namespace img = omvi::testing::image;

// Saturated and mid colours, one vertical band each, where wide gamuts differ most from sRGB.
const std::vector<img::RGB8> kBands = {{230, 30, 30},  {30, 200, 40},   {40, 50, 220},
                                       {200, 180, 60}, {128, 128, 128}, {90, 160, 200}};
constexpr int kBandWidth = 32;

// Row callback: the row index is ignored, so every row is the same. x / 32 picks the band, e.g. x
// = 70 gives band 2, and the modulo repeats the bands on wider rows.
void fillBands(int, std::uint8_t* rgb, int width) {
  for (int x = 0; x < width; ++x) {
    const img::RGB8& c = kBands[static_cast<std::size_t>(x / kBandWidth) % kBands.size()];
    rgb[3 * x] = c.r;
    rgb[3 * x + 1] = c.g;
    rgb[3 * x + 2] = c.b;
  }
}

// Samples a band's middle column on row 8, half way down the 16-row images and away from the band
// edges.
img::RGB8 rgbAt(const cg::Image& image, int band) {
  cg::Pixel p = image.pixelAt(band * kBandWidth + kBandWidth / 2, 8);
  return {p.r, p.g, p.b};
}

cg::ImageRef decodeFile(const std::filesystem::path& path) {
  auto source = cg::ImageSource::createWithFile(path);
  return source ? source->createImageAtIndex(0) : nullptr;
}

// Every band within `tolerance` ΔE of the colour-managed reference.
template <typename Reference>
void expectBands(const cg::Image& image, Reference reference, double tolerance) {
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    SCOPED_TRACE("band " + std::to_string(i));
    img::RGB8 got = rgbAt(image, static_cast<int>(i));
    img::RGB8 want = reference(kBands[i]);
    EXPECT_LT(img::deltaE(got, want), tolerance)
        << int(got.r) << "," << int(got.g) << "," << int(got.b) << " want " << int(want.r) << ","
        << int(want.g) << "," << int(want.b);
  }
}

// Six bands of 32 pixels give 192.
const int kWidth = kBandWidth * static_cast<int>(kBands.size());

TEST(ColorProfileTest, WideGamutJpegsComeOutInSRGB) {
  const auto dir = omvi::testing::sandbox();
  std::vector<std::pair<const char*, Bytes>> profiles = {{"adobe", img::adobeRGBProfile()},
                                                         {"p3", img::displayP3Profile()}};
  for (const auto& [name, profile] : profiles) {
    SCOPED_TRACE(name);
    // An empty profile would write an untagged file, and the comparison would test nothing.
    ASSERT_FALSE(profile.empty());
    auto path = dir / (std::string(name) + ".jpg");
    ASSERT_TRUE(img::writeJpeg(path, kWidth, 16, fillBands, 100, profile));
    auto image = decodeFile(path);
    ASSERT_NE(image, nullptr);
    expectBands(
        *image, [&profile = profile](img::RGB8 c) { return img::toSRGB(profile, c); }, 2.5);
    // The conversion is real: the bytes as stored would be far off.
    EXPECT_GT(img::deltaE(rgbAt(*image, 1), kBands[1]), 5);
  }
}

TEST(ColorProfileTest, TaggedPngAndWebpComeOutInSRGB) {
  const auto dir = omvi::testing::sandbox();
  // Gamma 1.0 marks the stored values as linear light, which must be converted to sRGB.
  ASSERT_TRUE(img::writePng(dir / "linear.png", kWidth, 16, fillBands, {.gamma = 1.0}));
  auto linear = decodeFile(dir / "linear.png");
  ASSERT_NE(linear, nullptr);
  expectBands(
      *linear, [](img::RGB8 c) { return img::gammaToSRGB(1.0, c); }, 1.5);

  const Bytes adobe = img::adobeRGBProfile();
  ASSERT_TRUE(img::writePng(dir / "adobe.png", kWidth, 16, fillBands, {.iccProfile = adobe}));
  auto tagged = decodeFile(dir / "adobe.png");
  ASSERT_NE(tagged, nullptr);
  expectBands(
      *tagged, [&](img::RGB8 c) { return img::toSRGB(adobe, c); }, 1.5);

  // The same pixels as lossless WebP with an ICCP chunk.
  ASSERT_TRUE(img::writePng(dir / "plain.png", kWidth, 16, fillBands));
  auto plain = decodeFile(dir / "plain.png");
  ASSERT_NE(plain, nullptr);
  Bytes webp = encodeWebpLossless(*plain);
  WebPData in{webp.data(), webp.size()};
  // Copy flag 1 makes the mux keep its own copies of the WebP bytes and the profile.
  WebPMux* mux = WebPMuxCreate(&in, 1);
  ASSERT_NE(mux, nullptr);
  WebPData icc{adobe.data(), adobe.size()};
  ASSERT_EQ(WebPMuxSetChunk(mux, "ICCP", &icc, 1), WEBP_MUX_OK);
  WebPData out{};
  ASSERT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
  Bytes taggedWebp(out.bytes, out.bytes + out.size);
  // The assembled bytes are copied out before the mux output and the mux itself are released.
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  auto source = cg::ImageSource::createWithData(taggedWebp);
  ASSERT_NE(source, nullptr);
  auto fromWebp = source->createImageAtIndex(0);
  ASSERT_NE(fromWebp, nullptr);
  expectBands(
      *fromWebp, [&](img::RGB8 c) { return img::toSRGB(adobe, c); }, 1.5);
}

// libjpeg's own decode of the file, for comparison byte by byte.
Bytes rawJpegRGB(const std::filesystem::path& path) {
  auto read = ns::FileManager::readData(path.string());
  Bytes data = read ? *read : Bytes{};
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data.data(), data.size());
  jpeg_read_header(&cinfo, TRUE);
  // Asks for RGB output and the exact integer DCT.
  cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  Bytes rgb(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // The row pointer comes from the current scanline, which jpeg_read_scanlines advances by one
    // per call.
    JSAMPROW row =
        rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * cinfo.output_width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return rgb;
}

TEST(ColorProfileTest, UntaggedAndSRGBImagesKeepTheirExactBytes) {
  const auto dir = omvi::testing::sandbox();
  const std::vector<std::pair<const char*, img::PngColor>> pngs = {
      {"untagged", {}},
      {"gamma 1/2.2", {.gamma = 1 / 2.2}},
      {"gamma and sRGB primaries",
       {.gamma = 0.45455,
        .chrm = std::vector<double>{0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06}}}};
  for (const auto& [name, color] : pngs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(img::writePng(dir / "p.png", kWidth, 16, fillBands, color));
    auto image = decodeFile(dir / "p.png");
    ASSERT_NE(image, nullptr);
    for (std::size_t i = 0; i < kBands.size(); ++i) {
      img::RGB8 got = rgbAt(*image, static_cast<int>(i));
      EXPECT_TRUE(got.r == kBands[i].r && got.g == kBands[i].g && got.b == kBands[i].b);
    }
  }
  // An untagged quality-90 JPEG: every pixel must equal libjpeg's decode of the same file.
  ASSERT_TRUE(img::writeJpeg(dir / "p.jpg", kWidth, 16, fillBands, 90));
  auto image = decodeFile(dir / "p.jpg");
  ASSERT_NE(image, nullptr);
  Bytes raw = rawJpegRGB(dir / "p.jpg");
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      cg::Pixel p = image->pixelAt(x, y);
      const std::uint8_t* r = raw.data() + (static_cast<std::size_t>(y) * kWidth + x) * 3;
      ASSERT_TRUE(p.r == r[0] && p.g == r[1] && p.b == r[2]) << x << "," << y;
    }
  }
}

}  // namespace
