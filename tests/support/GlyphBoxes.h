#pragma once

// Missing-glyph boxes on screenshots. A character that no installed font has is drawn by the text
// engine as a box (a frame around its code in small hex digits). What a text's boxes look like is
// learnt from the same screen drawn without the fonts for Chinese: a screenshot shows a box when
// it holds one of those pictures.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/CGImage.h"

namespace omvi::testing {

// fontconfig's set-up as the system has it, without the fonts for Chinese, Japanese or Korean.
inline std::string fontConfigWithoutChinese() {
  std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
      "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n<selectfont><rejectfont>";
  for (const char* language : {"zh-cn", "zh-tw", "zh-hk", "ja", "ko"}) {
    text += std::string("<pattern><patelt name=\"lang\"><string>") + language +
            "</string></patelt></pattern>";
  }
  return text + "</rejectfont></selectfont>\n</fontconfig>\n";
}

// The same as a file, for another process (FONTCONFIG_FILE).
inline std::filesystem::path writeFontConfigWithoutChinese(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const auto file = folder / "fonts.conf";
  std::ofstream(file) << fontConfigWithoutChinese();
  return file;
}

// A region of a screenshot, in its pixels.
struct PixelRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

namespace glyph_boxes_detail {

inline cg::Pixel backgroundOf(const cg::Image& shot, const PixelRegion& r) {
  std::map<std::uint32_t, int> counts;
  for (int j = r.y; j < r.y + r.height; ++j) {
    for (int i = r.x; i < r.x + r.width; ++i) {
      const cg::Pixel p = shot.pixelAt(i, j);
      ++counts[(std::uint32_t{p.r} << 24) | (std::uint32_t{p.g} << 16) | (std::uint32_t{p.b} << 8) |
               p.a];
    }
  }
  std::uint32_t most = 0;
  int seen = -1;
  for (const auto& [colour, count] : counts) {
    if (count > seen) {
      most = colour;
      seen = count;
    }
  }
  return {static_cast<std::uint8_t>(most >> 24), static_cast<std::uint8_t>(most >> 16),
          static_cast<std::uint8_t>(most >> 8), static_cast<std::uint8_t>(most)};
}

inline int difference(const cg::Pixel& a, const cg::Pixel& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

inline PixelRegion clipped(const cg::Image& shot, PixelRegion r) {
  const int x1 = std::min(shot.width(), r.x + r.width),
            y1 = std::min(shot.height(), r.y + r.height);
  r.x = std::max(0, r.x);
  r.y = std::max(0, r.y);
  r.width = std::max(0, x1 - r.x);
  r.height = std::max(0, y1 - r.y);
  return r;
}

}  // namespace glyph_boxes_detail

// The marks of a region, left to right, each cut out at the rows it uses: runs of columns that
// differ from the background. On a screen drawn without a font for the text, one box a character.
inline std::vector<cg::ImageRef> marksIn(const cg::Image& shot, PixelRegion region) {
  using namespace glyph_boxes_detail;
  const PixelRegion r = clipped(shot, region);
  std::vector<cg::ImageRef> marks;
  if (r.width == 0 || r.height == 0) return marks;
  const cg::Pixel bg = backgroundOf(shot, r);
  auto ink = [&](int i, int j) { return difference(shot.pixelAt(i, j), bg) > 24; };
  int start = -1;
  for (int i = r.x; i <= r.x + r.width; ++i) {
    bool used = false;
    for (int j = r.y; i < r.x + r.width && j < r.y + r.height && !used; ++j) used = ink(i, j);
    if (used && start < 0) start = i;
    if (!used && start >= 0) {
      int top = r.y + r.height, bottom = r.y - 1;
      for (int j = r.y; j < r.y + r.height; ++j) {
        for (int k = start; k < i; ++k) {
          if (ink(k, j)) {
            top = std::min(top, j);
            bottom = std::max(bottom, j);
          }
        }
      }
      marks.push_back(shot.croppedToRect(cg::Rect::make(start, top, i - start, bottom - top + 1)));
      start = -1;
    }
  }
  return marks;
}

// Whether `mark` shows anywhere in the region, every pixel within a few levels.
inline bool showsMark(const cg::Image& shot, PixelRegion region, const cg::Image& mark) {
  using namespace glyph_boxes_detail;
  const PixelRegion r = clipped(shot, region);
  for (int y = r.y; y + mark.height() <= r.y + r.height; ++y) {
    for (int x = r.x; x + mark.width() <= r.x + r.width; ++x) {
      bool same = true;
      for (int j = 0; j < mark.height() && same; ++j) {
        for (int i = 0; i < mark.width() && same; ++i) {
          same = difference(shot.pixelAt(x + i, y + j), mark.pixelAt(i, j)) <= 6;
        }
      }
      if (same) return true;
    }
  }
  return false;
}

}  // namespace omvi::testing
