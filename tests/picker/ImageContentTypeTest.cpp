/*
 * Checks three picker helpers. Format detection reads a code from the first bytes of data, and
 * type identifiers map codes 0 to 6 both ways. AnimatedGIF thins long GIFs and reads frame delays,
 * tested on GIFs built in memory by gif() and on the frame cap held in the shared picker config.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picker/AnimatedGIF.h"
#include "picker/ImageContentType.h"
#include "picker/QNKVImagePickerConfig.h"
#include "platform/graphics/GifCodec.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/picker/TestImages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each int is narrowed to one byte, so the hex signatures can be written as numbers.
Bytes bytes(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// The characters of `value` as bytes, without a terminating zero.
Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

// `a` is taken by value, so it can be extended and returned without touching the caller's copy.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One 0xFF byte is enough for JPEG and "MM" for TIFF. RIFF data counts as WebP only with "WEBP" at
// bytes 8 to 11, whatever the four size bytes hold. After a 4-byte box size and "ftyp", the brand
// picks 5 (heic, heix, hevc, hevx) or 6 (mif1, msf1); avif and a 3-letter brand give -1.
TEST(ImageContentTypeTest, FormatFromTheFirstBytes) {
  struct Case {
    const char* name;
    Bytes data;
    int expected;
  };
  const Case cases[] = {
      {"empty", {}, -1},
      {"jpeg", bytes({0xFF, 0xD8, 0xFF}), 0},
      {"one 0xFF byte", bytes({0xFF}), 0},
      {"png", bytes({0x89, 'P', 'N', 'G'}), 1},
      {"gif", text("GIF89a"), 2},
      {"tiff little-endian", text("II*"), 3},
      {"tiff big-endian", text("MM"), 3},
      {"11 bytes of RIFF", text("RIFF\x10\0\0\0WEB"), -1},
      {"webp, small size", concat(concat(text("RIFF"), bytes({0x10, 0, 0, 0})), text("WEBP")), 4},
      {"webp, size bytes above 0x7F",
       concat(concat(text("RIFF"), bytes({0x80, 0xFF, 0x9A, 0x01})), text("WEBP")), 4},
      {"riff wave", concat(concat(text("RIFF"), bytes({0x10, 0, 0, 0})), text("WAVE")), -1},
      {"heic", concat(bytes({0, 0, 0, 0x18}), text("ftypheic")), 5},
      {"heix", concat(bytes({0, 0, 0, 0x18}), text("ftypheix")), 5},
      {"hevc", concat(bytes({0, 0, 0, 0x18}), text("ftyphevc")), 5},
      {"hevx", concat(bytes({0, 0, 0, 0x18}), text("ftyphevx")), 5},
      {"mif1", concat(bytes({0, 0, 0, 0x18}), text("ftypmif1")), 6},
      {"msf1", concat(bytes({0, 0, 0, 0x18}), text("ftypmsf1")), 6},
      {"avif", concat(bytes({0, 0, 0, 0x18}), text("ftypavif")), -1},
      {"short iso", concat(bytes({0, 0, 0, 0x18}), text("ftyphei")), -1},
      {"other", text("hello"), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(omvi::picker::ImageContentType::jr_imageFormatForImageData(
                  std::span<const std::uint8_t>(c.data)),
              c.expected)
        << c.name;
  }
  EXPECT_EQ(omvi::picker::ImageContentType::jr_imageFormatForImageData(std::nullopt), -1);
}

// Codes round-trip in the order of `types`. Codes outside 0 to 6 fall back to "public.png",
// matching is case-sensitive, and an unknown or absent identifier gives -1.
TEST(ImageContentTypeTest, TypeIdentifiersBothWays) {
  const char* types[] = {"public.jpeg", "public.png",  "com.compuserve.gif", "public.tiff",
                         "public.webp", "public.heic", "public.heif"};
  for (int code = 0; code < 7; ++code) {
    EXPECT_EQ(omvi::picker::ImageContentType::jr_UTTypeFromImageFormat(code), types[code]);
    EXPECT_EQ(omvi::picker::ImageContentType::jr_imageFormatFromUTType(std::string(types[code])),
              code);
  }
  EXPECT_EQ(omvi::picker::ImageContentType::jr_UTTypeFromImageFormat(-1), "public.png");
  EXPECT_EQ(omvi::picker::ImageContentType::jr_UTTypeFromImageFormat(42), "public.png");
  EXPECT_EQ(omvi::picker::ImageContentType::jr_imageFormatFromUTType(std::nullopt), -1);
  EXPECT_EQ(omvi::picker::ImageContentType::jr_imageFormatFromUTType(std::string("PUBLIC.JPEG")),
            -1);
  EXPECT_EQ(omvi::picker::ImageContentType::jr_imageFormatFromUTType(std::string("public.avif")),
            -1);
}

// Frames are 4 x 4, with the red channel equal to the frame index mod 256, so neighbouring frames
// differ. Every frame has the same delay. EXPECT rather than ASSERT is used because the helper
// returns a value.
Bytes gif(std::size_t frames, double delay) {
  std::vector<cg::GifCodec::Frame> list;
  for (std::size_t i = 0; i < frames; ++i) {
    auto shade = static_cast<std::uint8_t>(i % 256);
    list.push_back({picker_test::bitmap(4, 4,
                                        [shade](int, int) {
                                          return cg::Pixel{shade, 0, 0, 255};
                                        }),
                    delay});
  }
  Bytes out;
  EXPECT_TRUE(cg::GifCodec::encode(list, 0, out));
  return out;
}

// 50 frames are all kept at their own pace. 300 keep every 2nd frame, 150 of them, each shown
// twice as long, so the total stays 300 × 0.05 = 15 s. 500 keep every 3rd, 167 = ceil(500 / 3).
// 1000 also step by 3 but stop at 200 frames, giving 200 × 0.05 × 3 = 30 s.
TEST(AnimatedGIFTest, LongGifsKeepEveryStepthFrameAndPlayFaster) {
  struct Case {
    std::size_t frames;
    std::size_t kept;
    double factor;
  };
  for (const Case& c :
       {Case{50, 50, 1}, Case{300, 150, 2}, Case{500, 167, 3}, Case{1000, 200, 3}}) {
    SCOPED_TRACE(c.frames);
    Bytes data = gif(c.frames, 0.05);
    auto animated =
        omvi::picker::AnimatedGIF::sd_kv_animatedGIFWithData(std::span<const std::uint8_t>(data));
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->images().size(), c.kept);
    EXPECT_NEAR(animated->duration(), static_cast<double>(c.kept) * 0.05 * c.factor, 1e-3);
  }
}

// Delays of 0 and 0.01 s are both read as 0.1 s, so three frames last 0.3 s. A one-frame GIF gives
// an image with no animation frames, while absent data or bytes that only begin like a GIF give
// nullptr.
TEST(AnimatedGIFTest, ShortDelaysLastATenthAndOneFrameIsAStill) {
  for (double delay : {0.0, 0.01}) {
    Bytes data = gif(3, delay);
    auto source = cg::ImageSource::createWithData(std::span<const std::uint8_t>(data));
    ASSERT_TRUE(source);
    EXPECT_FLOAT_EQ(omvi::picker::AnimatedGIF::sd_frameDurationAtIndex(0, *source), 0.1f) << delay;
    auto animated =
        omvi::picker::AnimatedGIF::sd_kv_animatedGIFWithData(std::span<const std::uint8_t>(data));
    EXPECT_NEAR(animated->duration(), 0.3, 1e-6);
  }
  Bytes still = gif(1, 0.5);
  auto image =
      omvi::picker::AnimatedGIF::sd_kv_animatedGIFWithData(std::span<const std::uint8_t>(still));
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->images().empty());
  EXPECT_EQ(omvi::picker::AnimatedGIF::sd_kv_animatedGIFWithData(std::nullopt), nullptr);
  Bytes junk = text("GIF-not-really");
  EXPECT_EQ(
      omvi::picker::AnimatedGIF::sd_kv_animatedGIFWithData(std::span<const std::uint8_t>(junk)),
      nullptr);
}

TEST(AnimatedGIFTest, TheCapComesFromThePickerConfig) {
  auto config = QNKVImagePickerConfig::sharedInstance();
  config->setGifPreviewMaxImagesCount(10);
  Bytes data = gif(40, 0.05);
  auto animated =
      omvi::picker::AnimatedGIF::sd_kv_animatedGIFWithData(std::span<const std::uint8_t>(data));
  // The cap is restored to 200 before the ASSERT, so a failure here cannot leave the cap of 10 in
  // the shared config for later tests.
  config->setGifPreviewMaxImagesCount(200);
  ASSERT_TRUE(animated);
  EXPECT_EQ(animated->images().size(), 10u);
}

}  // namespace
