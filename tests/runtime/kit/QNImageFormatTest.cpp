/*
 * Checks that `QNImageFormat` identifies pictures from their first bytes and answers the QN format
 * codes. It also checks that each code, including an unknown one, has a display name.
 */
#include "runtime/kit/QNImageFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Converting a plain literal stops at the first zero byte, which is why literals with embedded
// zeros are built with an explicit length.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(QNImageFormatTest, TellsFormatsBySignatureWithTheAppsCodes) {
  struct Case {
    const char* label;
    std::vector<std::uint8_t> data;
    int expected;
  };
  // Only two container brands are known. The third brand, the five-byte "short riff", plain text
  // and empty data all fall to Undefined.
  const Case cases[] = {
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, QNImageFormatJPEG},
      {"png", bytes("\x89PNG\r\n\x1a\n...."), QNImageFormatPNG},
      {"gif", bytes("GIF89a......"), QNImageFormatGIF},
      {"tiff little-endian", {'I', 'I', 42, 0, 8, 0, 0, 0}, QNImageFormatTIFF},
      {"tiff big-endian", {'M', 'M', 0, 42, 0, 0, 0, 8}, QNImageFormatTIFF},
      {"webp", bytes(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), QNImageFormatWebP},
      {"heic",
       bytes(std::string("\0\0\0\x18"
                         "ftypheic\0\0\0\0",
                         16)),
       QNImageFormatHEIC},
      {"heif",
       bytes(std::string("\0\0\0\x18"
                         "ftypmif1\0\0\0\0",
                         16)),
       QNImageFormatHEIF},
      {"avif",
       bytes(std::string("\0\0\0\x18"
                         "ftypavif\0\0\0\0",
                         16)),
       QNImageFormatUndefined},
      {"short riff", bytes("RIFF\x10\0\0"), QNImageFormatUndefined},
      {"text", bytes("hello world"), QNImageFormatUndefined},
      {"empty", {}, QNImageFormatUndefined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The label traced here names the failing case, since the loop runs a single check for all of
    // them.
    EXPECT_EQ(QNImageFormat::qn_imageFormat(c.data), c.expected);
  }
}

TEST(QNImageFormatTest, NamesEveryCode) {
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(QNImageFormatJPEG), "JPEG");
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(QNImageFormatPNG), "PNG");
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(QNImageFormatGIF), "GIF");
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(QNImageFormatTIFF), "TIFF");
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(QNImageFormatWebP), "WebP");
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(QNImageFormatHEIC), "HEIC");
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(QNImageFormatHEIF), "HEIF");
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(QNImageFormatUndefined), "Undefined");
  // Any value without a defined code, such as 42, is named "Undefined".
  EXPECT_EQ(QNImageFormat::qn_imageFormatStr(42), "Undefined");
}

}  // namespace
