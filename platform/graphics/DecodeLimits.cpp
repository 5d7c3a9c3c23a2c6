/*
 * Keeps the four decode ceilings in one set of atomics, made on first use and read or written
 * without a lock, and registers a process reset hook that puts the header's defaults back. The
 * frame checks compare declared sides with fixed side ceilings and the current pixel ceiling.
 * fittingLongSide searches down from an estimate for the largest proportional size that
 * allowsFrame accepts.
 */
#include "platform/graphics/DecodeLimits.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/base/ProcessState.h"

namespace cg {
namespace {

struct Limits {
  std::atomic<std::uint64_t> pixels{DecodeLimits::kDefaultMaxPixelCount};
  std::atomic<std::uint64_t> animation{DecodeLimits::kDefaultMaxAnimationPixelCount};
  std::atomic<std::uint64_t> working{DecodeLimits::kDefaultMaxWorkingBytes};
  std::atomic<std::uint64_t> total{DecodeLimits::kDefaultMaxTotalBytes};

  // The hook is added once, because limits() builds this object only once, as a function-local
  // static.
  Limits() {
    base::ProcessState::addResetHook("cg.DecodeLimits", [this] {
      pixels = DecodeLimits::kDefaultMaxPixelCount;
      animation = DecodeLimits::kDefaultMaxAnimationPixelCount;
      working = DecodeLimits::kDefaultMaxWorkingBytes;
      total = DecodeLimits::kDefaultMaxTotalBytes;
    });
  }
};

Limits& limits() {
  static Limits l;
  return l;
}

}  // namespace

std::uint64_t DecodeLimits::maxPixelCount() { return limits().pixels; }

void DecodeLimits::setMaxPixelCount(std::uint64_t pixels) { limits().pixels = pixels; }

std::uint64_t DecodeLimits::maxAnimationPixelCount() { return limits().animation; }

void DecodeLimits::setMaxAnimationPixelCount(std::uint64_t pixels) { limits().animation = pixels; }

std::uint64_t DecodeLimits::maxWorkingBytes() { return limits().working; }

void DecodeLimits::setMaxWorkingBytes(std::uint64_t bytes) { limits().working = bytes; }

std::uint64_t DecodeLimits::maxTotalBytes() { return limits().total; }

void DecodeLimits::setMaxTotalBytes(std::uint64_t bytes) { limits().total = bytes; }

bool DecodeLimits::allowsFrame(std::uint64_t width, std::uint64_t height) {
  // The product is computed only after both sides pass 32767, so it stays far below the uint64
  // range.
  return width > 0 && height > 0 && width <= 32767 && height <= 32767 &&
         width * height <= maxPixelCount();
}

bool DecodeLimits::allowsReducedSource(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= 1'000'000 && height <= 1'000'000 &&
         width * height <= 10 * maxPixelCount();
}

std::uint64_t DecodeLimits::fittingLongSide(std::uint64_t width, std::uint64_t height,
                                            std::uint64_t longSide) {
  if (width == 0 || height == 0 || longSide == 0) return 0;
  const std::uint64_t imageLong = std::max(width, height);
  auto sideAt = [&](std::uint64_t side, std::uint64_t target) {
    // Scales a side so that the image's long side becomes `target`, rounding up and never below 1.
    // For a 4000x3001 image at target 1000, the short side is (3001000 + 3999) / 4000 = 751.
    return std::max<std::uint64_t>(1, (side * target + imageLong - 1) / imageLong);
  };
  auto fits = [&](std::uint64_t target) {
    return allowsFrame(sideAt(width, target), sideAt(height, target));
  };
  // A first guess from the ceilings, then down a pixel at a time past the rounding.
  double scale = std::min(1.0, 32767.0 / static_cast<double>(imageLong));
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  if (pixels > 0) {
    // For 20000x10000 with the default ceiling, the guess is floor(20000 * sqrt(1e8 / 2e8)) =
    // 14142. The short side becomes 7071, and 14142 * 7071 = 99,998,082 fits.
    scale = std::min(scale, std::sqrt(static_cast<double>(maxPixelCount()) / pixels));
  }
  std::uint64_t target = std::min<std::uint64_t>(
      longSide, static_cast<std::uint64_t>(std::floor(static_cast<double>(imageLong) * scale)));
  while (target > 0 && !fits(target)) --target;
  return target;
}

}  // namespace cg
