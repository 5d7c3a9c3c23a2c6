#pragma once

#include <string>

#include "platform/foundation/Date.h"

// Dates from calendar fields in the process time zone. Fields out of range roll over as the
// calendar does (month 13 is January of the next year, day 0 the last day of the month before).
class QNPTDate {
 public:
  // Midnight of that day.
  static ns::Date dateWithYear(long year, long month, long day);
  // Today at that time.
  static ns::Date dateWithHour(long hour, long minute, long sencond);
  // "yyyy/MM/dd HH:mm:ss" in the process time zone.
  static std::string pickerText(ns::Date date);
};
