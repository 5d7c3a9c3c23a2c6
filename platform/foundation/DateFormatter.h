#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"

namespace ns {

// Formats and parses dates with ICU patterns ("yyyy/MM/dd HH:mm:ss"), by default in the local
// time zone (TZ, read at each call) and the fixed locale "en_US_POSIX", like a device formatter
// given a format. Thread-safe; one formatter may be shared.
class DateFormatter {
 public:
  DateFormatter();
  explicit DateFormatter(std::string dateFormat);
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  std::string dateFormat() const;
  void setDateFormat(std::string pattern);
  std::string localeIdentifier() const;
  void setLocaleIdentifier(std::string identifier);
  // An IANA zone such as "Asia/Shanghai" or "UTC"; empty means the local zone.
  std::string timeZone() const;
  void setTimeZone(std::string identifier);

  std::string stringFromDate(Date date) const;
  // Nothing when the text does not match the pattern as a whole (no lenient guessing).
  std::optional<Date> dateFromString(std::string_view text) const;

  // The zone TZ names (a zone id or a path into zoneinfo); else the system's; else "UTC".
  static std::string localTimeZoneIdentifier();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ns
