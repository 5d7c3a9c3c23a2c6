/*
 * Builds dates by filling a std::tm and letting mktime normalize it in the process time zone, and
 * formats dates for the picker. dateWithYear starts from zeroed fields, so its time is 00:00:00.
 * dateWithHour copies today's local fields and then replaces only the clock fields.
 */
#include "runtime/kit/QNPTDate.h"

#include <cmath>
#include <ctime>

#include "platform/foundation/DateFormatter.h"

namespace {

ns::Date dateOf(std::tm fields) {
  // -1 lets mktime decide whether daylight saving applies on that date; the zeroed 0 would force
  // standard time.
  fields.tm_isdst = -1;
  return ns::Date::dateWithTimeIntervalSince1970(static_cast<double>(std::mktime(&fields)));
}

}  // namespace

ns::Date QNPTDate::dateWithYear(long year, long month, long day) {
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, so 2024-03-05 becomes tm_year 124, tm_mon 2,
  // tm_mday 5.
  fields.tm_year = static_cast<int>(year - 1900);
  fields.tm_mon = static_cast<int>(month - 1);
  fields.tm_mday = static_cast<int>(day);
  return dateOf(fields);
}

ns::Date QNPTDate::dateWithHour(long hour, long minute, long sencond) {
  // floor drops the fractional second so now is the current whole second.
  const auto now = static_cast<std::time_t>(std::floor(ns::Date::now().timeIntervalSince1970()));
  std::tm fields{};
  localtime_r(&now, &fields);
  fields.tm_hour = static_cast<int>(hour);
  fields.tm_min = static_cast<int>(minute);
  fields.tm_sec = static_cast<int>(sencond);
  return dateOf(fields);
}

std::string QNPTDate::pickerText(ns::Date date) {
  ns::DateFormatter formatter("yyyy/MM/dd HH:mm:ss");
  return formatter.stringFromDate(date);
}
