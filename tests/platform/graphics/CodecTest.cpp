/*
 * Exercises the image codecs end to end: pictures are encoded through ImageDestination or the
 * fixture encoders, then read back through ImageSource, HeifCodec or ui::Image, and their sizes,
 * pixels, frame timing, orientation and error codes are checked. The encode and decodeFirst
 * helpers carry most still-image cases. The animated, hand-built GIF and HEIF cases drive the
 * sources directly so they can ask for frames out of order, for reduced sizes or for thumbnail
 * items. Size limits are set through the static DecodeLimits setters before decoding, and failures
 * are read from the ns::Error each call fills.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/HeifCodec.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/CodecFixtures.h"
#include "tests/platform/graphics/PhotoFixtures.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/TestSandbox.h"

namespace {

using namespace graphics_test;
using Bytes = std::vector<std::uint8_t>;

// Encodes one image into a one-image destination of the given type. A failed finalize yields empty
// bytes, so callers then see a decode error instead of reading an empty optional.
Bytes encode(std::string_view type, const cg::ImageRef& image,
             cg::ImageDestinationFrameProperties props = {}) {
  auto dest = cg::ImageDestination::create(type, 1);
  EXPECT_NE(dest, nullptr);
  dest->addImage(image, props);
  auto data = dest->finalize();
  EXPECT_TRUE(data.has_value());
  return data.value_or(Bytes{});
}

// Returns null when either the source cannot be built or its first image cannot be made. The same
// error object is handed to both steps, so it holds whichever failure happened.
cg::ImageRef decodeFirst(const Bytes& data, ns::Error* error = nullptr) {
  auto source = cg::ImageSource::createWithData(data, error);
  return source ? source->createImageAtIndex(0, error) : nullptr;
}

TEST(CGImageCodecTest, StillFormatsRoundTripTheirPixels) {
  auto original = quadrantImage(64, 48);
  struct Case {
    const char* name;
    Bytes data;
    cg::ImageFormat format;
    int tolerance;
  };
  // Each format has its own tolerance: 0 for the lossless ones, where every pixel must come back
  // exact, 24 for JPEG and 40 for HEIC. GIF is exact because the four quadrant colours fit its
  // palette. WebP, HEIC and TIFF go through the fixture encoders; TIFF has to, since
  // ImageDestination refuses public.tiff.
  std::vector<Case> cases;
  // The first field of the frame properties is the JPEG quality, here 0.95.
  cases.push_back(
      {"jpeg", encode("public.jpeg", original, {0.95, 0, 1}), cg::ImageFormat::JPEG, 24});
  cases.push_back({"png", encode("public.png", original), cg::ImageFormat::PNG, 0});
  cases.push_back({"gif", encode("com.compuserve.gif", original), cg::ImageFormat::GIF, 0});
  cases.push_back({"webp", encodeWebpLossless(*original), cg::ImageFormat::WebP, 0});
  cases.push_back({"heic", encodeHeic(*original), cg::ImageFormat::HEIC, 40});
  cases.push_back({"tiff", encodeTiff(*original), cg::ImageFormat::TIFF, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ns::Error error;
    auto source = cg::ImageSource::createWithData(c.data, &error);
    ASSERT_NE(source, nullptr) << error.userInfo().dump();
    // The format is found from the bytes alone, since no type is passed to createWithData.
    EXPECT_EQ(source->format(), c.format);
    EXPECT_EQ(source->count(), 1u);
    EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, 64);
    EXPECT_EQ(source->propertiesAtIndex(0).pixelHeight, 48);
    auto image = source->createImageAtIndex(0, &error);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width(), 64);
    ASSERT_EQ(image->height(), 48);
    expectQuadrants(*image, kRed, kGreen, kBlue, kWhite, c.tolerance);
  }
}

TEST(CGImageCodecTest, PngKeepsAlphaAndJpegDropsItOverBlack) {
  // Half-transparent red, premultiplied.
  auto translucent = solidImage(8, 8, 0x80800000u);
  auto png = decodeFirst(encode("public.png", translucent));
  ASSERT_NE(png, nullptr);
  EXPECT_TRUE(png->hasAlpha());
  EXPECT_TRUE(near(png->pixelAt(2, 2), cg::Pixel{128, 0, 0, 128}, 1));
  // JPEG has no alpha, so the premultiplied red channel of 128 is kept with alpha forced to 255,
  // which is the same as compositing over black. Eight levels of slack cover the lossy round trip
  // at quality 1.0.
  auto jpeg = decodeFirst(encode("public.jpeg", translucent, {1.0, 0, 1}));
  ASSERT_NE(jpeg, nullptr);
  EXPECT_FALSE(jpeg->hasAlpha());
  EXPECT_TRUE(near(jpeg->pixelAt(2, 2), cg::Pixel{128, 0, 0, 255}, 8));
}

TEST(CGImageCodecTest, JpegQualitySetsTheSize) {
  auto image = gradientImage(200, 150);
  // Quality 0.1 must give fewer bytes than 0.95 on the same gradient, yet still decode at full
  // size.
  Bytes low = encode("public.jpeg", image, {0.1, 0, 1});
  Bytes high = encode("public.jpeg", image, {0.95, 0, 1});
  EXPECT_LT(low.size(), high.size());
  auto decoded = decodeFirst(low);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->width(), 200);
}

TEST(CGImageCodecTest, GifAnimationKeepsFramesDelaysAndLoopCount) {
  std::vector<cg::ImageRef> frames = {solidImage(20, 10, 0xFFFF0000u),
                                      solidImage(20, 10, 0xFF00FF00u),
                                      solidImage(20, 10, 0xFF0000FFu)};
  const double delays[] = {0.1, 0.25, 0.5};
  auto dest = cg::ImageDestination::create("com.compuserve.gif", 3);
  // Loop count 0 is expected back both from the source and on every frame's properties.
  dest->setLoopCount(0);
  // Frame properties here leave the quality empty and carry the delay in seconds.
  for (int i = 0; i < 3; ++i) dest->addImage(frames[i], {std::nullopt, delays[i], 1});
  auto data = dest->finalize();
  ASSERT_TRUE(data);
  auto source = cg::ImageSource::createWithData(*data);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->count(), 3u);
  EXPECT_TRUE(source->isAnimated());
  EXPECT_EQ(source->loopCount(), 0);
  const cg::Pixel colours[] = {kRed, kGreen, kBlue};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto props = source->propertiesAtIndex(i);
    // Delays of 0.1 s and above are expected back unchanged, both clamped and unclamped, within
    // 1e-9.
    EXPECT_NEAR(*props.delayTime, delays[i], 1e-9);
    EXPECT_NEAR(*props.unclampedDelayTime, delays[i], 1e-9);
    EXPECT_EQ(*props.loopCount, 0);
    auto frame = source->createImageAtIndex(i);
    ASSERT_NE(frame, nullptr);
    // Sampled at the centre of the 20x10 frame.
    EXPECT_EQ(frame->pixelAt(10, 5), colours[i]);
  }
}

// A GIF written by hand, for what our encoder never writes: frames smaller than the screen,
// transparency and every disposal. Palette: 0 red, 1 green, 2 blue, 3 white.
struct HandGifFrame {
  // Frame rectangle in screen pixels; pixels holds width*height palette indices, row by row.
  int left, top, width, height;
  int disposal;     // 1 keep, 2 clear to the background, 3 restore the previous canvas
  int transparent;  // palette index, or -1
  std::vector<std::uint8_t> pixels;
};

// Builds a GIF89a stream with a four-colour global palette. Each frame gets a graphic control
// extension, an image descriptor and LZW data that never compresses. Every frame carries a delay
// of 10 hundredths of a second.
Bytes handGif(int width, int height, const std::vector<HandGifFrame>& frames) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  // Writes a 16-bit value little-endian, the way GIF stores sizes and offsets; values above 65535
  // would lose their high bits.
  auto put16 = [&](int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put16(width);
  put16(height);
  out.insert(out.end(), {0x91, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
  for (const HandGifFrame& f : frames) {
    // The graphic control extension packs the disposal into bits 2 to 4 and sets bit 0 when a
    // transparent index is given. For example, disposal 2 with transparency gives 2<<2|1 = 9.
    // Without transparency, index 0 is written with the flag clear.
    out.insert(
        out.end(),
        {0x21, 0xF9, 4, static_cast<std::uint8_t>(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0)),
         10, 0, static_cast<std::uint8_t>(std::max(f.transparent, 0)), 0});
    out.push_back(0x2C);
    put16(f.left);
    put16(f.top);
    put16(f.width);
    put16(f.height);
    // A packed byte of 0 means no local palette and no interlacing, so the global palette applies.
    out.push_back(0);
    // Three-bit codes, a clear code before every pixel so the code width never grows.
    Bytes lzw;
    // Codes are packed least significant bit first. At most 7 bits remain after a flush and 3 are
    // added, so bits never holds more than 10.
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](std::uint32_t c) {
      bits |= c << count;
      count += 3;
      // Example: codes 4, p, 4 fill 9 bits, one byte is flushed and 1 bit waits for the next code.
      while (count >= 8) {
        lzw.push_back(static_cast<std::uint8_t>(bits & 0xFF));
        bits >>= 8;
        count -= 8;
      }
    };
    for (std::uint8_t p : f.pixels) {
      // With minimum code size 2, code 4 is the clear code and 5 the end code. Clearing before
      // each pixel means no code ever adds a table entry, so the decoder keeps reading 3-bit
      // codes.
      code(4);
      code(p);
    }
    code(5);
    // Flushes the last partial byte, with its unused high bits zero.
    if (count > 0) lzw.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    // LZW minimum code size 2, which matches the clear and end codes used above.
    out.push_back(2);
    // Splits the data into sub-blocks of at most 255 bytes, each led by its length; the zero
    // written after them ends the frame's data.
    for (std::size_t at = 0; at < lzw.size(); at += 255) {
      std::size_t n = std::min<std::size_t>(255, lzw.size() - at);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), lzw.begin() + static_cast<std::ptrdiff_t>(at),
                 lzw.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
  }
  // Trailer byte that ends the stream.
  out.push_back(0x3B);
  return out;
}

TEST(CGImageCodecTest, GifFramesCompositeWithTheirDisposalInAnyOrderAsked) {
  // Frame 0 fills the screen red and is kept. Frame 1 paints green at (1,1) and is then undone.
  // Frame 2 paints blue at (2,2), its (3,3) pixel is transparent over red, and it is then cleared.
  // Frame 3 paints white at (0,0), so (2,2) and (3,3) read as clear.
  Bytes data = handGif(4, 4,
                       {{0, 0, 4, 4, 1, -1, Bytes(16, 0)},
                        {1, 1, 2, 2, 3, -1, Bytes(4, 1)},
                        {2, 2, 2, 2, 2, 3, {2, 2, 2, 3}},
                        {0, 0, 1, 1, 1, -1, {3}}});
  // What each frame shows at (0,0), (1,1), (2,2) and (3,3).
  const cg::Pixel expected[4][4] = {{kRed, kRed, kRed, kRed},
                                    {kRed, kGreen, kGreen, kRed},
                                    {kRed, kRed, kBlue, kRed},
                                    {kWhite, kRed, kClear, kClear}};
  auto source = cg::ImageSource::createWithData(data);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->count(), 4u);
  // Alpha is expected even on frame 0, which is fully opaque red.
  EXPECT_TRUE(source->propertiesAtIndex(0).hasAlpha);
  // In order, then going back and repeating, which starts over from the first frame.
  for (std::size_t index : {0, 1, 2, 3, 3, 1, 0, 2, 3}) {
    SCOPED_TRACE(index);
    auto frame = source->createImageAtIndex(index);
    ASSERT_NE(frame, nullptr);
    for (int at = 0; at < 4; ++at) EXPECT_EQ(frame->pixelAt(at, at), expected[index][at]) << at;
  }
  // An index past the last frame gives null.
  EXPECT_EQ(source->createImageAtIndex(4), nullptr);
}

TEST(CGImageCodecTest, GifDelaysBelowElevenMillisecondsReadAsOneTenth) {
  // GIF stores delays in hundredths, so 0, 0.01 and 0.02 s become 0, 1 and 2. The first two read
  // back as 0.1 s while the unclamped value keeps what was stored, and 0.02 s passes through.
  auto dest = cg::ImageDestination::create("com.compuserve.gif", 3);
  dest->addImage(solidImage(4, 4, 0xFFFF0000u), {std::nullopt, 0, 1});
  dest->addImage(solidImage(4, 4, 0xFF00FF00u), {std::nullopt, 0.01, 1});
  dest->addImage(solidImage(4, 4, 0xFF0000FFu), {std::nullopt, 0.02, 1});
  auto source = cg::ImageSource::createWithData(*dest->finalize());
  ASSERT_NE(source, nullptr);
  EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(0).delayTime, 0.1);
  EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(0).unclampedDelayTime, 0);
  EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(1).delayTime, 0.1);
  EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(1).unclampedDelayTime, 0.01);
  EXPECT_DOUBLE_EQ(*source->propertiesAtIndex(2).delayTime, 0.02);
}

TEST(CGImageCodecTest, GifWithManyColoursIsQuantisedCloseToTheSource) {
  // A gradient has more colours than a GIF palette holds, so the encoder must reduce them. Every
  // ninth pixel each way, 8x8 samples from (0,0) to (63,63), must stay within 24 levels.
  auto image = gradientImage(64, 64);
  auto decoded = decodeFirst(encode("com.compuserve.gif", image));
  ASSERT_NE(decoded, nullptr);
  for (int y = 0; y < 64; y += 9) {
    for (int x = 0; x < 64; x += 9) {
      EXPECT_TRUE(near(decoded->pixelAt(x, y), image->pixelAt(x, y), 24)) << x << "," << y;
    }
  }
}

TEST(CGImageCodecTest, GifTransparencySurvives) {
  // A pixel value of 0 is fully transparent, so it must be written with a transparent index and
  // come back as clear.
  auto decoded = decodeFirst(encode("com.compuserve.gif", solidImage(6, 6, 0)));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->pixelAt(3, 3), kClear);
}

TEST(CGImageCodecTest, WebpAnimationKeepsFramesDelaysAndLoopCount) {
  std::vector<cg::ImageRef> frames = {solidImage(16, 16, 0xFFFF0000u),
                                      solidImage(16, 16, 0xFF00FF00u),
                                      solidImage(16, 16, 0xFF0000FFu)};
  // Delays go in as milliseconds and come back in seconds, so 100 becomes 0.1; the last argument,
  // 3, is the loop count.
  Bytes data = encodeWebpAnimation(frames, {100, 200, 300}, 3);
  auto source = cg::ImageSource::createWithData(data);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->count(), 3u);
  EXPECT_TRUE(source->isAnimated());
  EXPECT_EQ(source->loopCount(), 3);
  const double delays[] = {0.1, 0.2, 0.3};
  const cg::Pixel colours[] = {kRed, kGreen, kBlue};
  // Out of order on purpose: a later frame first must still composite correctly.
  for (int i : {2, 0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(*source->propertiesAtIndex(i).delayTime, delays[i], 1e-9);
    auto frame = source->createImageAtIndex(i);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->pixelAt(8, 8), colours[i]);
  }
}

TEST(CGImageCodecTest, ExifOrientationsComeOutUpright) {
  // Display corners (top-left, top-right, bottom-left, bottom-right) of the stored quadrant image
  // under each EXIF orientation.
  struct Case {
    int exif;
    ui::ImageOrientation orientation;
    cg::Pixel tl, tr, bl, br;
  };
  // Example, orientation 6 (Right): the stored top-left red shows at the top right, and the stored
  // bottom-left blue becomes the top left.
  const Case cases[] = {
      {1, ui::ImageOrientation::Up, kRed, kGreen, kBlue, kWhite},
      {2, ui::ImageOrientation::UpMirrored, kGreen, kRed, kWhite, kBlue},
      {3, ui::ImageOrientation::Down, kWhite, kBlue, kGreen, kRed},
      {4, ui::ImageOrientation::DownMirrored, kBlue, kWhite, kRed, kGreen},
      {5, ui::ImageOrientation::LeftMirrored, kRed, kBlue, kGreen, kWhite},
      {6, ui::ImageOrientation::Right, kBlue, kRed, kWhite, kGreen},
      {7, ui::ImageOrientation::RightMirrored, kWhite, kGreen, kBlue, kRed},
      {8, ui::ImageOrientation::Left, kGreen, kWhite, kRed, kBlue},
  };
  Bytes plain = encode("public.jpeg", quadrantImage(64, 32), {0.95, 0, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exif);
    // Each pass tags the same JPEG, so only the stated orientation differs between cases.
    Bytes data = withExifOrientation(plain, c.exif);
    auto source = cg::ImageSource::createWithData(data);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->propertiesAtIndex(0).orientation, c.exif);
    // The same, read from bytes the caller keeps.
    auto read = cg::ImageSource::propertiesOfData(data);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->orientation, c.exif);
    EXPECT_EQ(read->pixelWidth, 64);
    // Orientations 5 to 8 include a quarter turn, so the upright size swaps from 64x32 to 32x64.
    bool sideways = c.exif >= 5;
    int uw = sideways ? 32 : 64, uh = sideways ? 64 : 32;

    auto image = ui::Image::imageWithData(data);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->imageOrientation(), c.orientation);
    EXPECT_EQ(image->size(), (cg::Size{static_cast<double>(uw), static_cast<double>(uh)}));
    auto upright = image->uprightImage();
    ASSERT_EQ(upright->CGImage()->width(), uw);
    ASSERT_EQ(upright->CGImage()->height(), uh);
    expectQuadrants(*upright->CGImage(), c.tl, c.tr, c.bl, c.br, 40);

    // With size 0 and the flag set, the thumbnail is expected at full size and already upright.
    auto thumb = source->createThumbnailAtIndex(0, {0, true});
    ASSERT_NE(thumb, nullptr);
    ASSERT_EQ(thumb->width(), uw);
    expectQuadrants(*thumb, c.tl, c.tr, c.bl, c.br, 40);

    // Drawing honours the orientation the same way.
    auto context = cg::Context::createImageContext({double(uw), double(uh)}, false, 1);
    image->drawInRect(*context, cg::Rect{0, 0, double(uw), double(uh)});
    expectQuadrants(*context->makeImage(), c.tl, c.tr, c.bl, c.br, 40);
  }
}

TEST(CGImageCodecTest, JpegRepresentationWritesTheOrientationTag) {
  // 64x32 pixels at scale 2 are 32x16 points, which become 16x32 once turned right.
  auto image = ui::Image::imageWithCGImage(quadrantImage(64, 32), 2, ui::ImageOrientation::Right);
  auto jpeg = ui::ImageJPEGRepresentation(*image, 0.9);
  ASSERT_TRUE(jpeg);
  // Read back at scale 2, so the point size compares directly.
  auto back = ui::Image::imageWithData(*jpeg, 2);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->imageOrientation(), ui::ImageOrientation::Right);
  EXPECT_EQ(back->size(), (cg::Size{16, 32}));
  expectQuadrants(*back->uprightImage()->CGImage(), kBlue, kRed, kWhite, kGreen, 40);

  // PNG carries no orientation here, so the pixels are expected already turned: orientation Up, 32
  // pixels wide, with the upright quadrants exact.
  auto png = ui::ImagePNGRepresentation(*image);
  ASSERT_TRUE(png);
  auto fromPng = ui::Image::imageWithData(*png);
  EXPECT_EQ(fromPng->imageOrientation(), ui::ImageOrientation::Up);
  ASSERT_EQ(fromPng->CGImage()->width(), 32);
  expectQuadrants(*fromPng->CGImage(), kBlue, kRed, kWhite, kGreen, 0);
}

TEST(CGImageCodecTest, JpegThumbnailsUseScaledDecoding) {
  Bytes data = encode("public.jpeg", gradientImage(800, 600), {0.9, 0, 1});
  auto source = cg::ImageSource::createWithData(data);
  ASSERT_NE(source, nullptr);
  // Fitting 800x600 into 100 keeps the aspect ratio, giving 100x75.
  auto thumb = source->createThumbnailAtIndex(0, {100, false});
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width(), 100);
  EXPECT_EQ(thumb->height(), 75);
  EXPECT_TRUE(near(thumb->pixelAt(99, 0), cg::Pixel{255, 0, 128, 255}, 24));
  // Never enlarged.
  auto full = source->createThumbnailAtIndex(0, {5000, false});
  EXPECT_EQ(full->width(), 800);
}

// A reduced HEIF picture is the average of the decoded picture's blocks, whichever matrix and
// range the file's colours are written in; libheif's conversion of the whole picture is the
// reference.
TEST(CGImageCodecTest, HeifReducedPicturesAverageTheWholePicturesBlocks) {
  // Each reduced pixel is checked against the integer mean of the factor x factor block it covers
  // in the full decode.
  const auto photo = photoLike(1024, 768, [](int, int) { return 255; });
  // The second case writes the colours as limited-range BT.709 through an nclx profile in the
  // encoding options; the first case passes no options.
  heif_color_profile_nclx* limited709 = heif_nclx_color_profile_alloc();
  limited709->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_709_5;
  limited709->full_range_flag = 0;
  heif_encoding_options* limited = heif_encoding_options_alloc();
  limited->output_nclx_profile = limited709;
  struct Case {
    const char* name;
    const heif_encoding_options* options;
  };
  for (const Case& c :
       {Case{"full range BT.601", nullptr}, Case{"limited range BT.709", limited}}) {
    SCOPED_TRACE(c.name);
    const Bytes data = encodeHeic(*photo, c.options, 60);
    // A target of 0 gives the full 1024x768 picture that serves as the reference; 1024/factor then
    // asks for 512 or 128 wide.
    auto whole = cg::HeifCodec::decode(data, 0);
    ASSERT_TRUE(whole);
    for (int factor : {2, 8}) {
      SCOPED_TRACE(factor);
      auto reduced = cg::HeifCodec::decode(data, 1024 / factor);
      ASSERT_TRUE(reduced);
      ASSERT_EQ((*reduced)->width(), 1024 / factor);
      ASSERT_EQ((*reduced)->height(), 768 / factor);
      int worst = 0;
      for (int y = 0; y < 768 / factor; ++y) {
        for (int x = 0; x < 1024 / factor; ++x) {
          int sum[3] = {};
          for (int dy = 0; dy < factor; ++dy) {
            for (int dx = 0; dx < factor; ++dx) {
              const cg::Pixel p = (*whole)->pixelAt(x * factor + dx, y * factor + dy);
              sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
            }
          }
          const cg::Pixel got = (*reduced)->pixelAt(x, y);
          const int area = factor * factor;
          // Integer division truncates the mean, and up to 3 levels off is allowed in any channel.
          worst = std::max({worst, std::abs(got.r - sum[0] / area), std::abs(got.g - sum[1] / area),
                            std::abs(got.b - sum[2] / area)});
        }
      }
      EXPECT_LE(worst, 3);
    }
  }
  // The options point at the profile, so both are freed only after every case.
  heif_encoding_options_free(limited);
  heif_nclx_color_profile_free(limited709);
}

// Opened from its file, a HEIC gives a grid cell its thumbnail item's picture from the boxes and
// that item's bytes alone, not the whole file's.
TEST(CGImageCodecTest, HeifFromAFileReadsTheThumbnailItemAlone) {
  // A 4032x3024 main picture with a 640x480 solid thumbnail item.
  const auto photo = photoLike(4032, 3024, [](int, int) { return 255; });
  auto thumbnail = solidImage(640, 480, 0xFF20E020);
  const Bytes data =
      omvi::testing::photos::heic(*photo, thumbnail.get(), std::nullopt, 60, "ultrafast");
  const auto path = omvi::testing::sandbox() / "phone.heic";
  // Written to the sandbox so that HeifCodec::open reads from the file rather than from memory.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  auto container = cg::HeifCodec::open(path);
  ASSERT_TRUE(container);
  // Asking for 248 is expected to give 320x240, half of the 640x480 thumbnail, rather than
  // anything from the 4032-wide picture.
  auto picture = cg::HeifCodec::decode(**container, 248);
  ASSERT_TRUE(picture);
  EXPECT_EQ((*picture)->width(), 320);
  EXPECT_EQ((*picture)->height(), 240);
  EXPECT_TRUE(near((*picture)->pixelAt(160, 120), cg::Pixel{32, 224, 32, 255}, 12));
  // The in-memory decode of the same request must give exactly the same pixel.
  auto inMemory = cg::HeifCodec::decode(data, 248);
  ASSERT_TRUE(inMemory);
  EXPECT_EQ((*inMemory)->pixelAt(160, 120), (*picture)->pixelAt(160, 120));
  // Reading less than an eighth of the file means only the boxes and the thumbnail item's bytes
  // were fetched.
  EXPECT_LT(cg::HeifCodec::bytesRead(**container), data.size() / 8)
      << "of " << data.size() << " bytes";
}

TEST(CGImageCodecTest, DecodersRefuseImagesBeyondThePixelLimit) {
  auto original = quadrantImage(64, 48);
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"jpeg", encode("public.jpeg", original)},
      {"png", encode("public.png", original)},
      {"gif", encode("com.compuserve.gif", original)},
      {"webp", encodeWebpLossless(*original)},
      {"heic", encodeHeic(*original)},
  };
  // One pixel under 64x48 = 3072 must refuse every format with TooLarge. At exactly 3072 every
  // format decodes, so the limit is inclusive.
  cg::DecodeLimits::setMaxPixelCount(64 * 48 - 1);
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    ns::Error error;
    EXPECT_EQ(decodeFirst(data, &error), nullptr);
    EXPECT_EQ(error.domain, cg::kImageErrorDomain);
    EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::TooLarge));
  }
  cg::DecodeLimits::setMaxPixelCount(64 * 48);
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    EXPECT_NE(decodeFirst(data), nullptr);
  }
}

TEST(CGImageCodecTest, HugeDeclaredSizesFailCleanly) {
  Bytes jpeg = encode("public.jpeg", quadrantImage(16, 16));
  // Finds the SOF0 marker; the height and width sit at offsets 5-6 and 7-8 after it, and the loop
  // bound keeps i + 8 inside the data.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 6] = jpeg[i + 7] = jpeg[i + 8] = 0xEA;  // 60138 x 60138
      break;
    }
  }
  Bytes gif = encode("com.compuserve.gif", quadrantImage(16, 16));
  gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;  // 65535 x 65535 logical screen
  Bytes animation = encodeWebpAnimation(
      {solidImage(16, 16, 0xFFFF0000u), solidImage(16, 16, 0xFF00FF00u)}, {100, 100}, 0);
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"jpeg", jpeg}, {"png", pngHeader(30000, 30000)}, {"gif", gif}};
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    ns::Error error;
    EXPECT_EQ(decodeFirst(data, &error), nullptr);
    EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::TooLarge));
  }
  // With an animation budget of one 16x16 frame, the source still opens, but frame 1 of the
  // two-frame animation is refused with TooLarge.
  cg::DecodeLimits::setMaxAnimationPixelCount(16 * 16);
  ns::Error error;
  auto source = cg::ImageSource::createWithData(animation);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->createImageAtIndex(1, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::TooLarge));
}

TEST(CGImageCodecTest, MalformedDataGivesACleanErrorForEveryDecoder) {
  auto original = gradientImage(40, 30);
  std::vector<std::pair<const char*, Bytes>> valid = {
      {"jpeg", encode("public.jpeg", original)},
      {"png", encode("public.png", original)},
      {"gif", encode("com.compuserve.gif", original)},
      {"webp", encodeWebpLossless(*original)},
      {"heic", encodeHeic(*original)},
      {"tiff", encodeTiff(*original)},
  };
  // A fixed seed makes the random garbage, and any failure it finds, repeat on every run.
  std::mt19937 random(7);
  for (const auto& [name, data] : valid) {
    std::vector<std::pair<std::string, Bytes>> broken;
    // Each valid file yields four broken variants: no bytes, its first half, its first 32 bytes
    // followed by 400 random ones, and its first 12 bytes.
    broken.push_back({"empty", {}});
    broken.push_back({"truncated", Bytes(data.begin(), data.begin() + data.size() / 2)});
    Bytes garbage(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 32));
    for (int i = 0; i < 400; ++i) garbage.push_back(static_cast<std::uint8_t>(random()));
    broken.push_back({"garbage after the header", garbage});
    broken.push_back({"header only", Bytes(data.begin(), data.begin() + 12)});
    for (const auto& [what, bytes] : broken) {
      SCOPED_TRACE(std::string(name) + ": " + what);
      ns::Error error;
      EXPECT_EQ(decodeFirst(bytes, &error), nullptr);
      EXPECT_EQ(error.domain, cg::kImageErrorDomain);
      // Any non-zero code passes, and ui::Image must refuse the same bytes too.
      EXPECT_NE(error.code, 0);
      EXPECT_EQ(ui::Image::imageWithData(bytes), nullptr);
    }
  }
  ns::Error error;
  // Bytes that match no known format give UnknownFormat. propertiesOfData gives an empty result
  // for them and for no bytes at all.
  EXPECT_EQ(cg::ImageSource::createWithData(Bytes{'h', 'e', 'l', 'l', 'o'}, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::UnknownFormat));
  EXPECT_FALSE(cg::ImageSource::propertiesOfData(Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_FALSE(cg::ImageSource::propertiesOfData(Bytes{}));
}

TEST(CGImageCodecTest, TiffKeepsAlphaAndFollowsItsOrientation) {
  // Left half opaque red, right half fully transparent; the alpha must survive premultiplied.
  std::vector<std::uint32_t> pixels(8 * 4);
  // 8x4 pixels: x 0-3 are opaque red and x 4-7 fully transparent, with rows of 8*4 = 32 bytes.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = x < 4 ? 0xFFFF0000u : 0x00000000u;
  auto halves = cg::Image::createWithPixels(
      8, 4, reinterpret_cast<const std::uint8_t*>(pixels.data()), 8 * 4);
  auto image = decodeFirst(encodeTiff(*halves));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelAt(1, 1), (cg::Pixel{255, 0, 0, 255}));
  // Only alpha is checked on the transparent half.
  EXPECT_EQ(image->pixelAt(6, 1).a, 0);
  // Stored right-to-left (top-right orientation): shown the right way round.
  auto mirrored = decodeFirst(encodeTiff(*halves, ORIENTATION_TOPRIGHT));
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(mirrored->pixelAt(1, 1).a, 0);
  EXPECT_EQ(mirrored->pixelAt(6, 1), (cg::Pixel{255, 0, 0, 255}));
  EXPECT_NE(ui::Image::imageWithData(encodeTiff(*halves)), nullptr);
}

TEST(CGImageCodecTest, DestinationNeedsAllDeclaredImagesAndAKnownType) {
  // TIFF cannot be encoded through a destination, and a destination must declare at least one
  // image.
  EXPECT_EQ(cg::ImageDestination::create("public.tiff", 1), nullptr);
  EXPECT_EQ(cg::ImageDestination::create("public.jpeg", 0), nullptr);
  // Two images are declared but only one is added, so finalize fails with EncodeFailed.
  auto dest = cg::ImageDestination::create("com.compuserve.gif", 2);
  dest->addImage(solidImage(4, 4, 0xFFFFFFFFu));
  ns::Error error;
  EXPECT_FALSE(dest->finalize(&error));
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::EncodeFailed));
}

TEST(UIImageTest, FilesGetTheirScaleFromTheName) {
  // The @2x suffix gives scale 2, so 40x20 pixels are 20x10 points.
  auto path = omvi::testing::sandbox() / "icon@2x.png";
  Bytes png = encode("public.png", quadrantImage(40, 20));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  auto image = ui::Image::imageWithContentsOfFile(path);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->size(), (cg::Size{20, 10}));
  ns::Error error;
  // A missing file is reported through the error as FileUnreadable.
  EXPECT_EQ(ui::Image::imageWithContentsOfFile(omvi::testing::sandbox() / "missing.png", &error),
            nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::FileUnreadable));
}

TEST(UIImageTest, AnimatedGifDataGivesItsFirstFrameAsAStillImage) {
  auto dest = cg::ImageDestination::create("com.compuserve.gif", 2);
  dest->addImage(solidImage(4, 4, 0xFFFF0000u), {std::nullopt, 0.1, 1});
  dest->addImage(solidImage(4, 4, 0xFF00FF00u), {std::nullopt, 0.1, 1});
  // imageWithData gives a still image with no frame list, showing the first frame's red.
  auto image = ui::Image::imageWithData(*dest->finalize());
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->images().empty());
  EXPECT_EQ(image->CGImage()->pixelAt(1, 1), kRed);
}

}  // namespace
