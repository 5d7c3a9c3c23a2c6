/*
 * Checks a pool that hands out pixel buffers and takes them back, and the conversion from BGRA
 * into two-plane 4:2:0 buffers. Buffers are told apart by the address of plane 0, so reuse means
 * the same address handed out again. The conversion is checked on row 0 of each plane against a
 * floating-point BT.601 reference in both ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "platform/avfoundation/BiPlanar.h"
#include "platform/avfoundation/MediaPipeline.h"
#include "platform/avfoundation/PixelBuffer.h"

namespace {

using av::PixelFormat;

TEST(PixelBufferPoolTest, FramesComeBackWhenLetGoAndFramesInUseAreNeverShared) {
  av::PixelBufferPool pool(64, 32, PixelFormat::BGRA32);
  std::vector<av::PixelBufferRef> held;
  // A set keeps one entry per address, so six entries mean no two live buffers share storage.
  std::set<const std::uint8_t*> bytes;
  for (int i = 0; i < 6; ++i) {
    held.push_back(pool.createPixelBuffer());
    ASSERT_TRUE(held.back());
    EXPECT_EQ(held.back()->width(), 64);
    EXPECT_EQ(held.back()->height(), 32);
    EXPECT_EQ(held.back()->pixelFormatType(), PixelFormat::BGRA32);
    bytes.insert(held.back()->baseAddressOfPlane(0));
  }
  EXPECT_EQ(bytes.size(), 6u);
  // With one buffer let go, the next request must hand back exactly that storage.
  const std::uint8_t* last = held.back()->baseAddressOfPlane(0);
  held.pop_back();
  auto again = pool.createPixelBuffer();
  EXPECT_EQ(again->baseAddressOfPlane(0), last);
  // A burst let go of at once comes back whole: none is made anew.
  std::set<const std::uint8_t*> reused;
  // The six addresses about to be released: the five still held plus again.
  for (int i = 0; i < 5; ++i) reused.insert(held[i]->baseAddressOfPlane(0));
  reused.insert(again->baseAddressOfPlane(0));
  held.clear();
  again.reset();
  for (int i = 0; i < 6; ++i) {
    held.push_back(pool.createPixelBuffer());
    EXPECT_TRUE(reused.count(held.back()->baseAddressOfPlane(0))) << i;
  }
  // Frames let go of after the pool has gone are simply freed (the sanitizer watches).
  held.clear();
  // The pool is a temporary that is gone at the end of this statement, so outliving is released
  // with no pool to return to.
  auto outliving =
      std::make_unique<av::PixelBufferPool>(8, 8, PixelFormat::YCbCr420BiPlanarVideoRange)
          ->createPixelBuffer();
  ASSERT_TRUE(outliving);
  EXPECT_EQ(outliving->planeCount(), 2);
  EXPECT_FALSE(av::PixelBufferPool(0, 8, PixelFormat::BGRA32).createPixelBuffer());
}

// BT.601 in floating point, the reference the fixed-point conversion must stay within a step of.
struct Expected {
  double y, cb, cr;
};
// For white, luma is 255 and both differences are 0: full range gives 255, 128, 128 and video
// range gives 16 + 219 = 235, 128, 128.
Expected bt601(double r, double g, double b, bool videoRange) {
  const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
  // Dividing by 2 x (1 - 0.114) and 2 x (1 - 0.299) scales both differences to about plus or minus
  // 127.5.
  const double cb = (b - luma) / 1.772, cr = (r - luma) / 1.402;
  if (!videoRange) return {luma, 128 + cb, 128 + cr};
  return {16 + luma * 219 / 255, 128 + cb * 224 / 255, 128 + cr * 224 / 255};
}

TEST(BiPlanarConversionTest, ColoursKeepTheirValuesInBothRangesAndChromaAveragesEachBlock) {
  struct Case {
    int r, g, b;
  };
  const std::vector<Case> colours = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                     {0, 0, 255}, {128, 128, 128}, {200, 60, 30}, {17, 180, 240}};
  for (bool video : {true, false}) {
    const PixelFormat format =
        video ? PixelFormat::YCbCr420BiPlanarVideoRange : PixelFormat::YCbCr420BiPlanarFullRange;
    // One colour per 2 x 2 block, then a block of four different colours.
    const int width = 2 * static_cast<int>(colours.size()) + 2, height = 4;
    auto bgra = av::PixelBuffer::create(width, height, PixelFormat::BGRA32);
    auto put = [&](int x, int y, const Case& c) {
      std::uint8_t* p = bgra->baseAddressOfPlane(0) + y * bgra->bytesPerRowOfPlane(0) + 4 * x;
      p[0] = static_cast<std::uint8_t>(c.b), p[1] = static_cast<std::uint8_t>(c.g);
      p[2] = static_cast<std::uint8_t>(c.r), p[3] = 255;
    };
    for (int y = 0; y < height; ++y) {
      for (std::size_t i = 0; i < colours.size(); ++i) {
        put(2 * static_cast<int>(i), y, colours[i]);
        put(2 * static_cast<int>(i) + 1, y, colours[i]);
      }
      // Even rows put white and green in the last two columns and odd rows put red and blue, so
      // that block holds colours 1 to 4.
      put(width - 2, y, colours[y % 2 ? 2 : 1]);
      put(width - 1, y, colours[y % 2 ? 4 : 3]);
    }
    auto out = av::PixelBuffer::create(width, height, format);
    ASSERT_TRUE(av::convertToBiPlanar(*bgra, *out));
    // Chroma row 0 covers luma rows 0 and 1; the block at luma column x keeps Cb at chroma[x] and
    // Cr at chroma[x + 1].
    const std::uint8_t* luma = out->baseAddressOfPlane(0);
    const std::uint8_t* chroma = out->baseAddressOfPlane(1);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const Case& c = colours[i];
      const Expected e = bt601(c.r, c.g, c.b, video);
      const int x = 2 * static_cast<int>(i);
      EXPECT_LE(std::abs(luma[x] - e.y), 1.0) << "luma of colour " << i << " video " << video;
      EXPECT_LE(std::abs(chroma[x] - e.cb), 1.0) << "Cb of colour " << i << " video " << video;
      EXPECT_LE(std::abs(chroma[x + 1] - e.cr), 1.0) << "Cr of colour " << i << " video " << video;
    }
    Expected mean{0, 0, 0};
    for (int k : {1, 2, 3, 4}) {
      const Expected e = bt601(colours[k].r, colours[k].g, colours[k].b, video);
      mean.cb += e.cb / 4, mean.cr += e.cr / 4;
    }
    EXPECT_LE(std::abs(chroma[width - 2] - mean.cb), 1.0) << "video " << video;
    EXPECT_LE(std::abs(chroma[width - 1] - mean.cr), 1.0) << "video " << video;
  }
  // Only BGRA into 4:2:0 of the same size.
  auto bgra = av::PixelBuffer::create(4, 4, PixelFormat::BGRA32);
  auto larger = av::PixelBuffer::create(6, 4, PixelFormat::YCbCr420BiPlanarVideoRange);
  auto alsoBgra = av::PixelBuffer::create(4, 4, PixelFormat::BGRA32);
  // Refused: a destination of another size, a BGRA destination, and a two-plane source.
  EXPECT_FALSE(av::convertToBiPlanar(*bgra, *larger));
  EXPECT_FALSE(av::convertToBiPlanar(*bgra, *alsoBgra));
  EXPECT_FALSE(av::convertToBiPlanar(*larger, *larger));
}

}  // namespace
