/*
 * Checks Date against the process clock and DateFormatter's formatting and parsing of patterns.
 * Tests switch the local zone by setting the TZ environment variable through ScopedTimeZone, which
 * restores the previous value when it goes out of scope. Every formatting case uses the one fixed
 * instant kInstant, so each expected text differs from the others only by zone and pattern.
 */
#include "platform/foundation/Date.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/foundation/DateFormatter.h"

namespace {

using ns::Date;
using ns::DateFormatter;

// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
 public:
  // Saves TZ only if it is set; an empty optional tells the destructor to unset TZ rather than
  // restore a value.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = ::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> previous_;
};

// 2024-03-05T06:07:08.250Z
constexpr double kInstant = 1709618828.25;

TEST(DateTest, NowFollowsTheProcessClock) {
  using namespace std::chrono;
  // Puts the process clock under manual control, so Date::now() reads the time that was set and
  // not the system time.
  base::Clock::useManual(system_clock::time_point(seconds(1700000000)));
  EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince1970(), 1700000000.0);
  base::Clock::advance(milliseconds(1500));
  // 1700000000 plus the 1500 ms advance gives 1700000001.5.
  EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince1970(), 1700000001.5);
  EXPECT_DOUBLE_EQ(Date::now().millisecondsSince1970(), 1700000001500.0);
}

TEST(DateTest, ArithmeticAndOrder) {
  const Date a = Date::dateWithTimeIntervalSince1970(100);
  const Date b = a.dateByAddingTimeInterval(2.5);
  EXPECT_DOUBLE_EQ(b.timeIntervalSinceDate(a), 2.5);
  EXPECT_LT(a, b);
  EXPECT_EQ(b, Date::dateWithTimeIntervalSince1970(102.5));
}

TEST(DateFormatterTest, FormatsPatternsInTheLocalTimeZone) {
  struct Case {
    const char* zone;
    const char* pattern;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"UTC", "yyyy/MM/dd HH:mm:ss", "2024/03/05 06:07:08"},
      {"Asia/Shanghai", "yyyy/MM/dd HH:mm:ss", "2024/03/05 14:07:08"},
      {"America/New_York", "yyyy/MM/dd HH:mm:ss", "2024/03/05 01:07:08"},
      {"America/Los_Angeles", "yyyy-MM-dd", "2024-03-04"},
      {":Asia/Tokyo", "HH:mm:ss.SSS", "15:07:08.250"},
      {"UTC", "EEE, d MMM yyyy", "Tue, 5 Mar 2024"},
      {"UTC", "yyyyMMddHHmmss", "20240305060708"},
  };
  const Date date = Date::dateWithTimeIntervalSince1970(kInstant);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.pattern);
    ScopedTimeZone zone(c.zone);
    DateFormatter formatter(c.pattern);
    EXPECT_EQ(formatter.stringFromDate(date), c.text);
  }
}

TEST(DateFormatterTest, ASharedFormatterFollowsAChangeOfTheLocalZone) {
  // The formatter is built before any zone is set, so this checks that it reads TZ each time it
  // formats and does not fix the zone when it is constructed.
  DateFormatter formatter("yyyy/MM/dd HH:mm");
  const Date date = Date::dateWithTimeIntervalSince1970(kInstant);
  {
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(formatter.stringFromDate(date), "2024/03/05 06:07");
  }
  {
    ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(formatter.stringFromDate(date), "2024/03/05 14:07");
  }
}

TEST(DateFormatterTest, AnExplicitZoneOverridesTz) {
  ScopedTimeZone zone("UTC");
  DateFormatter formatter("HH:mm");
  // setTimeZone takes priority over TZ: 06:07 UTC shown at eight hours ahead is 14:07.
  formatter.setTimeZone("Asia/Shanghai");
  EXPECT_EQ(formatter.stringFromDate(Date::dateWithTimeIntervalSince1970(kInstant)), "14:07");
}

TEST(DateFormatterTest, ParsesWholeTextsOnly) {
  ScopedTimeZone zone("Asia/Shanghai");
  DateFormatter formatter("yyyy/MM/dd HH:mm:ss");
  auto parsed = formatter.dateFromString("2024/03/05 14:07:08");
  ASSERT_TRUE(parsed.has_value());
  // 14:07:08 at eight hours ahead is 06:07:08 UTC, which is kInstant without its .25 s fraction,
  // since the pattern has no seconds fraction.
  EXPECT_DOUBLE_EQ(parsed->timeIntervalSince1970(), 1709618828.0);

  EXPECT_FALSE(formatter.dateFromString("2024/03/05 14:07:08 trailing").has_value());
  // Fields out of range (month 13, day 45, hour 99) are refused rather than rolled over into the
  // next unit.
  EXPECT_FALSE(formatter.dateFromString("2024/13/45 99:00:00").has_value());
  EXPECT_FALSE(formatter.dateFromString("").has_value());
}

TEST(DateFormatterTest, FormatAndParseRoundTripInEveryZone) {
  // Zones with half-hour and 45-minute offsets, plus one behind UTC, check that parsing undoes the
  // offset that formatting applied.
  for (const char* name : {"UTC", "Asia/Kolkata", "Pacific/Chatham", "America/Sao_Paulo"}) {
    SCOPED_TRACE(name);
    ScopedTimeZone zone(name);
    // The quoted 'T' is a literal character in both formatting and parsing.
    DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss");
    const Date date = Date::dateWithTimeIntervalSince1970(1700000000);
    auto back = formatter.dateFromString(formatter.stringFromDate(date));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, date);
  }
}

}  // namespace
