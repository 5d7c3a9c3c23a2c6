/*
 * Makes dates from the process wall clock, or from any system_clock point, by turning its time
 * since the epoch into fractional seconds.
 */
#include "platform/foundation/Date.h"

#include "platform/base/Clock.h"

namespace ns {

Date Date::now() { return fromTimePoint(base::Clock::wallNow()); }

Date Date::fromTimePoint(std::chrono::system_clock::time_point point) {
  using Seconds = std::chrono::duration<double>;
  return Date(std::chrono::duration_cast<Seconds>(point.time_since_epoch()).count());
}

}  // namespace ns
