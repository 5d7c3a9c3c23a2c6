#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace av {

// A media time as a rational number of seconds (the device's CMTime): `value` / `timescale`. An
// invalid time (timescale 0) stands for "not known"; positive infinity is valid and later than
// every finite time. Arithmetic keeps the larger timescale and is exact unless the result
// overflows. Plain value type.
struct Time {
  std::int64_t value = 0;
  std::int32_t timescale = 0;
  bool positiveInfinity = false;

  static constexpr Time invalid() { return {}; }
  static constexpr Time zero() { return {0, 1}; }
  static constexpr Time make(std::int64_t value, std::int32_t timescale) {
    return {value, timescale};
  }
  static constexpr Time infinity() { return {0, 1, true}; }
  // `seconds` at `timescale`, rounded to the nearest tick.
  static Time makeWithSeconds(double seconds, std::int32_t timescale);

  constexpr bool isValid() const { return timescale > 0; }
  constexpr bool isPositiveInfinity() const { return isValid() && positiveInfinity; }
  constexpr bool isNumeric() const { return isValid() && !positiveInfinity; }
  // 0 for an invalid time.
  constexpr double seconds() const {
    if (!isValid()) return 0.0;
    if (positiveInfinity) return std::numeric_limits<double>::infinity();
    return static_cast<double>(value) / static_cast<double>(timescale);
  }
  // The same time at another timescale, rounded to the nearest tick.
  Time convertScale(std::int32_t newTimescale) const;

  constexpr bool operator==(const Time& other) const = default;
};

// Invalid operands give an invalid result; infinity absorbs finite operands.
Time operator+(const Time& a, const Time& b);
Time operator-(const Time& a, const Time& b);
// `time` × multiplier ÷ divisor at the time's timescale (truncated toward zero).
Time multiplyByRatio(const Time& time, std::int64_t multiplier, std::int64_t divisor);
// Orders by value across timescales; invalid sorts before everything. Equal values at different
// timescales compare equal here (but not with ==).
int compare(const Time& a, const Time& b);
inline Time minimum(const Time& a, const Time& b) { return compare(a, b) <= 0 ? a : b; }
inline Time maximum(const Time& a, const Time& b) { return compare(a, b) >= 0 ? a : b; }

// A start and a duration (the device's CMTimeRange).
struct TimeRange {
  Time start;
  Time duration;

  static constexpr TimeRange make(Time start, Time duration) { return {start, duration}; }
  static TimeRange fromTimeToTime(Time start, Time end) { return {start, end - start}; }
  static constexpr TimeRange invalid() { return {}; }

  constexpr bool isValid() const {
    return start.isValid() && duration.isValid() && !start.positiveInfinity &&
           (duration.positiveInfinity || duration.value >= 0);
  }
  Time end() const { return start + duration; }
  bool isEmpty() const { return !isValid() || (!duration.positiveInfinity && duration.value == 0); }
  // Start inclusive, end exclusive.
  bool containsTime(const Time& time) const {
    return compare(time, start) >= 0 && compare(time, end()) < 0;
  }
  TimeRange intersection(const TimeRange& other) const;

  constexpr bool operator==(const TimeRange& other) const = default;
};

}  // namespace av
