#pragma once

#include <chrono>
#include <compare>

namespace ns {

// The device's reference date (2001-01-01 UTC) in seconds after the Unix epoch.
inline constexpr double kSecondsFrom1970To2001 = 978307200.0;

// A point in time as seconds since 1970 (UTC), the device's NSDate. `now()` reads the process
// clock (base::Clock), so dates follow the manual clock in tests. Plain value type.
class Date {
 public:
  constexpr Date() = default;

  static Date now();
  static constexpr Date dateWithTimeIntervalSince1970(double seconds) { return Date(seconds); }
  static Date fromTimePoint(std::chrono::system_clock::time_point point);

  constexpr double timeIntervalSince1970() const { return seconds_; }
  // What the system hands pages as a date: milliseconds since 1970, with the fraction kept.
  constexpr double millisecondsSince1970() const { return seconds_ * 1000.0; }
  constexpr double timeIntervalSinceDate(Date other) const { return seconds_ - other.seconds_; }
  constexpr Date dateByAddingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

  constexpr auto operator<=>(const Date&) const = default;

 private:
  constexpr explicit Date(double seconds) : seconds_(seconds) {}

  double seconds_ = 0;
};

}  // namespace ns
