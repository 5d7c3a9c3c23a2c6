#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "platform/avfoundation/BiPlanar.h"
#include "platform/avfoundation/PixelBuffer.h"
#include "platform/coreimage/ChannelLineKernel.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/Filter.h"
#include "platform/coreimage/Image.h"

namespace {

struct Rgb {
  int r, g, b;
};

cg::ImageRef renderFrameRect(const ci::ImageRef& image, const cg::Rect& rect) {
  return ci::Context::contextWithOptions()->createCGImage(image, rect);
}

void expectNear(const cg::Pixel& p, const Rgb& c, int tolerance, const char* where) {
  EXPECT_LE(std::abs(p.r - c.r), tolerance) << where << " red " << int(p.r) << " vs " << c.r;
  EXPECT_LE(std::abs(p.g - c.g), tolerance) << where << " green " << int(p.g) << " vs " << c.g;
  EXPECT_LE(std::abs(p.b - c.b), tolerance) << where << " blue " << int(p.b) << " vs " << c.b;
  EXPECT_EQ(p.a, 255) << where;
}

// Full-range BT.601, as a camera writes it.
void ycbcr(const Rgb& c, std::uint8_t& y, std::uint8_t& cb, std::uint8_t& cr) {
  auto clamp = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  y = clamp(luma);
  cb = clamp(128 + (c.b - luma) / 1.772);
  cr = clamp(128 + (c.r - luma) / 1.402);
}

ci::ImageRef colorInvert(const ci::ImageRef& image) {
  auto filter = ci::Filter::filterWithName("CIColorInvert");
  filter->setValue(image, ci::kCIInputImageKey);
  return filter->outputImage();
}

// Quadrants top-left, top-right, bottom-left, bottom-right of `size` × `size`.
av::PixelBufferRef quadrants420(int size, const std::array<Rgb, 4>& colours) {
  auto buffer = av::PixelBuffer::create(size, size, av::PixelFormat::YCbCr420BiPlanarFullRange);
  std::uint8_t* luma = buffer->baseAddressOfPlane(0);
  std::uint8_t* chroma = buffer->baseAddressOfPlane(1);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const Rgb& c = colours[(y >= size / 2) * 2 + (x >= size / 2)];
      std::uint8_t yy, cb, cr;
      ycbcr(c, yy, cb, cr);
      luma[y * buffer->bytesPerRowOfPlane(0) + x] = yy;
      std::uint8_t* pair = chroma + (y / 2) * buffer->bytesPerRowOfPlane(1) + (x / 2) * 2;
      pair[0] = cb;
      pair[1] = cr;
    }
  }
  return buffer;
}

TEST(VideoFrameImageTest, FullRange420FramesShowTheirColours) {
  const std::array<std::array<Rgb, 4>, 2> cases = {{
      {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}},
      {{{0, 0, 0}, {200, 100, 50}, {128, 128, 128}, {30, 180, 220}}},
  }};
  for (const auto& colours : cases) {
    auto image = ci::Image::imageWithCVPixelBuffer(quadrants420(16, colours));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extent(), cg::Rect::make(0, 0, 16, 16));
    auto pixels = renderFrameRect(image, image->extent());
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width(), 16);
    // The buffer's first row is the picture's top, as in a bitmap.
    expectNear(pixels->pixelAt(1, 1), colours[0], 3, "top-left");
    expectNear(pixels->pixelAt(14, 1), colours[1], 3, "top-right");
    expectNear(pixels->pixelAt(1, 14), colours[2], 3, "bottom-left");
    expectNear(pixels->pixelAt(14, 14), colours[3], 3, "bottom-right");
    // Y-up space: the lower half of the extent is the bottom of the picture.
    auto lower = renderFrameRect(image, cg::Rect::make(0, 0, 16, 8));
    ASSERT_TRUE(lower);
    expectNear(lower->pixelAt(1, 1), colours[2], 3, "lower half");
  }
}

