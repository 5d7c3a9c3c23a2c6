#include "editor/photo/QNScaleSizeModel.h"

#include <algorithm>
#include <numeric>

namespace {

// The sizes come from the page, so the divisor is found by Euclid's method rather than by
// counting down from the smaller side, which takes billions of steps for large coprime values.
// Only called with both values at least 1, where the largest common divisor is the same.
std::int32_t commonDivisor(std::int32_t width, std::int32_t height) {
  return std::gcd(width, height);
}

}  // namespace

std::int32_t QNScaleSizeModel::aspectWidth(std::int32_t width, std::int32_t height) {
  if (std::min(width, height) < 1) return width;
  return width / commonDivisor(width, height);
}

std::int32_t QNScaleSizeModel::aspectHeight(std::int32_t width, std::int32_t height) {
  if (std::min(width, height) < 1) return height;
  return height / commonDivisor(width, height);
}
