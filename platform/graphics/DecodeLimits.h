#pragma once

#include <cstdint>

namespace cg {

// Process-wide ceilings that every decoder checks against the sizes an image declares, before it
// allocates anything: one frame's pixel count, and the pixels of all frames of an animation
// together. Thread-safe; a reset puts the defaults back.
class DecodeLimits {
 public:
  static constexpr std::uint64_t kDefaultMaxPixelCount = 100'000'000;
  static constexpr std::uint64_t kDefaultMaxAnimationPixelCount = 250'000'000;
  // Working memory a decoder may hold besides the pixels it returns, such as the whole-image
  // coefficient buffers of a progressive JPEG: enough for a 108-megapixel photo.
  static constexpr std::uint64_t kDefaultMaxWorkingBytes = 768ull << 20;
  // Memory all decodes running at once may hold together (see DecodeBudget): room for the largest
  // single decode the ceilings above let through.
  static constexpr std::uint64_t kDefaultMaxTotalBytes = 1280ull << 20;

  static std::uint64_t maxPixelCount();
  static void setMaxPixelCount(std::uint64_t pixels);
  static std::uint64_t maxAnimationPixelCount();
  static void setMaxAnimationPixelCount(std::uint64_t pixels);
  static std::uint64_t maxWorkingBytes();
  static void setMaxWorkingBytes(std::uint64_t bytes);
  static std::uint64_t maxTotalBytes();
  static void setMaxTotalBytes(std::uint64_t bytes);

  // Whether a frame of this size may be decoded (positive sides within the drawing surfaces'
  // 32767-pixel limit and a pixel count within the ceiling).
  static bool allowsFrame(std::uint64_t width, std::uint64_t height);
  // Whether an image of this declared size may be read at all, to be decoded at a reduced size:
  // up to ten times the pixel ceiling, which bounds the work a small file can ask for.
  static bool allowsReducedSource(std::uint64_t width, std::uint64_t height);
  // The longest longer side, at most `longSide`, at which an image of this size scaled in
  // proportion (each side rounded up) is a frame `allowsFrame` accepts; 0 when none is.
  static std::uint64_t fittingLongSide(std::uint64_t width, std::uint64_t height,
                                       std::uint64_t longSide);
};

}  // namespace cg