TEST(VideoFrameImageTest, BgraFramesArePremultipliedPixelsAsStored) {
  auto buffer = av::PixelBuffer::create(3, 2, av::PixelFormat::BGRA32);
  ASSERT_TRUE(buffer);
  ASSERT_GE(buffer->bytesPerRowOfPlane(0), 12u);
  auto put = [&](int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    std::uint8_t* p = buffer->baseAddressOfPlane(0) + y * buffer->bytesPerRowOfPlane(0) + x * 4;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  };
  put(0, 0, 0, 0, 255, 255);
  put(1, 0, 10, 200, 30, 255);
  put(2, 0, 64, 32, 16, 128);     // half-transparent, premultiplied
  put(0, 1, 200, 200, 200, 100);  // colour above alpha: not a valid premultiplied pixel
  put(1, 1, 0, 0, 0, 0);
  put(2, 1, 255, 0, 0, 255);
  // A frame read in place that is not opaque throughout is made valid all the same.
  for (auto reading :
       {ci::Image::FrameReading::CopyOnFirstRender, ci::Image::FrameReading::InPlace}) {
    auto image = ci::Image::imageWithCVPixelBuffer(buffer, reading);
    auto pixels = renderFrameRect(image, image->extent());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixelAt(0, 0), (cg::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixels->pixelAt(1, 0), (cg::Pixel{30, 200, 10, 255}));
    EXPECT_EQ(pixels->pixelAt(2, 0), (cg::Pixel{16, 32, 64, 128}));
    EXPECT_EQ(pixels->pixelAt(0, 1), (cg::Pixel{100, 100, 100, 100}));
    EXPECT_EQ(pixels->pixelAt(1, 1), (cg::Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixels->pixelAt(2, 1), (cg::Pixel{0, 0, 255, 255}));
  }
}

TEST(VideoFrameImageTest, ContextRendersIntoAFrameReplacingWhatWasThere) {
  auto frame = av::PixelBuffer::create(8, 4, av::PixelFormat::BGRA32);
  auto fillWith = [](av::PixelBuffer& buffer, std::uint8_t value) {
    std::fill_n(buffer.baseAddressOfPlane(0), buffer.bytesPerRowOfPlane(0) * buffer.height(),
                value);
  };
  auto pixelOf = [](const av::PixelBuffer& buffer, int x, int y) {
    const std::uint8_t* p = buffer.baseAddressOfPlane(0) + y * buffer.bytesPerRowOfPlane(0) + 4 * x;
    return cg::Pixel{p[2], p[1], p[0], p[3]};
  };
  auto context = ci::Context::contextWithOptions();
  const cg::Rect bounds{0, 0, 8, 4};
  // Opaque green over the middle columns: the rest of the frame becomes transparent.
  auto green = ci::Image::imageWithColor(0xFF00FF00u, cg::Rect{2, 0, 4, 4});
  fillWith(*frame, 0x55);
  ASSERT_TRUE(context->render(green, *frame, bounds));
  EXPECT_EQ(pixelOf(*frame, 3, 1), (cg::Pixel{0, 255, 0, 255}));
  EXPECT_EQ(pixelOf(*frame, 0, 1), (cg::Pixel{0, 0, 0, 0}));
  EXPECT_EQ(pixelOf(*frame, 7, 3), (cg::Pixel{0, 0, 0, 0}));

  // An opaque frame read in place, as it is and moved by a pixel.
  auto source = av::PixelBuffer::create(8, 4, av::PixelFormat::BGRA32);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      std::uint8_t* p = source->baseAddressOfPlane(0) + y * source->bytesPerRowOfPlane(0) + 4 * x;
      p[0] = static_cast<std::uint8_t>(30 * x), p[1] = static_cast<std::uint8_t>(60 * y), p[2] = 7;
      p[3] = 255;
    }
  }
  auto image = ci::Image::imageWithCVPixelBuffer(source, ci::Image::FrameReading::InPlace);
  fillWith(*frame, 0x55);
  ASSERT_TRUE(context->render(image, *frame, bounds));
  EXPECT_EQ(pixelOf(*frame, 5, 2), pixelOf(*source, 5, 2));
  auto moved = image->imageByApplyingTransform(cg::AffineTransform::makeTranslation(1, 0));
  fillWith(*frame, 0x55);
  ASSERT_TRUE(context->render(moved, *frame, bounds));
  EXPECT_EQ(pixelOf(*frame, 5, 2), pixelOf(*source, 4, 2));
  EXPECT_EQ(pixelOf(*frame, 0, 2), (cg::Pixel{0, 0, 0, 0}));

  // Only frames of the bounds' size.
  auto other = av::PixelBuffer::create(6, 4, av::PixelFormat::BGRA32);
  auto yuv = av::PixelBuffer::create(6, 4, av::PixelFormat::YCbCr420BiPlanarVideoRange);
  EXPECT_FALSE(context->render(green, *other, bounds));
  EXPECT_FALSE(context->render(green, *yuv, bounds));
  EXPECT_FALSE(context->render(nullptr, *frame, bounds));
}

