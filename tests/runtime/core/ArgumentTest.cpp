// The shared readers of page arguments, on every kind of wrong value a page can send.
#include "runtime/core/Argument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/PGMethod.h"
#include "runtime/core/PageObserver.h"
#include "runtime/core/SLXCore.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// 2^63 is one past the largest int64, yet a double and a uint64 hold it exactly, so it marks the
// edge where clamping and exact reading part ways.
const std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;

// What each reader should give for one JSON value: the clamping reader at three widths and the
// exact reader, with nullopt where the value is refused.
struct IntCase {
  Json value;
  std::optional<std::int64_t> int64;
  std::optional<int> int32;
  std::optional<unsigned> uint32;
  std::optional<std::int64_t> exactInt64;
};

TEST(ArgumentTest, IntegersAreClampedAndNonNumbersAndNonFiniteAreRefused) {
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const int kIntMax = std::numeric_limits<int>::max();
  const int kIntMin = std::numeric_limits<int>::min();
  const unsigned kUMax = std::numeric_limits<unsigned>::max();
  const std::vector<IntCase> cases = {
      {Json(5), 5, 5, 5u, 5},
      {Json(-5), -5, -5, 0u, -5},
      {Json(2.9), 2, 2, 2u, std::nullopt},
      {Json(-2.9), -2, -2, 0u, std::nullopt},
      {Json(1e300), kMax, kIntMax, kUMax, std::nullopt},
      {Json(-1e300), kMin, kIntMin, 0u, std::nullopt},
      {Json(kTwoTo63), kMax, kIntMax, kUMax, std::nullopt},
      {Json(9223372036854775808.0), kMax, kIntMax, kUMax, std::nullopt},
      {Json(-9223372036854775808.0), kMin, kIntMin, 0u, kMin},
      {Json(kMax), kMax, kIntMax, kUMax, kMax},
      {Json(kMin), kMin, kIntMin, 0u, kMin},
      {Json(std::int64_t{1} << 40), std::int64_t{1} << 40, kIntMax, kUMax, std::int64_t{1} << 40},
      {Json(kNaN), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Json(kInf), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Json(-kInf), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Json("5"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Json(true), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Json(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Json::array({1}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Json{{"a", 1}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(omvi::core::Argument::integer<std::int64_t>(c.value), c.int64);
    EXPECT_EQ(omvi::core::Argument::integer<int>(c.value), c.int32);
    EXPECT_EQ(omvi::core::Argument::integer<unsigned>(c.value), c.uint32);
    EXPECT_EQ(omvi::core::Argument::exactInteger<std::int64_t>(c.value), c.exactInt64);
  }
}

// Whether a value fits depends on the target type: 2^40 overflows int, -1 has no unsigned form,
// 2^63 fits uint64, and a whole double such as 12.0 counts as an integer.
TEST(ArgumentTest, ExactIntegersRefuseWhatTheirTypeCannotHold) {
  EXPECT_EQ(omvi::core::Argument::exactInteger<int>(Json(std::int64_t{1} << 40)), std::nullopt);
  EXPECT_EQ(omvi::core::Argument::exactInteger<unsigned>(Json(-1)), std::nullopt);
  EXPECT_EQ(omvi::core::Argument::exactInteger<std::uint64_t>(Json(kTwoTo63)), kTwoTo63);
  EXPECT_EQ(omvi::core::Argument::exactInteger<int>(Json(12.0)), 12);
}

// The bounds replace the type's limits as the clamp range.
TEST(ArgumentTest, RangedReadersClampInsideTheirRange) {
  // A negative size becomes the smallest one, a huge one the largest.
  EXPECT_EQ(omvi::core::Argument::integer<long>(Json(-3), 0L, 100L), 0L);
  EXPECT_EQ(omvi::core::Argument::integer<long>(Json(1e300), 0L, 100L), 100L);
  EXPECT_EQ(omvi::core::Argument::number(Json(-1e300), 0.0, 1.0), 0.0);
  EXPECT_EQ(omvi::core::Argument::number(Json(0.5), 0.0, 1.0), 0.5);
  // A NaN is still refused rather than pinned to a bound.
  EXPECT_EQ(omvi::core::Argument::number(Json(kNaN), 0.0, 1.0), std::nullopt);
}

// Any finite JSON number is read as a double, however large; other kinds are refused, even text
// that spells a number.
TEST(ArgumentTest, NumbersAreFiniteNumbersOnly) {
  const std::vector<std::pair<Json, std::optional<double>>> cases = {
      {Json(1.5), 1.5},
      {Json(-7), -7.0},
      {Json(1e300), 1e300},
      {Json(kTwoTo63), 9223372036854775808.0},
      {Json(kNaN), std::nullopt},
      {Json(kInf), std::nullopt},
      {Json(-kInf), std::nullopt},
      {Json("1.5"), std::nullopt},
      {Json(false), std::nullopt},
      {Json(), std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(omvi::core::Argument::number(value), expected);
  }
}

// Text is read by its leading number after leading spaces, so " 15fps" gives 15. Text with no
// number, or with one too large to hold, gives 0 rather than nothing. Booleans, null, arrays and
// non-finite numbers are refused.
TEST(ArgumentTest, NumbersOrTextsReadTheTextsLeadingNumberAndRefuseBooleans) {
  const std::vector<std::pair<Json, std::optional<double>>> cases = {
      {Json(0.5), 0.5},
      {Json(20), 20.0},
      {Json("0.25"), 0.25},
      {Json(" 15fps"), 15.0},
      {Json("fast"), 0.0},
      {Json("1e999"), 0.0},
      {Json(kInf), std::nullopt},
      {Json(true), std::nullopt},
      {Json(false), std::nullopt},
      {Json(), std::nullopt},
      {Json::array({1}), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(omvi::core::Argument::numberOrText(value), expected);
  }
}

// Each reader gives the value only when its kind matches, and a null Json otherwise.
TEST(ArgumentTest, TextsObjectsAndArraysAreTheirKindOnly) {
  const std::vector<Json> values = {Json("a"), Json(""),           Json(1),          Json(true),
                                    Json(),    Json::array({"a"}), Json{{"k", "v"}}, Json(kNaN)};
  for (const Json& value : values) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(omvi::core::Argument::text(value).has_value(), value.is_string());
    EXPECT_EQ(omvi::core::Argument::object(value), value.is_object() ? value : Json());
    EXPECT_EQ(omvi::core::Argument::array(value), value.is_array() ? value : Json());
  }
  // A member read gives null both for a missing key and for a value that is not an object.
  EXPECT_EQ(omvi::core::Argument::member(Json{{"k", 1}}, "k"), Json(1));
  EXPECT_EQ(omvi::core::Argument::member(Json{{"k", 1}}, "j"), Json());
  EXPECT_EQ(omvi::core::Argument::member(Json::array({1}), "k"), Json());
}

// clampedCast pins a double to the target type's range before converting, since converting an
// out-of-range double directly is undefined behaviour.
TEST(ArgumentTest, DoublesAreClampedBeforeTheyAreConverted) {
  EXPECT_EQ(omvi::core::Argument::clampedCast<std::int64_t>(1e300),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(omvi::core::Argument::clampedCast<std::int64_t>(-1e300),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(omvi::core::Argument::clampedCast<std::int64_t>(9223372036854775808.0),
            std::numeric_limits<std::int64_t>::max());
  // NaN has no place in any range, so it gives the second argument instead.
  EXPECT_EQ(omvi::core::Argument::clampedCast<int>(kNaN, -1), -1);
  EXPECT_EQ(omvi::core::Argument::clampedCast<float>(1e300), std::numeric_limits<float>::max());
  EXPECT_EQ(omvi::core::Argument::clampedCast<std::uint8_t>(-4.0), 0);
  EXPECT_EQ(omvi::core::Argument::clampedCast<std::uint8_t>(300.0), 255);
  EXPECT_EQ(omvi::core::Argument::clampedCast<int>(-12.0), -12);
}

// seconds turns a count of seconds into a duration. Negative counts and NaN give zero, and
// anything past the duration's range gives its maximum: 1e10 seconds is 1e19 nanoseconds, beyond
// the int64 maximum of about 9.2e18.
TEST(ArgumentTest, DurationsAreClampedBeforeTheCast) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  const std::vector<std::pair<double, nanoseconds>> cases = {
      {1.5, nanoseconds(1500000000)}, {0, nanoseconds::zero()},   {-3, nanoseconds::zero()},
      {kNaN, nanoseconds::zero()},    {1e10, nanoseconds::max()}, {1e300, nanoseconds::max()},
      {kInf, nanoseconds::max()},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(omvi::core::Argument::seconds<nanoseconds>(value), expected);
  }
  // The same 1e10 seconds fits in milliseconds as 1e13 of them, so there the result is exact.
  EXPECT_EQ(omvi::core::Argument::seconds<milliseconds>(1e10), milliseconds(10000000000000LL));
  // A delay far away stays far away rather than wrapping to the past.
  EXPECT_GT(omvi::core::Argument::seconds<nanoseconds>(1e10), nanoseconds(std::int64_t{9} << 60));
}

TEST(ArgumentTest, CallsReadTheirArgumentsByIndex) {
  // Argument 0 is a text, 1 a huge number, 2 an object, 3 an array and 4 a NaN; index 9 is past
  // the end.
  PGMethod call("F", "op", Json::array({"text", 1e300, Json{{"k", 1}}, Json::array({2}), kNaN}),
                "page");
  EXPECT_EQ(call.textAt(0), "text");
  EXPECT_EQ(call.textAt(1), std::nullopt);
  // integerAt clamps as Argument::integer does, so 1e300 gives INT_MAX.
  EXPECT_EQ(call.integerAt<int>(1), std::numeric_limits<int>::max());
  EXPECT_EQ(call.numberAt(1), 1e300);
  EXPECT_EQ(call.numberAt(4), std::nullopt);
  EXPECT_EQ(call.integerAt<long>(4), std::nullopt);
  EXPECT_EQ(call.objectAt(2), (Json{{"k", 1}}));
  EXPECT_EQ(call.objectAt(3), Json());
  EXPECT_EQ(call.arrayAt(3), Json::array({2}));
  EXPECT_EQ(call.arrayAt(9), Json());
  EXPECT_EQ(call.textAt(9), std::nullopt);
}

// The device readers take booleans, finite numbers and text. A boolean reads as 1 or 0, a number
// is true when it is non-zero, and text gives its leading number. A text's truth is not its
// number: "YES" is true with number 0, and "00" is false. The integer reader stops at the
// exponent, so "1e3" gives 1000 as a number but 1 as an int. Oversized text clamps; non-finite
// numbers, null, arrays and objects are refused.
TEST(ArgumentTest, DeviceReadersConvertTextsAndBooleansAsTheDeviceDoes) {
  struct Case {
    Json value;
    std::optional<bool> truth;
    std::optional<double> number;
    std::optional<int> int32;
  };
  const Case cases[] = {
      {Json(true), true, 1.0, 1},
      {Json(false), false, 0.0, 0},
      {Json(2.9), true, 2.9, 2},
      {Json(0), false, 0.0, 0},
      {Json(-1e300), true, -1e300, std::numeric_limits<int>::min()},
      {Json(kTwoTo63), true, 9223372036854775808.0, std::numeric_limits<int>::max()},
      {Json(kInf), std::nullopt, std::nullopt, std::nullopt},
      {Json(kNaN), std::nullopt, std::nullopt, std::nullopt},
      {Json("55.9px"), true, 55.9, 55},
      {Json("  -12abc"), true, -12.0, -12},
      {Json("1e3"), true, 1000.0, 1},
      {Json("YES"), true, 0.0, 0},
      {Json("true"), true, 0.0, 0},
      {Json("no"), false, 0.0, 0},
      {Json("00"), false, 0.0, 0},
      {Json("0x10"), false, 0.0, 0},
      {Json("1e999"), true, 0.0, 1},
      {Json("99999999999999999999999"), true, 1e23, std::numeric_limits<int>::max()},
      {Json("-99999999999999999999999"), true, -1e23, std::numeric_limits<int>::min()},
      {Json(), std::nullopt, std::nullopt, std::nullopt},
      {Json::array({1}), std::nullopt, std::nullopt, std::nullopt},
      {Json{{"a", 1}}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(omvi::core::Argument::deviceBool(c.value), c.truth);
    EXPECT_EQ(omvi::core::Argument::deviceNumber(c.value), c.number);
    EXPECT_EQ(omvi::core::Argument::deviceInteger<int>(c.value), c.int32);
  }
  // Read into int64, the same oversized text clamps to that type's maximum.
  EXPECT_EQ(omvi::core::Argument::deviceInteger<std::int64_t>(Json("99999999999999999999999")),
            std::numeric_limits<std::int64_t>::max());
}

// Hears the warnings calls give while it lives.
class WarningCollector : public omvi::core::PageObserver {
 public:
  // Keeps every warning in arrival order, so a test can compare the whole list.
  void pageCallDidWarn(const std::string& warning) override { warnings.push_back(warning); }
  std::vector<std::string> warnings;
};

// One named read of argument 0: the arguments the call gets, the reader, whether it should find a
// value, and the warning it should give.
struct ShapeCase {
  const char* name;
  Json arguments;
  // Reads argument 0 as the case's operation does.
  std::function<bool(const PGMethod&)> read;  // true when the reader found a value
  bool found;
  const char* warning;  // the expected warning, or nullptr for none
};

// A warning names the call as feature.action, then the argument's index and name, its kind and the
// kind wanted. A missing or null argument is silent, and a clamped huge integer counts as found
// without a warning. An object where a text is wanted also gets a hint that the arguments are
// positional, whether it came as the whole arguments or as their only element.
TEST(ArgumentTest, NamedReadersWarnAboutWrongShapesNamingTheCallAndTheArgument) {
  const auto text = [](const PGMethod& c) { return c.textAt(0, "request id").has_value(); };
  const auto number = [](const PGMethod& c) { return c.numberAt(0, "timeout").has_value(); };
  const auto integer = [](const PGMethod& c) { return c.integerAt<int>(0, "index").has_value(); };
  const auto object = [](const PGMethod& c) { return !c.objectAt(0, "options").is_null(); };
  const auto array = [](const PGMethod& c) { return !c.arrayAt(0, "items").is_null(); };
  const std::vector<ShapeCase> cases = {
      {"text", Json::array({"r1"}), text, true, nullptr},
      {"missing text", Json::array(), text, false, nullptr},
      {"null text", Json::array({nullptr}), text, false, nullptr},
      {"number for text", Json::array({5}), text, false,
       "F.op: argument 0 (request id) is a number, not a string"},
      {"object as the arguments", Json{{"id", "r1"}}, text, false,
       "F.op: argument 0 (request id) is an object, not a string; the arguments are positional, "
       "in an array: \"args\": [ARG0, ARG1, ...]"},
      {"one object for the arguments", Json::array({Json{{"id", "r1"}}}), text, false,
       "F.op: argument 0 (request id) is an object, not a string; the arguments are positional, "
       "in an array: \"args\": [ARG0, ARG1, ...]"},
      {"number", Json::array({1e300}), number, true, nullptr},
      {"text for number", Json::array({"5000"}), number, false,
       "F.op: argument 0 (timeout) is a string, not a number"},
      {"boolean for number", Json::array({true}), number, false,
       "F.op: argument 0 (timeout) is a boolean, not a number"},
      {"infinity", Json::array({kInf}), number, false,
       "F.op: argument 0 (timeout) is not a finite number"},
      {"NaN", Json::array({kNaN}), number, false,
       "F.op: argument 0 (timeout) is not a finite number"},
      {"huge integer is clamped", Json::array({kTwoTo63}), integer, true, nullptr},
      {"array for integer", Json::array({Json::array({1})}), integer, false,
       "F.op: argument 0 (index) is an array, not a number"},
      {"object", Json::array({Json{{"a", 1}}}), object, true, nullptr},
      {"array for object", Json::array({Json::array({1})}), object, false,
       "F.op: argument 0 (options) is an array, not an object"},
      {"array", Json::array({Json::array({1})}), array, true, nullptr},
      {"text for array", Json::array({"a,b"}), array, false,
       "F.op: argument 0 (items) is a string, not an array"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh collector for each case, registered only around building the call and reading it, so
    // it hears that read's warnings alone.
    auto collector = std::make_shared<WarningCollector>();
    SLXCore::addPageObserver(collector);
    const PGMethod call("F", "op", c.arguments, "page");
    EXPECT_EQ(c.read(call), c.found);
    // Removed before the checks, so later cases and tests do not report to it.
    SLXCore::removePageObserver(collector.get());
    if (c.warning) {
      EXPECT_EQ(collector->warnings, std::vector<std::string>{c.warning});
    } else {
      // The message is built only when the check fails, and then the list has a first warning to
      // show.
      EXPECT_TRUE(collector->warnings.empty()) << collector->warnings.front();
    }
  }
}

// warnNestedKeys looks at argument 1 and warns when one of the listed crop keys sits at its top
// level instead of inside "crop". A key already nested, a key not in the list, and a value that is
// not an object all stay silent.
TEST(ArgumentTest, KeysOfANestedDictionaryWrittenFlatAreNamed) {
  const std::string_view cropKeys[] = {"width", "height"};
  struct Case {
    Json options;
    const char* warning;
  };
  const Case cases[] = {
      {Json{{"crop", {{"width", 600}}}}, nullptr},
      {Json{{"multiple", true}}, nullptr},
      {Json::array({1}), nullptr},
      {Json{{"height", 400}, {"multiple", true}},
       "Gallery.pick: argument 1 (options) has \"height\" at its top level, where it means "
       "nothing: it belongs in \"crop\": {\"crop\": {\"height\": ...}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.dump());
    auto collector = std::make_shared<WarningCollector>();
    SLXCore::addPageObserver(collector);
    const PGMethod call("Gallery", "pick", Json::array({"cb", c.options}), "page");
    call.warnNestedKeys(1, "options", "crop", cropKeys);
    SLXCore::removePageObserver(collector.get());
    if (c.warning) {
      EXPECT_EQ(collector->warnings, std::vector<std::string>{c.warning});
    } else {
      EXPECT_TRUE(collector->warnings.empty());
    }
  }
}

}  // namespace
