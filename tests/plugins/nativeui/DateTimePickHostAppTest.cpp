// Date and time picks end to end: hostapp shows the sheet, the driver turns wheels and taps OK or
// Cancel, and the page's answers are checked (process time zone UTC, manual clock).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::HostRun;

struct DateTimeScript : omvi::testing::PageScript {
  // Advances the manual clock by 1 and waits until idle, so the following line acts on a settled
  // screen.
  void settle() {
    line({{"advance", 1}});
    line({{"wait", "idle"}});
  }
  // Sends NativeUI.action with the request id first and the callback id and options after it, then
  // settles.
  void pick(const std::string& action, const std::string& request, const std::string& cb,
            const Json& options) {
    exec("NativeUI", action, {request, {cb, options}});
    settle();
  }
  void tap(const std::string& title) {
    line({{"tap", title}});
    settle();
  }
};

// TZ=UTC in the shell makes the formatted times independent of the host's zone.
HostRun playDateTime(const DateTimeScript& script) {
  return script.play({.shellPrefix = "export TZ=UTC;"});
}

// Scans every output line for callback cb and returns its result, or null when none came; a second
// answer fails the test, and the later one is what gets returned.
Json answer(const HostRun& run, const std::string& cb) {
  Json found;
  for (const auto& line : run.lines) {
    if (line.value("callback", "") == cb) {
      EXPECT_TRUE(found.is_null()) << "a second answer to " << cb;
      found = line["result"];
    }
  }
  return found;
}

// The success shape a pick sends: status 1, the text as message, callback not kept.
Json text(const std::string& value) {
  return Json{{"status", 1}, {"message", value}, {"keepCallback", false}};
}

TEST(DateTimePickHostAppTest, DatesAnswerInOnePatternAfterWheelsAndClamping) {
  DateTimeScript script;
  script.pick("pickDate", "r1", "set", {{"setYear", 2020}, {"setMonth", 4}, {"setDay", 10}});
  script.line({{"find", "2020"}});
  script.tap("OK");
  // One row up on the year wheel.
  script.pick("pickDate", "r2", "dragged", {{"setYear", 2020}, {"setMonth", 4}, {"setDay", 10}});
  // Three points with y falling from 704 to 672 drag the wheel upward, which moves the year from
  // 2020 to 2021 as checked below.
  script.line({{"drag", {{60, 704}, {60, 688}, {60, 672}}}});
  script.settle();
  script.tap("OK");
  // Month 0 alone builds year 0, which the minimum of 1900-01-01 holds back.
  script.pick("pickDate", "r3", "clamped", {{"setMonth", 0}});
  script.tap("OK");
  // No options: today, from the clock.
  script.pick("pickDate", "r4", "now", nullptr);
  script.tap("OK");
  script.pick("pickDate", "r5", "cancelled", {{"title", "When?"}});
  script.tap("Cancel");
  HostRun run = playDateTime(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(answer(run, "set"), text("2020/05/10 00:00:00"));
  EXPECT_EQ(answer(run, "dragged"), text("2021/05/10 00:00:00"));
  EXPECT_EQ(answer(run, "clamped"), text("1900/01/01 00:00:00"));
  const Json now = answer(run, "now");
  ASSERT_TRUE(now["message"].is_string()) << now.dump();
  // Only the length is fixed for today's date: "YYYY/MM/DD hh:mm:ss" is 4+1+2+1+2+1+2+1+2+1+2 = 19
  // characters.
  EXPECT_EQ(now["message"].get<std::string>().size(), 19u);
  const Json cancelled = answer(run, "cancelled");
  // Cancel answers status 2 with an error object of code -2 and a nonempty text.
  EXPECT_EQ(cancelled["status"], 2);
  EXPECT_EQ(cancelled["message"]["code"], -2);
  EXPECT_FALSE(cancelled["message"]["message"].get<std::string>().empty());
  // The one find line must report exactly one match for "2020" on the open sheet.
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["found"].size(), 1u);
}

TEST(DateTimePickHostAppTest, TimesIn24And12HourFormAnswerTodayAtThatTime) {
  DateTimeScript script;
  // Hours and minutes go in __hours and __minutes; is24Hour false switches the sheet to AM/PM,
  // which the find for "PM" confirms.
  script.pick("pickTime", "r1", "h24", {{"__hours", 7}, {"__minutes", 45}});
  script.line({{"find", "7 hours"}});
  script.tap("OK");
  script.pick("pickTime", "r2", "h12", {{"__hours", 19}, {"__minutes", 5}, {"is24Hour", false}});
  script.line({{"find", "PM"}});
  script.tap("OK");
  HostRun run = playDateTime(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string h24 = answer(run, "h24")["message"].get<std::string>();
  const std::string h12 = answer(run, "h12")["message"].get<std::string>();
  // Index 10 is the space after the date, so substr(10) keeps only the time; "2020/05/10
  // 00:00:00".substr(10) is " 00:00:00".
  EXPECT_EQ(h24.substr(10), " 07:45:00");
  EXPECT_EQ(h12.substr(10), " 19:05:00");
  // Both picks answer with the same date, today from the clock.
  EXPECT_EQ(h24.substr(0, 10), h12.substr(0, 10));
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 2u) << run.errors;
  for (const auto& line : found) EXPECT_EQ(line["found"].size(), 1u) << line.dump();
}

// Two sheets are opened before any tap; each OK answers one pick, and each callback must get its
// own year.
TEST(DateTimePickHostAppTest, TwoPendingPicksAreEachAnsweredToTheirOwnCallback) {
  DateTimeScript script;
  script.pick("pickDate", "first", "one", {{"setYear", 2001}, {"setMonth", 5}, {"setDay", 1}});
  script.pick("pickDate", "second", "two", {{"setYear", 2002}, {"setMonth", 5}, {"setDay", 1}});
  script.tap("OK");
  script.tap("OK");
  HostRun run = playDateTime(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const Json one = answer(run, "one");
  const Json two = answer(run, "two");
  ASSERT_TRUE(one["message"].is_string()) << run.errors;
  ASSERT_TRUE(two["message"].is_string()) << run.errors;
  EXPECT_EQ(one["message"].get<std::string>().substr(0, 4), "2001");
  EXPECT_EQ(two["message"].get<std::string>().substr(0, 4), "2002");
}

}  // namespace