// What drawing into a 4:2:0 frame must give: the same image drawn over the RGB source in BGRA,
// then converted. Pictures over a 4:2:0 frame are blended on luma and chroma directly.
TEST(VideoFrameImageTest, RenderingInto420FramesMatchesDrawingInBgraThenConverting) {
  constexpr int kWidth = 16, kHeight = 8;
  auto source = av::PixelBuffer::create(kWidth, kHeight, av::PixelFormat::BGRA32);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = source->baseAddressOfPlane(0) + y * source->bytesPerRowOfPlane(0) + 4 * x;
      // Luma varies, chroma does not: the 4:2:0 source turns back into the same RGB within a
      // step whatever way its chroma is upsampled.
      const int v = 50 + 5 * x + 8 * y;
      p[0] = static_cast<std::uint8_t>(v - 20), p[1] = static_cast<std::uint8_t>(v);
      p[2] = static_cast<std::uint8_t>(v + 40), p[3] = 255;
    }
  }
  // A picture with transparent, half and fully covering parts, premultiplied.
  auto picture = [](int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int a = (x + y) % 3 == 0 ? 0 : (x + y) % 3 == 1 ? 128 : 255;
        std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = static_cast<std::uint8_t>(a * 200 / 255),
        p[1] = static_cast<std::uint8_t>(a * 30 / 255);
        p[2] = static_cast<std::uint8_t>(a * (x * 16) / 255), p[3] = static_cast<std::uint8_t>(a);
      }
    }
    return ci::Image::imageWithCGImage(
        cg::Image::createWithPixels(width, height, pixels.data(), width * 4));
  };
  auto invert = [](const ci::ImageRef& image) {
    return ci::Image::imageWithRowKernel(
        image, [](const std::uint32_t* in, std::uint32_t* out, int n) {
          for (int i = 0; i < n; ++i) out[i] = (in[i] & 0xFF000000u) | (~in[i] & 0x00FFFFFFu);
        });
  };
  struct Case {
    const char* name;
    std::function<ci::ImageRef(const ci::ImageRef& frame)> draw;
  };
  const Case cases[] = {
      {"the frame", [](const ci::ImageRef& f) { return f; }},
      {"a picture over the whole frame",
       [&](const ci::ImageRef& f) {
         return picture(kWidth, kHeight)->imageByCompositingOverImage(f);
       }},
      {"a picture over a corner",
       [&](const ci::ImageRef& f) { return picture(6, 4)->imageByCompositingOverImage(f); }},
      {"an odd picture",
       [&](const ci::ImageRef& f) { return picture(5, 3)->imageByCompositingOverImage(f); }},
      {"a filtered frame",
       [&](const ci::ImageRef& f) {
         return invert(picture(6, 4)->imageByCompositingOverImage(f));
       }},
      // What a filtered export draws: row by row through the filter, the picture laid over.
      {"the frame through a filter", [&](const ci::ImageRef& f) { return invert(f); }},
      {"the frame through two filters", [&](const ci::ImageRef& f) { return invert(invert(f)); }},
      {"a picture over a filtered frame",
       [&](const ci::ImageRef& f) {
         return picture(kWidth, kHeight)->imageByCompositingOverImage(invert(f));
       }},
      {"a picture over a corner of a filtered frame",
       [&](const ci::ImageRef& f) {
         return picture(6, 4)->imageByCompositingOverImage(invert(f));
       }},
      {"an odd picture over a filtered frame",
       [&](const ci::ImageRef& f) {
         return picture(5, 3)->imageByCompositingOverImage(invert(f));
       }},
      // The colour filter as the editors use it, done on the planes.
      {"the frame through the invert filter",
       [&](const ci::ImageRef& f) { return colorInvert(f); }},
      {"the frame through the invert filter twice",
       [&](const ci::ImageRef& f) { return colorInvert(colorInvert(f)); }},
      {"a picture over the frame through the invert filter",
       [&](const ci::ImageRef& f) {
         return picture(kWidth, kHeight)->imageByCompositingOverImage(colorInvert(f));
       }},
      {"the invert filter after another kernel",
       [&](const ci::ImageRef& f) { return colorInvert(invert(f)); }},
  };
  auto context = ci::Context::contextWithOptions();
  const cg::Rect bounds{0, 0, kWidth, kHeight};
  for (auto format :
       {av::PixelFormat::YCbCr420BiPlanarVideoRange, av::PixelFormat::YCbCr420BiPlanarFullRange}) {
    auto yuvSource = av::PixelBuffer::create(kWidth, kHeight, format);
    ASSERT_TRUE(av::convertToBiPlanar(*source, *yuvSource));
    for (const Case& c : cases) {
      auto drawn = av::PixelBuffer::create(kWidth, kHeight, av::PixelFormat::BGRA32);
      auto expected = av::PixelBuffer::create(kWidth, kHeight, format);
      ASSERT_TRUE(
          context->render(c.draw(ci::Image::imageWithCVPixelBuffer(source)), *drawn, bounds));
      ASSERT_TRUE(av::convertToBiPlanar(*drawn, *expected));
      auto out = av::PixelBuffer::create(kWidth, kHeight, format);
      ASSERT_TRUE(
          context->render(c.draw(ci::Image::imageWithCVPixelBuffer(yuvSource)), *out, bounds))
          << c.name;
      for (int p = 0; p < 2; ++p) {
        for (int y = 0; y < out->heightOfPlane(p); ++y) {
          for (int x = 0; x < kWidth; ++x) {
            const int got = out->baseAddressOfPlane(p)[y * out->bytesPerRowOfPlane(p) + x];
            const int want =
                expected->baseAddressOfPlane(p)[y * expected->bytesPerRowOfPlane(p) + x];
            EXPECT_LE(std::abs(got - want), 3)
                << c.name << " plane " << p << " at " << x << ", " << y;
          }
        }
      }
    }
  }
}

