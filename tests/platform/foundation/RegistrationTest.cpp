/*
 * Tests the classes that ns::registerClasses() installs in the objc runtime, calling them only
 * through objc::send with selector names. It covers string length, indexing, case and number
 * parsing, and NSNumber conversions at the limits of each kind. It checks that cluster factories
 * return named concrete classes, and covers mutable arrays, dictionaries, data and UUIDs. text()
 * builds a String, and make() sends a factory selector to a class looked up by name.
 */
#include "platform/foundation/Registration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/objc/Array.h"
#include "platform/objc/Class.h"
#include "platform/objc/Data.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/MutableArray.h"
#include "platform/objc/MutableData.h"
#include "platform/objc/Null.h"
#include "platform/objc/Number.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"

namespace {

using objc::Id;
using objc::sel;

Id text(const std::string& value) { return std::make_shared<objc::String>(value); }

// send yields an optional result; an empty one becomes a null Id, which the callers' checks then
// catch.
Id make(const char* cls, const char* selector = "new") {
  return objc::send<Id>(objc::getClass(cls), sel(selector)).value_or(nullptr);
}

class FoundationRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override { ns::registerClasses(); }
};

TEST_F(FoundationRegistrationTest, StringsCountAndReadLikeTheDevice) {
  Id word = text("h\xC3\xA9llo\xF0\x9F\x98\x80");
  // The string is 10 bytes of UTF-8 but 7 UTF-16 units. The indexes below count units, and an
  // index past the end gives 0 instead of failing.
  EXPECT_EQ(objc::send<unsigned long>(word, sel("length")), 7u) << "UTF-16 units";
  EXPECT_EQ(objc::send<unsigned short>(word, sel("characterAtIndex:"), 1UL), 0xE9);
  EXPECT_EQ(objc::send<unsigned short>(word, sel("characterAtIndex:"), 99UL), 0);
  EXPECT_EQ(objc::send<std::string>(word, sel("substringFromIndex:"), 5UL), "\xF0\x9F\x98\x80");
  EXPECT_EQ(objc::send<std::string>(word, sel("substringToIndex:"), 2UL), "h\xC3\xA9");
  EXPECT_EQ(objc::send<std::string>(word, sel("uppercaseString")), "H\xC3\x89LLO\xF0\x9F\x98\x80");
  EXPECT_STREQ(*objc::send<const char*>(word, sel("UTF8String")), "h\xC3\xA9llo\xF0\x9F\x98\x80");

  // Each row reads one string four ways. Leading spaces and a plus sign are skipped and trailing
  // text is ignored. intValue stops at the first non-digit, so 3.5e2x gives 3 while doubleValue
  // reads 350. Values out of range clamp: -2147483649 gives INT_MIN as an int but fits a long.
  // boolValue is true for nonzero numbers, YES and true, and false for 0, abc and no.
  const struct {
    const char* value;
    int intValue;
    long integerValue;
    double doubleValue;
    bool boolValue;
  } rows[] = {
      {" 42abc", 42, 42, 42, true},
      {"-7.9", -7, -7, -7.9, true},
      {"3.5e2x", 3, 3, 350, true},
      {"-2147483649", std::numeric_limits<int>::min(), -2147483649L, -2147483649.0, true},
      {"99999999999999999999", std::numeric_limits<int>::max(), std::numeric_limits<long>::max(),
       1e20, true},
      {"abc", 0, 0, 0, false},
      {"  +0001", 1, 1, 1, true},
      {"0", 0, 0, 0, false},
      {"YES", 0, 0, 0, true},
      {"true", 0, 0, 0, true},
      {"no", 0, 0, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    Id value = text(row.value);
    EXPECT_EQ(objc::send<int>(value, sel("intValue")), row.intValue);
    EXPECT_EQ(objc::send<long>(value, sel("integerValue")), row.integerValue);
    EXPECT_DOUBLE_EQ(*objc::send<double>(value, sel("doubleValue")), row.doubleValue);
    EXPECT_EQ(objc::send<bool>(value, sel("boolValue")), row.boolValue);
  }
  // isEqual: compares contents, since the two strings are separate objects.
  EXPECT_EQ(objc::send<bool>(text("abc"), sel("isEqual:"), text("abc")), true);
  EXPECT_EQ(objc::send<bool>(text("abc"), sel("hasPrefix:"), std::string("ab")), true);
}

TEST_F(FoundationRegistrationTest, NumbersConvertBetweenKindsWithoutUndefinedCasts) {
  objc::Class* numbers = objc::getClass("NSNumber");
  Id minusOne = *objc::send<Id>(numbers, sel("numberWithInt:"), -1);
  // -1 made as an int reads as 2^32 - 1 when taken unsigned and stays -1 as a char; its type code
  // stays that of the int.
  EXPECT_EQ(objc::send<unsigned int>(minusOne, sel("unsignedIntValue")), 4294967295u);
  EXPECT_EQ(objc::send<char>(minusOne, sel("charValue")), -1);
  EXPECT_STREQ(*objc::send<const char*>(minusOne, sel("objCType")), "i");
  Id huge = *objc::send<Id>(numbers, sel("numberWithDouble:"), 1e30);
  // Out-of-range doubles saturate: 1e30 gives the largest long long, and 1e300 gives infinity as a
  // float.
  EXPECT_EQ(objc::send<long long>(huge, sel("longLongValue")),
            std::numeric_limits<long long>::max());
  EXPECT_EQ(objc::send<float>(*objc::send<Id>(numbers, sel("numberWithDouble:"), 1e300),
                              sel("floatValue")),
            std::numeric_limits<float>::infinity());
  Id flag = *objc::send<Id>(numbers, sel("numberWithBool:"), true);
  EXPECT_STREQ(*objc::send<const char*>(flag, sel("objCType")), "B");
  EXPECT_EQ(objc::send<std::string>(flag, sel("stringValue")), "1");
  // Number equality compares values across kinds, so 2.0 equals the int 2.
  EXPECT_EQ(
      objc::send<bool>(*objc::send<Id>(numbers, sel("numberWithDouble:"), 2.0),
                       sel("isEqualToNumber:"), *objc::send<Id>(numbers, sel("numberWithInt:"), 2)),
      true);
}

TEST_F(FoundationRegistrationTest, ClusterClassesAreMadeByName) {
  const struct {
    const char* cls;
    const char* selector;
    const char* concrete;
  } rows[] = {
      {"NSMutableArray", "new", "__NSArrayM"},
      {"NSMutableArray", "array", "__NSArrayM"},
      {"NSArray", "array", "__NSArray0"},
      {"NSMutableDictionary", "new", "__NSDictionaryM"},
      {"NSDictionary", "dictionary", "__NSDictionary0"},
      {"NSData", "data", "_NSZeroData"},
      {"NSMutableData", "data", "NSConcreteMutableData"},
      {"NSUUID", "UUID", "__NSConcreteUUID"},
      {"NSNull", "null", "NSNull"},
      {"NSString", "string", "NSString"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.cls) + " " + row.selector);
    // Most factories return a concrete class with a different name, but isKindOfClass: must still
    // report the class asked for.
    Id object = make(row.cls, row.selector);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->className(), row.concrete);
    EXPECT_TRUE(object->isKindOfClass(objc::getClass(row.cls)));
  }
}

