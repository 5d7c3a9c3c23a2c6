/*
 * Tests the named image filters: lookup, keys, defaults and copies, exact results of the invert
 * and sRGB tone-curve filters, and how colour filters treat alpha. Most pixel checks go through
 * filtered(), which builds a filter by name, sets its defaults and input image, and renders the
 * whole output extent to a bitmap. A fixture also compares three curves with the vips command-line
 * tool, and skips itself where vips cannot be run.
 */
#include "platform/coreimage/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/coreimage/Context.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

// setDefaults runs first so every parameter has a value before rendering; without it a parameter
// stays unset, as inputIntensity does in NamesKeysAndDefaults.
cg::ImageRef filtered(const std::string& name, const cg::ImageRef& bitmap) {
  auto filter = ci::Filter::filterWithName(name);
  filter->setDefaults();
  filter->setValue(ci::Image::imageWithCGImage(bitmap), ci::kCIInputImageKey);
  auto out = filter->outputImage();
  return ci::Context::contextWithOptions()->createCGImage(out, out->extent());
}

// All 256 values in each channel, opaque, in a 256 x 3 ramp.
cg::ImageRef ramp() {
  // Row 0 has red rising, green falling and blue at half speed, so v = 200 gives red 200, green
  // 55, blue 100. Row 1 is green alone and row 2 blue alone.
  std::vector<std::uint32_t> px(256 * 3);
  for (std::uint32_t v = 0; v < 256; ++v) {
    px[v] = 0xFF000000u | (v << 16) | ((255 - v) << 8) | (v / 2);
    px[256 + v] = 0xFF000000u | (v << 8);
    px[512 + v] = 0xFF000000u | v;
  }
  return cg::Image::createWithPixels(256, 3, reinterpret_cast<const std::uint8_t*>(px.data()),
                                     256 * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

TEST(CIFilterTest, NamesKeysAndDefaults) {
  EXPECT_EQ(ci::Filter::filterWithName("CINoSuchFilter"), nullptr);
  // The registry holds exactly 15 filters. The loop checks that each reports its own name, has a
  // display name, lists the input image as its first key and gives no output yet.
  EXPECT_EQ(ci::Filter::filterNames().size(), 15u);
  for (const std::string& name : ci::Filter::filterNames()) {
    SCOPED_TRACE(name);
    auto filter = ci::Filter::filterWithName(name);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->attributes().at(ci::kCIAttributeFilterName), name);
    EXPECT_FALSE(filter->displayName().empty());
    EXPECT_EQ(filter->inputKeys().front(), ci::kCIInputImageKey);
    EXPECT_EQ(filter->outputImage(), nullptr);  // no input image yet
  }
  auto mono = ci::Filter::filterWithName("CIColorMonochrome");
  // Before setDefaults an unset key reads as std::monostate, not as a default number.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(mono->valueForKey("inputIntensity")));
  mono->setDefaults();
  EXPECT_EQ(std::get<double>(mono->valueForKey("inputIntensity")), 1.0);
  // The copy's parameters are independent: setting 0.5 on the copy leaves the original at 1.0.
  auto copy = mono->copy();
  copy->setValue(0.5, "inputIntensity");
  EXPECT_EQ(std::get<double>(mono->valueForKey("inputIntensity")), 1.0);
  EXPECT_EQ(std::get<double>(copy->valueForKey("inputIntensity")), 0.5);
}

TEST(CIFilterTest, InvertAndToneCurvesAreExactOnOpaquePixels) {
  auto input = ramp();
  auto inverted = filtered("CIColorInvert", input);
  auto toLinear = filtered("CISRGBToneCurveToLinear", input);
  auto toSRGB = filtered("CILinearToSRGBToneCurve", input);
  // These are the sRGB transfer curves, and the filters must match them exactly after rounding to
  // 8 bits. For v = 128, lin(128/255) is about 0.2159, so the expected green is round(55.04) = 55.
  auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  auto srgb = [](double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  };
  for (int v = 0; v < 256; ++v) {
    SCOPED_TRACE(v);
    // Row 1 is the pure green ramp, so checking green alone covers all 256 inputs for each filter.
    EXPECT_EQ(inverted->pixelAt(v, 1).g, 255 - v);
    EXPECT_EQ(toLinear->pixelAt(v, 1).g, std::lround(lin(v / 255.0) * 255));
    EXPECT_EQ(toSRGB->pixelAt(v, 1).g, std::lround(srgb(v / 255.0) * 255));
    EXPECT_EQ(toSRGB->pixelAt(v, 1).a, 255);
  }
}

TEST(CIFilterTest, ColourFiltersKeepAlphaAndValidPremultipliedPixels) {
  // Premultiplied (64, 32, 16) at alpha 128, which is the straight colour (128, 64, 32) named
  // below.
  auto clearAndHalf = graphics_test::solidImage(4, 4, 0x80402010u);
  for (const std::string& name : ci::Filter::filterNames()) {
    // The geometry filters move pixels rather than colour them.
    if (name == "CIAffineTransform" || name == "CIPixellate" || name == "CIGaussianBlur") continue;
    SCOPED_TRACE(name);
    auto out = filtered(name, clearAndHalf);
    cg::Pixel p = out->pixelAt(1, 1);
    // Each colour filter must keep alpha at 0x80 and leave every colour channel at or below alpha,
    // as a valid premultiplied pixel needs.
    EXPECT_EQ(p.a, 0x80);
    EXPECT_LE(std::max({p.r, p.g, p.b}), p.a);
    // A fully transparent input must come out fully clear, so no filter adds colour where there is
    // none.
    EXPECT_EQ(filtered(name, graphics_test::solidImage(2, 2, 0))->pixelAt(0, 0),
              graphics_test::kClear);
  }
  // Invert on a half-transparent pixel works on the straight colour: (128, 64, 32) -> (127, 191,
  // 223).
  cg::Pixel p = filtered("CIColorInvert", clearAndHalf)->pixelAt(0, 0);
  // The straight result (127, 191, 223), scaled by 128/255, is about (63.75, 95.9, 111.9). The
  // tolerance of 1 allows either rounding.
  EXPECT_TRUE(graphics_test::near(p, cg::Pixel{64, 96, 112, 128}, 1));
}

TEST(CIFilterTest, GreyLooksAreGreyAndDeterministic) {
  auto input = graphics_test::gradientImage(64, 64);
  // Each of these looks must give equal red, green and blue at the sample point, and a second run
  // through a fresh filter must give the same pixel.
  for (const char* name : {"CIPhotoEffectMono", "CIPhotoEffectNoir", "CIPhotoEffectTonal"}) {
    SCOPED_TRACE(name);
    auto out = filtered(name, input);
    cg::Pixel p = out->pixelAt(40, 20);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
    EXPECT_EQ(out->pixelAt(40, 20), filtered(name, input)->pixelAt(40, 20));
  }
  // The looks differ from each other and from the input.
  auto chrome = filtered("CIPhotoEffectChrome", input)->pixelAt(40, 20);
  auto fade = filtered("CIPhotoEffectFade", input)->pixelAt(40, 20);
  EXPECT_NE(chrome, fade);
  EXPECT_NE(chrome, input->pixelAt(40, 20));
}

TEST(CIFilterTest, AffineTransformFilterMovesTheImage) {
  auto filter = ci::Filter::filterWithName("CIAffineTransform");
  filter->setValue(ci::Image::imageWithCGImage(graphics_test::quadrantImage(8, 4)),
                   ci::kCIInputImageKey);
  filter->setValue(cg::AffineTransform::makeScale(2, 2), "inputTransform");
  // Scaling by 2 about the origin turns the 8 x 4 extent into 16 x 8. Only the extent is checked,
  // not the pixels.
  EXPECT_EQ(filter->outputImage()->extent(), cg::Rect::make(0, 0, 16, 8));
}

// The same curves as a widely used image tool computes them.
class VipsComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body whenever the vips command cannot be run.
    if (std::system("vips --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "vips is not installed";
  }
  static void writePng(const cg::ImageRef& image, const std::string& path) {
    // The image is encoded to PNG through the UIImage path, and the encoded bytes are written out
    // as they are.
    auto data = ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(image));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data->data()),
               static_cast<std::streamsize>(data->size()));
  }
  static cg::ImageRef readPng(const std::string& path) {
    auto source = cg::ImageSource::createWithFile(path);
    // Returns nullptr when the file cannot be opened as an image source. The test asserts on that.
    return source ? source->createImageAtIndex(0) : nullptr;
  }
};