// A filter over a 4:2:0 frame whose colour changes from quadrant to quadrant keeps each
// quadrant's colour, filtered, as drawing in BGRA and converting does (away from the edges, where
// the ways of upsampling chroma differ).
TEST(VideoFrameImageTest, FilteredColoursOf420FramesMatchDrawingInBgra) {
  const std::array<Rgb, 4> colours = {{{255, 0, 0}, {30, 180, 220}, {200, 100, 50}, {0, 0, 255}}};
  auto invert = [](const ci::ImageRef& image) {
    return ci::Image::imageWithRowKernel(
        image, [](const std::uint32_t* in, std::uint32_t* out, int n) {
          for (int i = 0; i < n; ++i) out[i] = (in[i] & 0xFF000000u) | (~in[i] & 0x00FFFFFFu);
        });
  };
  auto context = ci::Context::contextWithOptions();
  const cg::Rect bounds{0, 0, 16, 16};
  auto source = quadrants420(16, colours);
  auto drawn = av::PixelBuffer::create(16, 16, av::PixelFormat::BGRA32);
  ASSERT_TRUE(context->render(invert(ci::Image::imageWithCVPixelBuffer(source)), *drawn, bounds));
  auto expected = av::PixelBuffer::create(16, 16, av::PixelFormat::YCbCr420BiPlanarFullRange);
  ASSERT_TRUE(av::convertToBiPlanar(*drawn, *expected));
  auto out = av::PixelBuffer::create(16, 16, av::PixelFormat::YCbCr420BiPlanarFullRange);
  ASSERT_TRUE(context->render(invert(ci::Image::imageWithCVPixelBuffer(source)), *out, bounds));
  for (int p = 0; p < 2; ++p) {
    // Samples whose neighbours all lie in their own quadrant.
    for (int y = 0; y < out->heightOfPlane(p); ++y) {
      for (int x = 0; x < 16; ++x) {
        const int column = p == 0 ? x : x / 2;
        const bool interior = p == 0
                                  ? x % 8 >= 2 && x % 8 <= 5 && y % 8 >= 2 && y % 8 <= 5
                                  : column % 4 >= 1 && column % 4 <= 2 && y % 4 >= 1 && y % 4 <= 2;
        if (!interior) continue;
        const int got = out->baseAddressOfPlane(p)[y * out->bytesPerRowOfPlane(p) + x];
        const int want = expected->baseAddressOfPlane(p)[y * expected->bytesPerRowOfPlane(p) + x];
        EXPECT_LE(std::abs(got - want), 3) << "plane " << p << " at " << x << ", " << y;
      }
    }
  }
}