TEST_F(FoundationRegistrationTest, MutableArraysChangeAndIgnoreBadIndexes) {
  Id array = make("NSMutableArray");
  // Trace: a goes in, then nil is stored as the shared null, then first is inserted at 0, giving
  // first, a, null. The insert at 9 and the removal at 7 are out of range and ignored, so the
  // count stays 3.
  objc::send(array, sel("addObject:"), text("a"));
  objc::send(array, sel("addObject:"), Id());
  objc::send(array, sel("insertObject:atIndex:"), text("first"), 0UL);
  objc::send(array, sel("insertObject:atIndex:"), text("far"), 9UL);
  objc::send(array, sel("removeObjectAtIndex:"), 7UL);
  EXPECT_EQ(objc::send<unsigned long>(array, sel("count")), 3u);
  // The Ids are compared as pointers, so the value stored for nil must be the single Null::null()
  // instance.
  EXPECT_EQ(objc::send<Id>(array, sel("objectAtIndex:"), 2UL), Id(objc::Null::null()));
  EXPECT_EQ(objc::send<Id>(array, sel("objectAtIndex:"), 5UL), Id());
  EXPECT_EQ(objc::send<bool>(array, sel("containsObject:"), text("a")), true);
  EXPECT_EQ(objc::send<unsigned long>(array, sel("indexOfObject:"), text("a")), 1u);
  EXPECT_EQ(objc::send<unsigned long>(array, sel("indexOfObject:"), text("z")),
            static_cast<unsigned long>(std::numeric_limits<long>::max()));
  EXPECT_EQ(objc::send<std::string>(array, sel("componentsJoinedByString:"), std::string(",")),
            "first,a,<null>");
  // copy gives an immutable NSArray snapshot that keeps 3 items after the source is emptied;
  // mutableCopy turns it back into __NSArrayM.
  Id frozen = *objc::send<Id>(array, sel("copy"));
  EXPECT_EQ(frozen->className(), "NSArray");
  objc::send(array, sel("removeAllObjects"));
  EXPECT_EQ(objc::send<unsigned long>(frozen, sel("count")), 3u);
  Id thawed = *objc::send<Id>(frozen, sel("mutableCopy"));
  EXPECT_EQ(thawed->className(), "__NSArrayM");
  EXPECT_EQ(objc::send<unsigned long>(thawed, sel("count")), 3u);
}

