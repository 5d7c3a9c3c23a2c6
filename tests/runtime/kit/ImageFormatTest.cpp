/*
 * Checks that format detection reads only the leading signature bytes and answers the app's own
 * format codes, and that every code, known or not, maps to a display name.
 */
#include "runtime/kit/ImageFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds bytes from a `std::string`. A plain literal converted to `std::string` stops at its first
// zero byte, so data with embedded zeros passes an explicit length.
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ImageFormatTest, TellsFormatsBySignatureWithTheAppsCodes) {
  struct Case {
    const char* label;
    std::vector<std::uint8_t> data;
    int expected;
  };
  // Three cases share the same container layout and differ only in the brand text: two brands map
  // to HEIC and HEIF, while the third gives Undefined. "short riff" loses everything after its
  // first zero byte, leaving five bytes, too few to match. Text and empty input also give
  // Undefined.
  const Case cases[] = {
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, omvi::kit::ImageFormatJPEG},
      {"png", bytes("\x89PNG\r\n\x1a\n...."), omvi::kit::ImageFormatPNG},
      {"gif", bytes("GIF89a......"), omvi::kit::ImageFormatGIF},
      {"tiff little-endian", {'I', 'I', 42, 0, 8, 0, 0, 0}, omvi::kit::ImageFormatTIFF},
      {"tiff big-endian", {'M', 'M', 0, 42, 0, 0, 0, 8}, omvi::kit::ImageFormatTIFF},
      {"webp", bytes(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), omvi::kit::ImageFormatWebP},
      {"heic",
       bytes(std::string("\0\0\0\x18"
                         "ftypheic\0\0\0\0",
                         16)),
       omvi::kit::ImageFormatHEIC},
      {"heif",
       bytes(std::string("\0\0\0\x18"
                         "ftypmif1\0\0\0\0",
                         16)),
       omvi::kit::ImageFormatHEIF},
      {"avif",
       bytes(std::string("\0\0\0\x18"
                         "ftypavif\0\0\0\0",
                         16)),
       omvi::kit::ImageFormatUndefined},
      {"short riff", bytes("RIFF\x10\0\0"), omvi::kit::ImageFormatUndefined},
      {"text", bytes("hello world"), omvi::kit::ImageFormatUndefined},
      {"empty", {}, omvi::kit::ImageFormatUndefined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // `SCOPED_TRACE` tags any failure with the case label, since all cases share this one check.
    EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormat(c.data), c.expected);
  }
}

TEST(ImageFormatTest, NamesEveryCode) {
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(omvi::kit::ImageFormatJPEG), "JPEG");
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(omvi::kit::ImageFormatPNG), "PNG");
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(omvi::kit::ImageFormatGIF), "GIF");
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(omvi::kit::ImageFormatTIFF), "TIFF");
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(omvi::kit::ImageFormatWebP), "WebP");
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(omvi::kit::ImageFormatHEIC), "HEIC");
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(omvi::kit::ImageFormatHEIF), "HEIF");
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(omvi::kit::ImageFormatUndefined),
            "Undefined");
  // A value outside the defined codes, here 42, is named "Undefined" rather than failing.
  EXPECT_EQ(omvi::kit::ImageFormat::qn_imageFormatStr(42), "Undefined");
}

}  // namespace