// Colour tables that are straight lines are known as such; curves are not.
TEST(VideoFrameImageTest, OnlyStraightColourTablesAreLines) {
  std::array<std::uint8_t, 256> invert{}, identity{}, half{}, curve{}, clipped{};
  for (int i = 0; i < 256; ++i) {
    invert[i] = static_cast<std::uint8_t>(255 - i);
    identity[i] = static_cast<std::uint8_t>(i);
    half[i] = static_cast<std::uint8_t>(std::lround(64 + i / 2.0));
    curve[i] = static_cast<std::uint8_t>(std::lround(255 * std::pow(i / 255.0, 1 / 2.2)));
    clipped[i] = static_cast<std::uint8_t>(std::min(255, 2 * i));
  }
  auto line = ci::ChannelLineKernel::fromTable(invert);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->gain, -1);
  EXPECT_EQ(line->offset, 255);
  EXPECT_TRUE(ci::ChannelLineKernel::fromTable(identity));
  ASSERT_TRUE(ci::ChannelLineKernel::fromTable(half));
  EXPECT_NEAR(ci::ChannelLineKernel::fromTable(half)->gain, 0.5, 0.01);
  EXPECT_FALSE(ci::ChannelLineKernel::fromTable(curve));
  EXPECT_FALSE(ci::ChannelLineKernel::fromTable(clipped)) << "bends where it clips";
}

