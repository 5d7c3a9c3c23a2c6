/*
 * Tests images too large for a full decode, together with the JPEG paths that work in bands. With
 * DecodeLimits lowered, or with a width past cairo's surface limit, full decodes fail with
 * TooLarge, while thumbnails and reduced decodes still succeed at the sizes each codec can reach.
 * Other tests check EXIF orientation applied during a reduced JPEG decode, alpha-weighted
 * averaging for PNG, decoding a JPEG from a file against decoding it from memory, and truncation
 * of the file after it was opened. The last tests show that banded JPEG decoding and encoding give
 * the same pixels and bytes as libjpeg's one-pass path. DecodeLimits is process-wide state, set
 * and reset by the tests themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/foundation/Error.h"
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageError.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/JpegBands.h"
#include "platform/graphics/JpegCodec.h"
#include "testing/StreamedImage.h"
#include "tests/platform/graphics/CodecFixtures.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/FileTree.h"
#include "tests/support/TestSandbox.h"

namespace {

using namespace graphics_test;
using Bytes = std::vector<std::uint8_t>;
namespace img = omvi::testing::image;

// Encodes a single image to the given type, with the destination sized for one image. A failed
// finalize becomes an empty byte vector.
Bytes encodeLarge(std::string_view type, const cg::ImageRef& image) {
  auto dest = cg::ImageDestination::create(type, 1);
  dest->addImage(image, {0.95, 0, 1});
  return dest->finalize().value_or(Bytes{});
}

// Expects the full decode of image 0 to fail, and returns the code it left in the error.
long errorCodeOfFullDecode(const cg::ImageSource& source) {
  ns::Error error;
  EXPECT_EQ(source.createImageAtIndex(0, &error), nullptr);
  return error.code;
}

TEST(LargeImageTest, ImagesBeyondThePixelLimitStillGiveThumbnails) {
  auto original = quadrantImage(640, 480);
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"jpeg", encodeLarge("public.jpeg", original)},
      {"png", encodeLarge("public.png", original)},
      {"webp", encodeWebpLossless(*original)},
  };
  // One pixel under 640 by 480, so these 640 by 480 images cannot be decoded whole.
  cg::DecodeLimits::setMaxPixelCount(640 * 480 - 1);
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    auto source = cg::ImageSource::createWithData(data);
    ASSERT_NE(source, nullptr);
    // The reported properties still give the full width even though the pixels cannot be decoded.
    EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, 640);
    EXPECT_EQ(errorCodeOfFullDecode(*source), static_cast<long>(cg::ImageErrorCode::TooLarge));
    // A thumbnail whose longer side is 160 keeps the 4:3 shape, 160 by 120, and still shows the
    // four blocks within 12.
    auto thumb = source->createThumbnailAtIndex(0, {160, false});
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width(), 160);
    EXPECT_EQ(thumb->height(), 120);
    expectQuadrants(*thumb, kRed, kGreen, kBlue, cg::Pixel{255, 255, 255, 255}, 12);
  }
}

TEST(LargeImageTest, ReducedDecodesAreNoLargerThanAskedAndPastTheLimitsAsLargeAsTheyAllow) {
  auto original = quadrantImage(640, 480);
  struct Case {
    const char* name;
    Bytes data;
    int limitWidth, limitHeight;      // asked for the whole picture, one pixel past the limit
    int reducedWidth, reducedHeight;  // asked for a longer side of at least 200
  };
  auto gif = cg::ImageDestination::create("com.compuserve.gif", 1);
  gif->addImage(original, {});
  const Case cases[] = {
      // JPEG in eighths, HEIF in halves, the others to the pixel (a GIF's canvas at twice the
      // size asked for, the rest averaged by the thumbnail).
      {"jpeg", encodeLarge("public.jpeg", original), 560, 420, 240, 180},
      {"png", encodeLarge("public.png", original), 639, 480, 200, 150},
      {"webp", encodeWebpLossless(*original), 639, 480, 200, 150},
      {"heic", encodeHeic(*original), 320, 240, 320, 240},
      {"gif", gif->finalize().value_or(Bytes{}), 639, 480, 400, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = cg::ImageSource::createWithData(c.data);
    ASSERT_NE(source, nullptr);
    // The reduced sizes follow each codec's steps. JPEG takes the smallest eighth with a longer
    // side of at least 200, 3/8 or 240 by 180. HEIF halves to 320 by 240. PNG and WebP come out at
    // exactly 200 by 150. The GIF comes out at 400 by 300.
    auto reduced = source->createReducedImageAtIndex(0, {200, false});
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reduced->width(), c.reducedWidth);
    EXPECT_EQ(reduced->height(), c.reducedHeight);
    expectQuadrants(*reduced, kRed, kGreen, kBlue, kWhite, 24);

    cg::DecodeLimits::setMaxPixelCount(640 * 480 - 1);
    EXPECT_EQ(errorCodeOfFullDecode(*source), static_cast<long>(cg::ImageErrorCode::TooLarge));
    ns::Error error;
    // Asked for the whole picture under the lowered limit, each codec returns the largest image it
    // can. For JPEG that is 7/8, 560 by 420, which is under 307199 pixels. HEIF halves to 320 by
    // 240, and the others give 639 by 480.
    auto whole = source->createReducedImageAtIndex(0, {}, &error);
    ASSERT_NE(whole, nullptr) << error.localizedDescription();
    EXPECT_EQ(whole->width(), c.limitWidth);
    EXPECT_EQ(whole->height(), c.limitHeight);
    expectQuadrants(*whole, kRed, kGreen, kBlue, kWhite, 24);
    // Restores the default limit before the next case, since the limit is shared by the whole
    // process.
    cg::DecodeLimits::setMaxPixelCount(cg::DecodeLimits::kDefaultMaxPixelCount);
  }
}

TEST(LargeImageTest, ReducedDecodesTurnAJpegUprightAsTheyDecodeIt) {
  // Noise, so that every pixel's place shows; 203 rows end in the middle of a band of rows.
  std::vector<std::uint32_t> pixels(331 * 203);
  std::uint32_t state = 5;
  // A linear congruential step per pixel; the shift keeps the generator's high 24 bits as the low
  // three bytes, with the top byte fixed.
  for (auto& p : pixels) p = 0xFF000000u | ((state = state * 1664525u + 1013904223u) >> 8);
  auto stored =
      cg::Image::createWithPixels(331, 203, reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                  331 * 4, cg::ImageAlphaInfo::NoneSkipFirst);
  const Bytes jpeg = encodeLarge("public.jpeg", stored);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    for (int side : {0, 100}) {
      SCOPED_TRACE(std::to_string(orientation) + " at " + std::to_string(side));
      auto source = cg::ImageSource::createWithData(withExifOrientation(jpeg, orientation));
      ASSERT_NE(source, nullptr);
      // The reference is the reduced decode taken as stored, with the orientation applied
      // afterwards. The decode that turns the image as it goes must match it pixel for pixel, for
      // all eight orientations and both side values.
      auto expected =
          source->createReducedImageAtIndex(0, {side, false})->applyingExifOrientation(orientation);
      auto turned = source->createReducedImageAtIndex(0, {side, true});
      ASSERT_NE(turned, nullptr);
      ASSERT_EQ(turned->width(), expected->width());
      ASSERT_EQ(turned->height(), expected->height());
      for (int y = 0; y < turned->height(); ++y) {
        for (int x = 0; x < turned->width(); ++x)
          ASSERT_EQ(turned->pixelAt(x, y), expected->pixelAt(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(LargeImageTest, PanoramasWiderThanADrawingSurfaceGiveThumbnails) {
  // Left half red, right half blue; 36000 pixels is beyond cairo's 32767.
  auto fill = [](int, std::uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x) {
      bool left = x < width / 2;
      rgb[3 * x] = left ? 255 : 0;
      rgb[3 * x + 1] = 0;
      rgb[3 * x + 2] = left ? 0 : 255;
    }
  };
  const auto dir = omvi::testing::sandbox();
  ASSERT_TRUE(img::writeJpeg(dir / "wide.jpg", 36000, 720, fill, 90));
  ASSERT_TRUE(img::writePng(dir / "wide.png", 36000, 720, fill));
  for (const char* name : {"wide.jpg", "wide.png"}) {
    SCOPED_TRACE(name);
    auto source = cg::ImageSource::createWithFile(dir / name);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->propertiesAtIndex(0).pixelWidth, 36000);
    EXPECT_EQ(source->propertiesAtIndex(0).pixelHeight, 720);
    EXPECT_EQ(errorCodeOfFullDecode(*source), static_cast<long>(cg::ImageErrorCode::TooLarge));
    auto thumb = source->createThumbnailAtIndex(0, {1000, false});
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width(), 1000);
    // A longer side of 1000 scales the height to 720*1000/36000 = 20.
    EXPECT_EQ(thumb->height(), 20);
    EXPECT_TRUE(near(thumb->pixelAt(10, 10), kRed, 8));
    EXPECT_TRUE(near(thumb->pixelAt(990, 10), kBlue, 8));
    // Asked for whole: as wide as a drawing surface allows (JPEG in eighths).
    auto widest = source->createReducedImageAtIndex(0, {});
    ASSERT_NE(widest, nullptr);
    const bool jpeg = source->format() == cg::ImageFormat::JPEG;
    // JPEG reaches 7/8 of 36000 = 31500 wide and 630 high. PNG is cut to 32767 wide, and its
    // height 720*32767/36000 = 655.36 rounds up to 656.
    EXPECT_EQ(widest->width(), jpeg ? 31500 : 32767);
    EXPECT_EQ(widest->height(), jpeg ? 630 : 656);
    EXPECT_TRUE(near(widest->pixelAt(10, 10), kRed, 8));
    EXPECT_TRUE(near(widest->pixelAt(widest->width() - 10, 10), kBlue, 8));
  }
}

TEST(LargeImageTest, ReducedPngDecodingAveragesAreasWithAlpha) {
  // A one-pixel checkerboard of black and white, half of it transparent: the mean of each box.
  std::vector<std::uint32_t> pixels(400 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 400; ++x) {
      bool white = (x + y) % 2 == 0;
      bool clear = x >= 200;
      // The left half is opaque and the right half carries the reduced alpha of the constants.
      pixels[y * 400 + x] =
          clear ? (white ? 0x80808080u : 0x80000000u) : (white ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  auto image = cg::Image::createWithPixels(
      400, 400, reinterpret_cast<const std::uint8_t*>(pixels.data()), 400 * 4);
  auto source = cg::ImageSource::createWithData(encodeLarge("public.png", image));
  ASSERT_NE(source, nullptr);
  // Shrinking 400 to 100 averages 4 by 4 boxes.
  auto thumb = source->createThumbnailAtIndex(0, {100, false});
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width(), 100);
  // A box in the left half averages to opaque mid grey, while one in the right half averages to
  // about 64 grey at alpha 128. Both are checked within 1.
  EXPECT_TRUE(near(thumb->pixelAt(20, 50), cg::Pixel{128, 128, 128, 255}, 1));
  EXPECT_TRUE(near(thumb->pixelAt(80, 50), cg::Pixel{64, 64, 64, 128}, 1));
}

TEST(LargeImageTest, LargeJpegFilesDecodeFromTheFileAsFromMemory) {
  // Noise keeps the file large enough to be read as it decodes.
  std::uint32_t state = 1;
  auto noise = [&state](int, std::uint8_t* rgb, int width) {
    for (int i = 0; i < 3 * width; ++i) {
      state = state * 1664525u + 1013904223u;
      // Each byte is the top 8 bits of the generator state.
      rgb[i] = static_cast<std::uint8_t>(state >> 24);
    }
  };
  const auto path = omvi::testing::sandbox() / "noise.jpg";
  ASSERT_TRUE(img::writeJpeg(path, 2400, 1800, noise, 100));
  // At quality 100 the noise keeps the file over 4 MiB.
  ASSERT_GT(std::filesystem::file_size(path), 4u << 20);
  auto fromFile = cg::ImageSource::createWithFile(path);
  const Bytes bytes = omvi::testing::readFileBytes(path);
  auto fromMemory = cg::ImageSource::createWithData(bytes);
  ASSERT_NE(fromFile, nullptr);
  ASSERT_NE(fromMemory, nullptr);
  EXPECT_EQ(fromFile->propertiesAtIndex(0).pixelWidth, 2400);
  for (int side : {0, 400}) {
    SCOPED_TRACE(side);
    // Thumbnails from the file and from memory must match pixel for pixel, checked on a sparse
    // grid of every 37th row and 41st column.
    auto a = fromFile->createThumbnailAtIndex(0, {side, false});
    auto b = fromMemory->createThumbnailAtIndex(0, {side, false});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->width(), b->width());
    for (int y = 0; y < a->height(); y += 37) {
      for (int x = 0; x < a->width(); x += 41) ASSERT_EQ(a->pixelAt(x, y), b->pixelAt(x, y));
    }
  }
  // A file cut short after it was opened fails cleanly.
  std::filesystem::resize_file(path, 3u << 20);
  ns::Error error;
  EXPECT_EQ(fromFile->createImageAtIndex(0, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::Malformed));
}

TEST(LargeImageTest, OnlyAReducibleDecodeGetsPastTheLimits) {
  // Beyond ten times the ceiling nothing is decoded, not even reduced.
  auto source = cg::ImageSource::createWithData(pngHeader(40000, 40000));
  ASSERT_NE(source, nullptr);
  ns::Error error;
  // Even a 100-pixel thumbnail is refused at this size, with TooLarge.
  EXPECT_EQ(source->createThumbnailAtIndex(0, {100, false}, &error), nullptr);
  EXPECT_EQ(error.code, static_cast<long>(cg::ImageErrorCode::TooLarge));
}

// A photograph-like image: gradients under seeded noise, 2100 x 1500 (past the size coded in
// bands; the height ends half-way through a row of MCUs).
cg::ImageRef bandedPhoto() {
  constexpr int kWidth = 2100, kHeight = 1500;
  // Makes sure the image reaches the band threshold, so the JPEG codec takes its banded path.
  static_assert(long{kWidth} * kHeight >= cg::jpeg_bands::kMinPixels);
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  std::uint32_t state = 7;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      // n is 0 to 15; masking with 0xFF wraps any sum past 255.
      std::uint32_t n = state >> 28;
      // Bits 16-23 carry an x gradient and bits 8-15 a y gradient, each plus the noise, and the
      // low byte is x xor y.
      pixels[y * kWidth + x] = 0xFF000000u | ((x * 255 / kWidth + n) & 0xFF) << 16 |
                               ((y * 255 / kHeight + n) & 0xFF) << 8 | ((x ^ y) & 0xFF);
    }
  }
  return cg::Image::createWithPixels(kWidth, kHeight,
                                     reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                     kWidth * 4, cg::ImageAlphaInfo::NoneSkipFirst);
}

// libjpeg's own one-pass encoding, with a restart marker every `restartRows` MCU rows (0: none).
Bytes encodeInOnePass(const cg::Image& image, int restartRows, bool gray = false) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets its size; the buffer is copied out and freed
  // below.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = image.width();
  cinfo.image_height = image.height();
  cinfo.input_components = 4;
  // Reads the 4-byte pixels as they are stored, ignoring the fourth byte.
  cinfo.in_color_space = JCS_EXT_BGRX;
  // jpeg_set_defaults depends on in_color_space, so it must follow it, and the settings after it
  // override its defaults.
  jpeg_set_defaults(&cinfo);
  if (gray) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  // Quality 85 matches the 0.85 passed to JpegCodec::encode below, since that test compares bytes
  // exactly.
  jpeg_set_quality(&cinfo, 85, TRUE);
  cinfo.restart_in_rows = restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  // Feeds one scanline per call, stepping through the image by bytesPerRow.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row[1] = {
        const_cast<JSAMPLE*>(image.data() + cinfo.next_scanline * image.bytesPerRow())};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Compares only width*4 bytes per row, so padding past the pixels may differ between the two
// images. An ASSERT failure returns from this helper only.
void expectSamePixels(const cg::Image& a, const cg::Image& b) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (int y = 0; y < a.height(); ++y) {
    ASSERT_EQ(std::memcmp(a.data() + y * a.bytesPerRow(), b.data() + y * b.bytesPerRow(),
                          static_cast<std::size_t>(a.width()) * 4),
              0)
        << "row " << y;
  }
}

TEST(LargeImageTest, LargeJpegsDecodeInBandsExactlyAsInOnePass) {
  // From memory a large JPEG with restart markers decodes in bands, from a file in one pass: the
  // pixels must agree, with markers every MCU row or every third row (ending mid-band); without
  // markers, and in grey (a scan of one component, whose MCUs are single blocks), in one pass.
  auto photo = bandedPhoto();
  const auto dir = omvi::testing::sandbox();
  const struct {
    int restartRows;
    bool gray;
  } cases[] = {{0, false}, {1, false}, {3, false}, {1, true}};
  for (const auto& [restartRows, gray] : cases) {
    SCOPED_TRACE(testing::Message() << restartRows << (gray ? " grey" : ""));
    Bytes data = encodeInOnePass(*photo, restartRows, gray);
    const auto path = dir / ("restart" + std::to_string(restartRows) + (gray ? "g" : "") + ".jpg");
    // The same bytes go to a file, so that the FILE* overload can be decoded against the in-memory
    // one.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size()));
    // valueOr turns a failed decode into a null ImageRef, which the assertions below catch.
    auto fromMemory = ns::valueOr(cg::JpegCodec::decode(data, 0), cg::ImageRef());
    // The file is closed by fclose when the handle goes out of scope at the end of each case.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    auto inOnePass = ns::valueOr(cg::JpegCodec::decode(file.get(), 0), cg::ImageRef());
    ASSERT_NE(fromMemory, nullptr);
    ASSERT_NE(inOnePass, nullptr);
    expectSamePixels(*fromMemory, *inOnePass);
  }
}

TEST(LargeImageTest, LargeJpegsEncodeInBandsToTheOnePassBytes) {
  // Bands joined at restart markers give exactly libjpeg's one-pass file with a marker per MCU
  // row; the orientation still rides along in the first band's header.
  auto photo = bandedPhoto();
  Bytes banded;
  ASSERT_TRUE(cg::JpegCodec::encode(*photo, 0.85, 1, banded));
  // Encoded with quality 0.85 and orientation 1, the banded output must equal, byte for byte,
  // libjpeg's one-pass file with a restart marker every MCU row.
  EXPECT_EQ(banded, encodeInOnePass(*photo, 1));
  Bytes turned;
  ASSERT_TRUE(cg::JpegCodec::encode(*photo, 0.85, 6, turned));
  auto source = cg::ImageSource::createWithData(turned);
  ASSERT_NE(source, nullptr);
  // Orientation 6 must be reported from the header of the banded file.
  EXPECT_EQ(source->propertiesAtIndex(0).orientation, 6);
  auto decoded = source->createImageAtIndex(0);
  ASSERT_NE(decoded, nullptr);
  // The full decode keeps the stored 1500 rows rather than turning the image.
  EXPECT_EQ(decoded->height(), 1500);
  // The oriented file decodes to the same pixels as the unoriented one, so the orientation changes
  // only the header.
  expectSamePixels(*decoded, **cg::JpegCodec::decode(banded, 0));
}

}  // namespace
