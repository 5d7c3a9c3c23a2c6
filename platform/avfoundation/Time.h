#pragma once

#include <cstdint>

namespace av {

// A media time as a rational number of seconds (the device's CMTime): `value` / `timescale`. An
// invalid time (timescale 0) stands for "not known". Plain value type.
struct Time {
  std::int64_t value = 0;
  std::int32_t timescale = 0;

  static constexpr Time invalid() { return {}; }
  static constexpr Time make(std::int64_t value, std::int32_t timescale) {
    return {value, timescale};
  }

  constexpr bool isValid() const { return timescale > 0; }
  // 0 for an invalid time.
  constexpr double seconds() const {
    return isValid() ? static_cast<double>(value) / static_cast<double>(timescale) : 0.0;
  }

  constexpr bool operator==(const Time& other) const = default;
};

}  // namespace av