// The invert filter over a 4:2:0 frame maps every sample on its own, as inverting the planes
// does: luma mirrored inside its range, chroma around the middle, no sample blurred into its
// neighbours, whatever the content (seeded noise, edges everywhere).
TEST(VideoFrameImageTest, TheInvertFilterOn420FramesMapsEachSampleOnItsOwn) {
  constexpr int kWidth = 64, kHeight = 32;
  std::mt19937 random(54);
  for (auto format :
       {av::PixelFormat::YCbCr420BiPlanarVideoRange, av::PixelFormat::YCbCr420BiPlanarFullRange}) {
    const bool video = format == av::PixelFormat::YCbCr420BiPlanarVideoRange;
    SCOPED_TRACE(video ? "video range" : "full range");
    auto source = av::PixelBuffer::create(kWidth, kHeight, format);
    for (int p = 0; p < 2; ++p) {
      // Samples inside the format's range.
      std::uniform_int_distribution<int> sample(video ? 16 : 0, video ? (p == 0 ? 235 : 240) : 255);
      for (int y = 0; y < source->heightOfPlane(p); ++y) {
        for (int x = 0; x < kWidth; ++x) {
          source->baseAddressOfPlane(p)[y * source->bytesPerRowOfPlane(p) + x] =
              static_cast<std::uint8_t>(sample(random));
        }
      }
    }
    auto out = av::PixelBuffer::create(kWidth, kHeight, format);
    auto context = ci::Context::contextWithOptions();
    ASSERT_TRUE(context->render(colorInvert(ci::Image::imageWithCVPixelBuffer(source)), *out,
                                cg::Rect{0, 0, kWidth, kHeight}));
    for (int p = 0; p < 2; ++p) {
      for (int y = 0; y < out->heightOfPlane(p); ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int in = source->baseAddressOfPlane(p)[y * source->bytesPerRowOfPlane(p) + x];
          const int got = out->baseAddressOfPlane(p)[y * out->bytesPerRowOfPlane(p) + x];
          const int want = p == 0 ? (video ? 251 - in : 255 - in) : std::min(256 - in, 255);
          ASSERT_EQ(got, want) << "plane " << p << " at " << x << ", " << y;
        }
      }
    }
  }
}

// A plane line maps every sample as its 16.16 sum says, (gain * v + offset) >> 16 kept to
// 0-255, whatever the gain and offset (whole, fractional, negative, steep) and wherever a run of
// samples starts or ends.
TEST(VideoFrameImageTest, PlaneLinesMapEverySampleAsTheirSumSays) {
  const std::int32_t gains[] = {-65536, 65536, 0,     -65535,    32768,
                                -30001, 12345, 65537, 3 * 65536, -70 * 65536};
  const std::int32_t offsets[] = {255 * 65536 + 32768, 32768,        0,
                                  16 * 65536 + 40000,  -20 * 65536,  65535,
                                  100 * 65536 + 65535, -8300 * 65536};
  // Every byte value, twice, from an odd address, with a tail shorter than a vector.
  std::vector<std::uint8_t> in(1 + 2 * 256 + 7);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const int count = static_cast<int>(in.size()) - 1;
  for (std::int32_t gain : gains) {
    for (std::int32_t offset : offsets) {
      const ci::ChannelLineKernel::PlaneLine line{gain, offset, 0};
      std::vector<std::uint8_t> out(in.size(), 0);
      line.map(offset, in.data() + 1, out.data() + 1, count);
      for (int i = 1; i <= count; ++i) {
        const int want = std::clamp((gain * in[i] + offset) >> 16, 0, 255);
        ASSERT_EQ(out[i], want) << "gain " << gain << " offset " << offset << " sample "
                                << int(in[i]);
      }
    }
  }
}

