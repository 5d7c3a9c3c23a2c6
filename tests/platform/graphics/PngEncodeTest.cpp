/*
 * Encodes synthetic photos with cg::PngCodec and checks the files against an independent libpng
 * decode and against libpng's own writer. Each file must pick RGB or RGBA from the pixel values,
 * decode to exactly the straight bytes of expectedRgba, and read back through the codec's own
 * decoder. The row-streaming encode is driven by a fill callback and a byte sink: it must give the
 * same bytes as encoding the whole image, never ask for more than an eighth of the height at once,
 * and fail whenever rows, the sink or the alpha choice let it down.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/PngCodec.h"
#include "tests/platform/graphics/PhotoFixtures.h"

namespace {

using graphics_test::expectedRgba;
using graphics_test::photoLike;

// colourType stays -1 and the size stays 0 when the file is too short or libpng rejects it, so the
// size assertions then fail.
struct Decoded {
  int colourType = -1;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight
};

// Decoded by libpng itself, apart from the codec under test.
Decoded decodeWithLibpng(const std::vector<std::uint8_t>& data) {
  Decoded out;
  // In a PNG, byte 25 is the IHDR colour type, after the 8-byte signature, the chunk length and
  // type, width, height and bit depth. Type 2 is RGB and 6 is RGBA.
  if (data.size() > 25) out.colourType = data[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return out;
  // libpng converts any colour type to 8-bit RGBA, so an RGB file compares against expectedRgba
  // with alpha 255.
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // A stride of 0 lets libpng use packed rows. A failed read clears the bytes, so the equality
  // check fails.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) out.rgba.clear();
  return out;
}

TEST(PngEncodeTest, WritesRgbWhenEveryPixelIsOpaqueAndRgbaOtherwise) {
  struct Case {
    const char* label;
    int width, height;
    std::function<std::uint8_t(int, int)> alpha;
    int colourType;
  };
  // The lone translucent pixel is the very last one, so a colour type chosen without scanning
  // every pixel fails. The panorama holds alpha 0 at every 256th column.
  const Case cases[] = {
      {"opaque camera photo in an alpha buffer", 4032, 3024, [](int, int) { return 255; }, 2},
      {"one translucent pixel at the end", 4032, 3024,
       [](int x, int y) { return x == 4031 && y == 3023 ? 200 : 255; }, 6},
      {"translucent wide panorama", 12000, 300, [](int x, int) { return x % 256; }, 6},
      {"tiny opaque", 3, 2, [](int, int) { return 255; }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto image = photoLike(c.width, c.height, c.alpha);
    ASSERT_NE(image, nullptr);
    // photoLike images report alpha even when opaque, so type 2 must come from the pixel values,
    // not from this flag.
    ASSERT_TRUE(image->hasAlpha());
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cg::PngCodec::encode(*image, png));
    Decoded decoded = decodeWithLibpng(png);
    EXPECT_EQ(decoded.colourType, c.colourType);
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, c.height);
    EXPECT_TRUE(decoded.rgba == expectedRgba(*image));
    // The codec's own decoder reads it back too.
    auto again = ns::valueOr(cg::PngCodec::decode(png), cg::ImageRef());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->hasAlpha(), c.colourType == 6);
    EXPECT_EQ(again->pixelAt(c.width / 2, c.height / 2), image->pixelAt(c.width / 2, c.height / 2));
  }
}

TEST(PngEncodeTest, ABandedCameraPhotoStaysCloseToOneStreamAtTheDefaultLevel) {
  auto image = photoLike(4032, 3024, [](int, int) { return 255; });
  std::vector<std::uint8_t> banded;
  ASSERT_TRUE(cg::PngCodec::encode(*image, banded));
  // libpng's own writer, one stream at level 6 with its adaptive filters.
  png_image writer{};
  writer.version = PNG_IMAGE_VERSION;
  writer.width = 4032;
  writer.height = 3024;
  // RGB matches the colour type the codec is expected to choose for this opaque image.
  writer.format = PNG_FORMAT_RGB;
  const auto rgb = graphics_test::rgbOfRgba(expectedRgba(*image));
  png_alloc_size_t size = 0;
  // A null buffer makes libpng only report the needed size. The second call writes into a buffer
  // of that size.
  ASSERT_TRUE(png_image_write_to_memory(&writer, nullptr, &size, 0, rgb.data(), 0, nullptr));
  std::vector<std::uint8_t> reference(size);
  ASSERT_TRUE(
      png_image_write_to_memory(&writer, reference.data(), &size, 0, rgb.data(), 0, nullptr));
  // The codec may be at most 10% larger, e.g. 22 MB against a 20 MB reference.
  EXPECT_LT(static_cast<double>(banded.size()), static_cast<double>(size) * 1.10);
}

// Rows made band by band while they are encoded give the file the whole picture gives, without
// ever being asked for the whole picture at once.
TEST(PngEncodeTest, RowsMadeInBandsEncodeAsTheWholePicture) {
  for (const bool translucent : {false, true}) {
    SCOPED_TRACE(translucent ? "translucent" : "opaque");
    auto image = photoLike(4032, 3024, [&](int x, int) { return translucent ? x % 256 : 255; });
    ASSERT_NE(image, nullptr);
    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(cg::PngCodec::encode(*image, whole));
    // The lock keeps updates to most consistent should fill be called from more than one thread.
    std::mutex asked;
    int most = 0;
    cg::PngCodec::Rows rows;
    rows.width = image->width();
    rows.height = image->height();
    // needsAlpha must be false for the opaque image even though hasAlpha reports true.
    rows.alpha = cg::PngCodec::needsAlpha(*image);
    EXPECT_EQ(rows.alpha, translucent);
    // Copies rows first to end - 1 into the codec's buffer at its stride, width * 4 bytes each.
    rows.fill = [&](int first, int end, std::uint8_t* pixels, std::size_t bytesPerRow) {
      {
        std::lock_guard lock(asked);
        most = std::max(most, end - first);
      }
      for (int y = first; y < end; ++y) {
        std::memcpy(pixels + static_cast<std::size_t>(y - first) * bytesPerRow,
                    image->data() + static_cast<std::size_t>(y) * image->bytesPerRow(),
                    static_cast<std::size_t>(image->width()) * 4);
      }
      return true;
    };
    std::vector<std::uint8_t> streamed;
    ASSERT_TRUE(cg::PngCodec::encode(rows, [&](std::span<const std::uint8_t> bytes) {
      streamed.insert(streamed.end(), bytes.begin(), bytes.end());
      return true;
    }));
    EXPECT_TRUE(streamed == whole);
    // No band may reach 3024 / 8 = 378 rows.
    EXPECT_LT(most, image->height() / 8);
  }
}

// An encode that cannot finish says so: rows that cannot be made, a sink that refuses bytes, or
// a pixel that is not opaque in a picture written without alpha.
TEST(PngEncodeTest, RowsEncodeFailsWhenItCannotFinish) {
  // The single alpha 0 pixel sits at row 2900, late in the image, so only the third case trips on
  // it.
  auto image = photoLike(4032, 3024, [](int x, int y) { return x == 7 && y == 2900 ? 0 : 255; });
  ASSERT_NE(image, nullptr);
  struct Case {
    const char* label;
    int failingRow;        // rows from here cannot be made; -1 for none
    std::size_t sinkRoom;  // bytes the sink takes before refusing
    bool alpha;
  };
  // Rows from 2990 on fail, the sink stops after 1 MiB, or alpha is off although the pixel at
  // (7,2900) is transparent.
  const Case cases[] = {
      {"rows near the end cannot be made", 2990, SIZE_MAX, true},
      {"the sink refuses half way", -1, 1u << 20, true},
      {"a transparent pixel without alpha", -1, SIZE_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    cg::PngCodec::Rows rows;
    rows.width = image->width();
    rows.height = image->height();
    rows.alpha = c.alpha;
    rows.fill = [&](int first, int end, std::uint8_t* pixels, std::size_t bytesPerRow) {
      // Any band reaching past failingRow is refused whole.
      if (c.failingRow >= 0 && end > c.failingRow) return false;
      for (int y = first; y < end; ++y) {
        std::memcpy(pixels + static_cast<std::size_t>(y - first) * bytesPerRow,
                    image->data() + static_cast<std::size_t>(y) * image->bytesPerRow(),
                    static_cast<std::size_t>(image->width()) * 4);
      }
      return true;
    };
    std::size_t taken = 0;
    auto result = cg::PngCodec::encode(rows, [&](std::span<const std::uint8_t> bytes) {
      // A chunk that would cross sinkRoom is refused; with SIZE_MAX nothing is.
      if (taken + bytes.size() > c.sinkRoom) return false;
      taken += bytes.size();
      return true;
    });
    // Only the failure is checked, not what reached the sink.
    EXPECT_FALSE(result.ok());
  }
}

}  // namespace
