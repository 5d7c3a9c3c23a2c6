/*
 * Does the arithmetic on rational media times. Each operation first handles invalid and infinite
 * operands. Finite times are carried in 128-bit integers so that products of a value and a
 * timescale cannot overflow, and results are clamped back to 64 bits.
 */
#include "platform/avfoundation/Time.h"

#include <cmath>
#include <numeric>

namespace av {
namespace {

using Wide = __int128;

// Saturates instead of wrapping, so an overflowing sum stays at the int64 limit.
std::int64_t clampWide(Wide v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Rounds half away from zero.
Wide divideRounded(Wide numerator, Wide denominator) {
  // Normalizing the sign keeps the rounding symmetric: 7/2 gives 4 and -7/2 gives -4.
  if (denominator < 0) numerator = -numerator, denominator = -denominator;
  Wide half = denominator / 2;
  return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

// Both times at one timescale: the larger one when it holds the other exactly, else their
// least common multiple (when that fits), else the larger.
std::int32_t commonScale(std::int32_t a, std::int32_t b) {
  if (a == b) return a;
  // For example, 30 and 1000 give 3000, and 600 and 44100 give 88200. If the result does not fit
  // in 32 bits, the larger scale is used and values are rounded.
  std::int64_t lcm = std::lcm(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
  if (lcm <= std::numeric_limits<std::int32_t>::max()) return static_cast<std::int32_t>(lcm);
  return std::max(a, b);
}

Time combine(const Time& a, const Time& b, int sign) {
  if (!a.isValid() || !b.isValid()) return Time::invalid();
  if (a.positiveInfinity || b.positiveInfinity) {
    // Infinity minus infinity has no value.
    if (sign < 0 && b.positiveInfinity) return Time::invalid();
    return Time::infinity();
  }
  std::int32_t scale = commonScale(a.timescale, b.timescale);
  // For example, 1/30 at scale 3000 becomes 100.
  Wide va = divideRounded(Wide(a.value) * scale, a.timescale);
  Wide vb = divideRounded(Wide(b.value) * scale, b.timescale);
  return Time::make(clampWide(va + sign * vb), scale);
}

}  // namespace

Time Time::makeWithSeconds(double seconds, std::int32_t timescale) {
  if (timescale <= 0 || std::isnan(seconds)) return invalid();
  if (std::isinf(seconds) && seconds > 0) return infinity();
  // For example, 1.5 s at timescale 600 becomes 900.
  return make(static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale);
}

Time Time::convertScale(std::int32_t newTimescale) const {
  if (!isValid() || newTimescale <= 0) return invalid();
  if (positiveInfinity) return infinity();
  // For example, 1/3 converted to 1000 gives 333.
  return make(clampWide(divideRounded(Wide(value) * newTimescale, timescale)), newTimescale);
}

Time operator+(const Time& a, const Time& b) { return combine(a, b, 1); }
Time operator-(const Time& a, const Time& b) { return combine(a, b, -1); }

Time multiplyByRatio(const Time& time, std::int64_t multiplier, std::int64_t divisor) {
  if (!time.isValid() || divisor == 0) return Time::invalid();
  if (time.positiveInfinity) return time;
  // The division truncates: a value of 10 times 1 over 3 gives 3.
  return Time::make(clampWide(Wide(time.value) * multiplier / divisor), time.timescale);
}

int compare(const Time& a, const Time& b) {
  // Two invalid times compare equal; an invalid one before a valid one gives -1.
  if (!a.isValid() || !b.isValid()) return a.isValid() - b.isValid();
  if (a.positiveInfinity || b.positiveInfinity) return a.positiveInfinity - b.positiveInfinity;
  // Cross-multiplying compares the times exactly, without converting them to one timescale.
  Wide left = Wide(a.value) * b.timescale;
  Wide right = Wide(b.value) * a.timescale;
  return left < right ? -1 : left > right ? 1 : 0;
}

TimeRange TimeRange::intersection(const TimeRange& other) const {
  if (!isValid() || !other.isValid()) return invalid();
  Time s = maximum(start, other.start);
  Time e = minimum(end(), other.end());
  // A range that does not overlap gives an empty range at the later start, with zero duration at
  // that start's timescale.
  if (compare(e, s) <= 0) return make(s, Time::make(0, s.timescale));
  return fromTimeToTime(s, e);
}

}  // namespace av