// Samples under a picture come out as (value + keep * sample + 128) / 256 kept to 255 for every
// sample, coverage and value, up to the ones that reach past 255 (full-range blue and red).
TEST(VideoFrameImageTest, PictureBlendsEverySampleAsItsSumSays) {
  std::mt19937 random(81);
  std::uniform_int_distribution<int> keepOf(0, 256), sampleOf(0, 255), valueOf(0, 65535);
  constexpr int kCount = 4096 + 5;
  std::vector<std::uint16_t> value(kCount), keep(kCount);
  std::vector<std::uint8_t> samples(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i) {
    keep[i] = static_cast<std::uint16_t>(keepOf(random));
    samples[i] = static_cast<std::uint8_t>(sampleOf(random));
    // Most within what a valid colour stores; some far beyond, where the result holds at 255.
    const int top = (256 - keep[i]) * 256 + 128;
    value[i] = static_cast<std::uint16_t>(i % 8 ? std::min(valueOf(random) % (top + 1), 65535)
                                                : valueOf(random));
  }
  // The extremes: nothing covered, fully covered at the top, and the sums that reach 65536.
  keep[0] = 256, value[0] = 0, samples[0] = 255;
  keep[1] = 0, value[1] = 65535, samples[1] = 0;
  keep[2] = 1, value[2] = 65535 - 255, samples[2] = 255;
  keep[3] = 128, value[3] = 32768, samples[3] = 255;
  av::blendSamples(value.data(), keep.data(), samples.data(), out.data(), kCount);
  for (int i = 0; i < kCount; ++i) {
    const int want = std::min((value[i] + keep[i] * samples[i] + 128) >> 8, 255);
    ASSERT_EQ(out[i], want) << "at " << i << ": value " << value[i] << " keep " << keep[i]
                            << " sample " << int(samples[i]);
  }
  // In place, as an overlay blends over the frame it lies on.
  std::vector<std::uint8_t> inPlace = samples;
  av::blendSamples(value.data(), keep.data(), inPlace.data(), inPlace.data(), kCount);
  EXPECT_EQ(inPlace, out);
}

TEST(VideoFrameImageTest, FrameIsReadWhenFirstRenderedAndKeptFromThen) {
  auto buffer = av::PixelBuffer::create(2, 2, av::PixelFormat::BGRA32);
  auto image = ci::Image::imageWithCVPixelBuffer(buffer);
  auto fill = [&](std::uint8_t red) {
    for (int y = 0; y < 2; ++y) {
      std::uint8_t* row = buffer->baseAddressOfPlane(0) + y * buffer->bytesPerRowOfPlane(0);
      for (int x = 0; x < 2; ++x) row[x * 4 + 2] = red, row[x * 4 + 3] = 255;
    }
  };
  fill(90);  // written after the image was made, before it was rendered
  auto first = renderFrameRect(image, image->extent());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixelAt(1, 1), (cg::Pixel{90, 0, 0, 255}));
  fill(200);
  auto moved = image->imageByApplyingTransform(cg::AffineTransform::makeTranslation(1, 0));
  auto second = renderFrameRect(moved, moved->extent());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pixelAt(0, 0), (cg::Pixel{90, 0, 0, 255}));
}

TEST(VideoFrameImageTest, BuffersThatCannotHoldAFrameAreRefused) {
  using F = av::PixelFormat;
  EXPECT_EQ(av::PixelBuffer::create(0, 4, F::BGRA32), nullptr);
  EXPECT_EQ(av::PixelBuffer::create(4, -2, F::BGRA32), nullptr);
  EXPECT_EQ(av::PixelBuffer::create(5, 4, F::YCbCr420BiPlanarFullRange), nullptr);
  EXPECT_EQ(av::PixelBuffer::create(4, 3, F::YCbCr420BiPlanarFullRange), nullptr);
  EXPECT_EQ(av::PixelBuffer::create(100000, 100000, F::BGRA32), nullptr);
  EXPECT_EQ(av::PixelBuffer::create(4, 4, static_cast<F>(0x79757679)), nullptr);
  auto nv12 = av::PixelBuffer::create(6, 4, F::YCbCr420BiPlanarFullRange);
  ASSERT_TRUE(nv12);
  EXPECT_EQ(nv12->planeCount(), 2);
  EXPECT_EQ(nv12->widthOfPlane(1), 3);
  EXPECT_EQ(nv12->heightOfPlane(1), 2);
  EXPECT_EQ(nv12->baseAddressOfPlane(2), nullptr);
  EXPECT_EQ(ci::Image::imageWithCVPixelBuffer(nullptr), nullptr);
  EXPECT_EQ(av::SampleBuffer::createForImageBuffer(nullptr, av::Time::make(1, 30)), nullptr);
}

}  // namespace