TEST_F(VipsComparison, InvertAndToneCurvesMatchWithinOne) {
  // Runs in the sandbox, so the relative in.png, lin.png, srgb.png and out.png land there.
  std::filesystem::current_path(omvi::testing::sandbox());
  auto input = graphics_test::gradientImage(256, 64);
  writePng(input, "in.png");
  // Builds a 256 x 1 grey table from a curve. Entry v holds round(clamp(curve(v/255), 0, 1) * 255)
  // in all three channels, and vips maplut reads this table.
  auto lutOf = [](auto curve) {
    std::vector<std::uint32_t> px(256);
    for (int v = 0; v < 256; ++v) {
      auto c =
          static_cast<std::uint32_t>(std::lround(std::clamp(curve(v / 255.0), 0.0, 1.0) * 255));
      px[v] = 0xFF000000u | (c << 16) | (c << 8) | c;
    }
    return cg::Image::createWithPixels(256, 1, reinterpret_cast<const std::uint8_t*>(px.data()),
                                       1024, cg::ImageAlphaInfo::NoneSkipFirst);
  };
  writePng(
      lutOf([](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }),
      "lin.png");
  writePng(lutOf([](double v) {
             return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
           }),
           "srgb.png");
  struct Case {
    const char* filter;
    std::string command;
  } cases[] = {
      {"CIColorInvert", "vips invert in.png out.png"},
      {"CISRGBToneCurveToLinear", "vips maplut in.png out.png lin.png"},
      {"CILinearToSRGBToneCurve", "vips maplut in.png out.png srgb.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // Each command overwrites out.png, which is read back before the next case runs.
    ASSERT_EQ(std::system((c.command + " >/dev/null 2>&1").c_str()), 0);
    auto theirs = readPng("out.png");
    ASSERT_TRUE(theirs);
    auto ours = filtered(c.filter, input);
    // Tracks the largest channel difference over all 256 x 64 pixels; alpha is not compared.
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 256; ++x) {
        cg::Pixel mine = ours->pixelAt(x, y);
        cg::Pixel other = theirs->pixelAt(x, y);
        worst = std::max({worst, std::abs(mine.r - other.r), std::abs(mine.g - other.g),
                          std::abs(mine.b - other.b)});
      }
    }
    // A margin of one step allows for rounding differences between the two implementations.
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
