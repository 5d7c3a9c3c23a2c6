#include "platform/graphics/DecodeLimits.h"

#include <atomic>

#include "platform/base/ProcessState.h"

namespace cg {
namespace {

struct Limits {
  std::atomic<std::uint64_t> pixels{DecodeLimits::kDefaultMaxPixelCount};
  std::atomic<std::uint64_t> animation{DecodeLimits::kDefaultMaxAnimationPixelCount};
  std::atomic<std::uint64_t> working{DecodeLimits::kDefaultMaxWorkingBytes};

  Limits() {
    base::ProcessState::addResetHook("cg.DecodeLimits", [this] {
      pixels = DecodeLimits::kDefaultMaxPixelCount;
      animation = DecodeLimits::kDefaultMaxAnimationPixelCount;
      working = DecodeLimits::kDefaultMaxWorkingBytes;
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

bool DecodeLimits::allowsFrame(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= 32767 && height <= 32767 &&
         width * height <= maxPixelCount();
}

bool DecodeLimits::allowsReducedSource(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= 1'000'000 && height <= 1'000'000 &&
         width * height <= 10 * maxPixelCount();
}

}  // namespace cg
