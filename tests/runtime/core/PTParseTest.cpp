/*
 * Tests PT_Parse_GetMeasurement, which turns a JSON number or string into a length. Pixels and
 * bare numbers are taken as they are, percentages scale the reference, and anything else gives -1.
 */
#include "runtime/core/PTParse.h"

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

namespace {

// Percentages scale the reference: "50%" of 2000 is 1000 and "12.5%" of 80 is 10. For pixel and
// bare values the reference is ignored.
TEST(PTParseTest, ReadsPixelsPercentagesAndBareNumbers) {
  struct Case {
    Json value;
    double reference;
    double expected;
  };
  const Case cases[] = {
      {"120px", 999, 120}, {"120PX", 999, 120}, {" 12.5px ", 0, 12.5}, {"120", 999, 120},
      {120, 999, 120},     {12.75, 0, 12.75},   {"50%", 2000, 1000},   {"12.5%", 80, 10},
      {"100%", 333, 333},  {"0", 50, 0},        {"-10px", 50, -10},    {"+8", 0, 8},
      {".5", 0, 0.5},      {"0%", 640, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_DOUBLE_EQ(PT_Parse_GetMeasurement(c.value, c.reference), c.expected);
  }
}

// Exponents, inf, nan, mixed units, empty strings, booleans, objects and arrays all give -1.
TEST(PTParseTest, AnswersMinusOneForWhatIsNoLength) {
  const Json cases[] = {nullptr, "",    "   ",          "auto",          "px",    "%",
                        "12em",  "1e3", "inf",          "nan",           "12px%", "1.2.3",
                        "abc",   true,  Json::object(), Json::array({1})};
  for (const auto& value : cases) {
    SCOPED_TRACE(value.dump());
    EXPECT_EQ(PT_Parse_GetMeasurement(value, 100), -1);
  }
}

}  // namespace