TEST_F(FoundationRegistrationTest, DictionariesDataAndUUIDs) {
  Id dictionary = make("NSMutableDictionary");
  // Trace: k1 and k2 are set, k1 is replaced by uno, and the nil for k3 is ignored, so 2 keys
  // remain with k1 still first.
  objc::send(dictionary, sel("setObject:forKey:"), text("one"), text("k1"));
  objc::send(dictionary, sel("setObject:forKey:"), text("two"), text("k2"));
  objc::send(dictionary, sel("setObject:forKey:"), text("uno"), text("k1"));
  objc::send(dictionary, sel("setObject:forKey:"), Id(), text("k3"));
  EXPECT_EQ(objc::send<unsigned long>(dictionary, sel("count")), 2u);
  auto keys = std::dynamic_pointer_cast<objc::Array>(*objc::send<Id>(dictionary, sel("allKeys")));
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->items()[0]->description(), "k1");
  EXPECT_EQ(objc::send<std::string>(*objc::send<Id>(dictionary, sel("objectForKey:"), text("k1")),
                                    sel("description")),
            "uno");
  objc::send(dictionary, sel("removeObjectForKey:"), text("k1"));
  EXPECT_EQ(objc::send<Id>(dictionary, sel("objectForKey:"), text("k1")), Id());

  Id data = *objc::send<Id>(text("hi"), sel("dataUsingEncoding:"), 4UL);
  EXPECT_EQ(objc::send<std::string>(data, sel("base64EncodedStringWithOptions:"), 0UL), "aGk=");
  Id buffer = make("NSMutableData", "data");
  objc::send(buffer, sel("appendData:"), data);
  // Appending the buffer to itself doubles hi to hihi, 4 bytes, whose base64 is aGloaQ==.
  objc::send(buffer, sel("appendData:"), buffer);
  EXPECT_EQ(objc::send<unsigned long>(buffer, sel("length")), 4u);
  EXPECT_EQ(objc::send<std::string>(buffer, sel("base64EncodedStringWithOptions:"), 0UL),
            "aGloaQ==");

  Id a = make("NSUUID", "UUID");
  Id b = make("NSUUID", "UUID");
  const std::string uuid = *objc::send<std::string>(a, sel("UUIDString"));
  // 36 characters with a dash at index 8; a UUID equals itself, and two fresh ones differ.
  EXPECT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid[8], '-');
  EXPECT_EQ(objc::send<bool>(a, sel("isEqual:"), a), true);
  EXPECT_EQ(objc::send<bool>(a, sel("isEqual:"), b), false);
}

}  // namespace
