/*
 * Checks PGPluginParamHelper's readers of dictionary values by key, each with a default. A value
 * of the wrong kind, a null, an absent key, or a dictionary that is not an object gives the
 * default. Text is never read as a number, nor a number as text. Integer readers truncate toward
 * zero and give the default when a value is out of range. Rectangles from a page are read against
 * a reference size, with an error flag for bad input.
 */
#include "runtime/core/PGPluginParamHelper.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using H = PGPluginParamHelper;

// One dictionary holding a value of every kind, read by key throughout the tests.
const Json kDict = Json::parse(R"({
  "text": "hello", "number": 2.75, "integer": 7, "negative": -3.9, "yes": true, "no": false,
  "zero": 0, "null": null, "list": [1, 2], "object": {"a": 1}, "numberText": "12",
  "huge": 1e300
})");

TEST(PGPluginParamHelperTest, AbsentNullAndWrongKindsGiveTheDefault) {
  for (const char* key : {"missing", "null", "list", "object"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(H::getStringValueInDict(kDict, key, "def"), "def");
    EXPECT_EQ(H::getBoolValueInDict(kDict, key, true), true);
    EXPECT_EQ(H::getBoolValueInDict(kDict, key, false), false);
    EXPECT_EQ(H::getIntValueInDict(kDict, key, 42), 42);
    EXPECT_EQ(H::getFloatValueInDict(kDict, key, 1.5), 1.5);
  }
  // Text is never read as a number, nor a number as text.
  EXPECT_EQ(H::getIntValueInDict(kDict, "numberText", -1), -1);
  EXPECT_EQ(H::getStringValueInDict(kDict, "integer", "def"), "def");
  EXPECT_FALSE(H::getStringValueInDict(kDict, "integer").has_value());
  // A text is not a boolean either, so the default stays.
  EXPECT_EQ(H::getBoolValueInDict(kDict, "text", true), true);
}

TEST(PGPluginParamHelperTest, ValuesOfTheRightKindAreRead) {
  EXPECT_EQ(H::getStringValueInDict(kDict, "text", "def"), "hello");
  EXPECT_EQ(H::getStringValueInDict(kDict, "text"), "hello");
  // Booleans are also read from numbers: 0 is false and 7 is true.
  EXPECT_TRUE(H::getBoolValueInDict(kDict, "yes", false));
  EXPECT_FALSE(H::getBoolValueInDict(kDict, "no", true));
  EXPECT_FALSE(H::getBoolValueInDict(kDict, "zero", true));
  EXPECT_TRUE(H::getBoolValueInDict(kDict, "integer", false));
  EXPECT_EQ(H::getIntValueInDict(kDict, "number", 0), 2);
  EXPECT_EQ(H::getIntValueInDict(kDict, "negative", 0), -3);
  EXPECT_DOUBLE_EQ(H::getFloatValueInDict(kDict, "number", 0), 2.75);
  EXPECT_DOUBLE_EQ(H::getFloatValueInDict(kDict, "integer", 0), 7.0);
  EXPECT_EQ(H::getArrayValueInDict(kDict, "list", Json::array()), Json({1, 2}));
  EXPECT_EQ(H::getArrayValueInDict(kDict, "object", Json{9}), Json{9});
  EXPECT_EQ(H::getJSONValueInDict(kDict, "object"), Json({{"a", 1}}));
  EXPECT_TRUE(H::getJSONValueInDict(kDict, "list").is_null());
}

// Unlike a clamping reader, this one gives the default for an integer too large for its type, such
// as 1e300 or the largest unsigned long long; the smallest long is kept as it is.
TEST(PGPluginParamHelperTest, NumbersOutOfRangeGiveTheDefault) {
  EXPECT_EQ(H::getIntValueInDict(kDict, "huge", 5), 5);
  EXPECT_EQ(H::getIntValue(Json(std::numeric_limits<unsigned long long>::max()), 6), 6);
  EXPECT_EQ(H::getIntValue(Json(std::numeric_limits<long>::min()), 0),
            std::numeric_limits<long>::min());
}

TEST(PGPluginParamHelperTest, ADictionaryThatIsNotOneGivesTheDefault) {
  EXPECT_EQ(H::getStringValueInDict(Json::array({"text"}), "text", "def"), "def");
  EXPECT_EQ(H::getIntValueInDict(Json(), "x", 3), 3);
}

// Text is looked up in the table; unknown text, a number and null give the default.
TEST(PGPluginParamHelperTest, EnumValuesMapTextThroughTheTable) {
  const Json map = {{"top", 0}, {"bottom", 1}, {"center", 2}};
  EXPECT_EQ(H::getEnumValue(Json("bottom"), map, 3), 1);
  EXPECT_EQ(H::getEnumValue(Json("left"), map, 3), 3);
  EXPECT_EQ(H::getEnumValue(Json(1), map, 3), 3);
  EXPECT_EQ(H::getEnumValue(Json(), map, 3), 3);
}

TEST(PGPluginParamHelperTest, ObjectAtIndexIsNullOutOfRange) {
  const Json array = {"a", 2};
  EXPECT_EQ(H::getObjectAtIndex(1, array), Json(2));
  EXPECT_TRUE(H::getObjectAtIndex(2, array).is_null());
  EXPECT_TRUE(H::getObjectAtIndex(0, Json("a")).is_null());
}

TEST(PGPluginParamHelperTest, PageRectanglesAgainstAReferenceSize) {
  const cg::Size reference{200, 100};
  struct Case {
    Json rect;
    cg::Rect expected;
    bool error;
  };
  // Plain numbers and px values are pixels, and % is a share of the reference: 50% of 200 wide is
  // 100, and 25% of 100 high is 25. With left 50 and top 50%, the missing size is 200 - 50 = 150
  // wide and 100 - 50 = 50 high. A non-object, or a field of the wrong kind, sets the error and
  // gives the whole reference.
  const std::vector<Case> cases = {
      {Json{{"top", 10}, {"left", "20px"}, {"width", "50%"}, {"height", "25%"}},
       {{20, 10}, {100, 25}},
       false},
      // Missing sizes take the rest of the reference.
      {Json{{"top", "50%"}, {"left", 50}}, {{50, 50}, {150, 50}}, false},
      {Json::object(), {{0, 0}, {200, 100}}, false},
      {Json("0,0,10,10"), {{0, 0}, {200, 100}}, true},
      {Json{{"width", Json::array()}}, {{0, 0}, {200, 100}}, true},
  };
  for (const auto& each : cases) {
    // Starts as the opposite of the expected value, so the check proves the reader wrote it.
    bool error = !each.error;
    cg::Rect rect = H::getValueFromJSRect(each.rect, reference, error);
    EXPECT_EQ(error, each.error) << each.rect.dump();
    EXPECT_EQ(rect, each.expected) << each.rect.dump();
  }
}

}  // namespace
