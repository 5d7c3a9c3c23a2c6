/*
 * Registers Foundation classes in the object registry through ClassBuilder. Each method is a
 * lambda on the instance, or a raw implementation with the encoding "@@:" when the receiving class
 * itself matters; that kind reads the receiver from args and writes its result through ret. The
 * value work goes to the registration helpers: number parsing, equality and allocation through
 * messages. registerClasses runs the groups in a fixed order, and within the UUID group the
 * concrete class comes after NSUUID, which it names as its superclass.
 */
#include "platform/foundation/Registration.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UrlObject.h"
#include "platform/foundation/Uuid.h"
#include "platform/objc/Array.h"
#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Data.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/MutableArray.h"
#include "platform/objc/MutableData.h"
#include "platform/objc/MutableDictionary.h"
#include "platform/objc/Null.h"
#include "platform/objc/Number.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"

#include "platform/foundation/RegistrationSupport.h"

namespace ns {
namespace {

using namespace registration;
using objc::ClassBuilder;

void registerObject() {
  // The receiver goes to equalObjects as a shared pointer. Strings, numbers, arrays, dictionaries,
  // data and UUIDs then compare by value, and any other object compares by identity.
  ClassBuilder<objc::Object>("NSObject")
      .superclass("")
      .method("isEqual:", [](objc::Object& self,
                             Id other) { return equalObjects(self.shared_from_this(), other); })
      .registerClass();
}

void registerString() {
  // +string sends alloc and init to the receiving class, so a subclass gets an instance of itself
  // and any override of either message applies.
  ClassBuilder<objc::String>("NSString")
      .classMethod(
          "string", "@@:",
          [](void* ret, void* const* args) { setResult(ret, allocInit(receiverClass(args))); })
      .classMethod("stringWithString:",
                   [](std::string text) { return std::make_shared<objc::String>(std::move(text)); })
      .classMethod("stringWithUTF8String:",
                   [](const char* text) -> std::shared_ptr<objc::String> {
                     // A null C string gives nil, not an empty string.
                     if (!text) return nullptr;
                     return std::make_shared<objc::String>(text);
                   })
      .method("length",
              [](objc::String& self) -> unsigned long { return str::utf16Length(self.value()); })
      .method("characterAtIndex:",
              [](objc::String& self, unsigned long index) -> unsigned short {
                // Out of range the device raises; here the answer is 0.
                std::u16string units = utf16Of(self.value());
                // The index counts UTF-16 units, not bytes. In "é!", index 1 is "!" even though
                // "!" starts at byte 2.
                return index < units.size() ? units[index] : 0;
              })
      .method("UTF8String", [](objc::String& self) { return self.value().c_str(); })
      .method("uppercaseString", [](objc::String& self) { return str::uppercased(self.value()); })
      .method("lowercaseString", [](objc::String& self) { return str::lowercased(self.value()); })
      .method("stringByAppendingString:",
              [](objc::String& self, std::string other) { return self.value() + other; })
      .method("substringFromIndex:",
              [](objc::String& self, unsigned long index) {
                // This also counts UTF-16 units. An index past the end is clamped to the length,
                // so "abc" from index 10 gives an empty string.
                std::u16string units = utf16Of(self.value());
                return str::fromUtf16(
                    std::u16string_view(units).substr(std::min<std::size_t>(index, units.size())));
              })
      .method("substringToIndex:",
              [](objc::String& self, unsigned long index) {
                return str::prefixUtf16(self.value(), index);
              })
      .method("isEqualToString:",
              [](objc::String& self, std::string other) { return self.value() == other; })
      .method("hasPrefix:", [](objc::String& self,
                               std::string prefix) { return self.value().starts_with(prefix); })
      .method("hasSuffix:",
              [](objc::String& self, std::string suffix) { return self.value().ends_with(suffix); })
      .method("containsString:", [](objc::String& self,
                                    std::string part) { return str::contains(self.value(), part); })
      .method(
          "intValue",
          [](objc::String& self) {
            // The value saturates at the int bounds before the cast, so "99999999999" gives
            // 2147483647 and not wrapped bits. Text after the digits is ignored.
            return static_cast<int>(leadingInteger(self.value(), std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
          })
      .method("integerValue",
              [](objc::String& self) -> long {
                // The value saturates at the long long bounds and is then returned as long.
                return leadingInteger(self.value(), std::numeric_limits<long long>::min(),
                                      std::numeric_limits<long long>::max());
              })
      .method("doubleValue", [](objc::String& self) { return leadingDouble(self.value()); })
      .method("floatValue", [](objc::String& self) { return toFloat(leadingDouble(self.value())); })
      .method("boolValue", [](objc::String& self) { return leadingBool(self.value()); })
      .method("dataUsingEncoding:",
              [](objc::String& self, unsigned long encoding) -> std::shared_ptr<objc::Data> {
                // Only UTF-8 is encoded, and any other encoding gives nil. The string's UTF-8
                // bytes are copied into a new Data.
                if (encoding != kUTF8StringEncoding) return nullptr;
                return std::make_shared<objc::Data>(
                    std::vector<std::uint8_t>(self.value().begin(), self.value().end()));
              })
      .registerClass();
}

void registerNumber() {
  using objc::Number;
  // One generic factory serves every numberWith... lambda. Each lambda has its own parameter type,
  // so the Number is built from that C type; for example, numberWithShort: boxes a short.
  auto number = [](auto value) { return std::make_shared<Number>(value); };
  // Every factory and reading below is an instance or class method of NSNumber, each a small
  // lambda over objc::Number.
  ClassBuilder<Number>("NSNumber")
      .classMethod("numberWithBool:", [number](bool v) { return number(v); })
      .classMethod("numberWithChar:", [number](char v) { return number(v); })
      .classMethod("numberWithUnsignedChar:", [number](unsigned char v) { return number(v); })
      .classMethod("numberWithShort:", [number](short v) { return number(v); })
      .classMethod("numberWithUnsignedShort:", [number](unsigned short v) { return number(v); })
      .classMethod("numberWithInt:", [number](int v) { return number(v); })
      .classMethod("numberWithUnsignedInt:", [number](unsigned int v) { return number(v); })
      .classMethod("numberWithLongLong:", [number](long long v) { return number(v); })
      .classMethod("numberWithUnsignedLongLong:",
                   [number](unsigned long long v) { return number(v); })
      .classMethod("numberWithInteger:", [number](long v) { return number(v); })
      .classMethod("numberWithUnsignedInteger:", [number](unsigned long v) { return number(v); })
      .classMethod("numberWithFloat:", [number](float v) { return number(v); })
      .classMethod("numberWithDouble:", [number](double v) { return number(v); })
      // Narrowing keeps the low bits, as C converts integers.
      .method("boolValue", [](Number& self) { return self.boolValue(); })
      .method("charValue", [](Number& self) { return static_cast<char>(self.longLongValue()); })
      .method("unsignedCharValue",
              [](Number& self) { return static_cast<unsigned char>(self.longLongValue()); })
      .method("shortValue", [](Number& self) { return static_cast<short>(self.longLongValue()); })
      .method("unsignedShortValue",
              [](Number& self) { return static_cast<unsigned short>(self.longLongValue()); })
      .method("intValue", [](Number& self) { return static_cast<int>(self.longLongValue()); })
      .method("unsignedIntValue",
              [](Number& self) { return static_cast<unsigned int>(self.longLongValue()); })
      .method("longLongValue",
              [](Number& self) { return static_cast<long long>(self.longLongValue()); })
      .method("unsignedLongLongValue",
              [](Number& self) {
                // The two unsigned 64-bit readings use unsignedLongLongValue. Every other integer
                // reading narrows longLongValue, unsigned ones included.
                return static_cast<unsigned long long>(self.unsignedLongLongValue());
              })
      .method("integerValue", [](Number& self) { return static_cast<long>(self.longLongValue()); })
      .method("unsignedIntegerValue",
              [](Number& self) { return static_cast<unsigned long>(self.unsignedLongLongValue()); })
      .method("floatValue", [](Number& self) { return toFloat(self.doubleValue()); })
      .method("doubleValue", [](Number& self) { return self.doubleValue(); })
      .method("stringValue", [](Number& self) { return self.description(); })
      .method("objCType", [](Number& self) { return objCTypeText(self.objCType()); })
      .method("isEqualToNumber:",
              [](Number& self, std::shared_ptr<Number> other) {
                // A nil argument gives NO. Otherwise equalNumbers compares a float or double as
                // doubles, so 1 and 1.0 are equal.
                return other && equalNumbers(self, *other);
              })
      .registerClass();
}

void registerNullAndUUID() {
  // Instances come from objc::Null::null() and not from a fresh allocation, and +null returns that
  // same call's result.
  ClassBuilder<objc::Null>("NSNull")
      .factory([] { return objc::Null::null(); })
      .classMethod("null", [] { return objc::Null::null(); })
      .registerClass();
  // +alloc answers an instance of __NSConcreteUUID. allocOf looks the class up by name each time
  // the message is sent, so this works even though that class is registered just below. +UUID
  // sends alloc and init to the receiver and so also ends up with the concrete class.
  ClassBuilder<UUIDObject>("NSUUID")
      .classMethod("alloc", "@@:", allocOf("__NSConcreteUUID"))
      .classMethod(
          "UUID", "@@:",
          [](void* ret, void* const* args) { setResult(ret, allocInit(receiverClass(args))); })
      .method("UUIDString", [](UUIDObject& self) { return self.uuid().uuidString(); })
      .registerClass();
  // This is the concrete class that NSUUID's alloc returns. It is built on the same UUIDObject
  // type and adds no methods of its own.
  ClassBuilder<UUIDObject>("__NSConcreteUUID").superclass("NSUUID").registerClass();
  // NSURL is registered here with absoluteString as its only method.
  ClassBuilder<UrlObject>("NSURL")
      .method("absoluteString", [](UrlObject& self) { return self.url().absoluteString(); })
      .registerClass();
}

}  // namespace

void registerClasses() {
  // NSObject comes first. The array, dictionary and data groups are registered by functions in the
  // registration namespace, and NSNull, NSUUID and NSURL come last.
  registerObject();
  registerString();
  registerNumber();
  registration::registerArrays();
  registration::registerDictionaries();
  registration::registerData();
  registerNullAndUUID();
}

}  // namespace ns
