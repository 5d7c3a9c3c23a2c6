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

namespace ns {
namespace {

using objc::Class;
using objc::ClassBuilder;
using objc::Id;
using objc::sel;

// NSUUID: a random UUID made when the object is.
class UUIDObject : public objc::Object {
 public:
  const Uuid& uuid() const { return uuid_; }
  std::string description() const override { return uuid_.uuidString(); }

 private:
  Uuid uuid_ = Uuid::create();
};

// The device's NSUTF8StringEncoding.
constexpr unsigned long kUTF8StringEncoding = 4;
// The device's NSNotFound.
constexpr unsigned long kNotFound = static_cast<unsigned long>(std::numeric_limits<long>::max());

Class* receiverClass(void* const* args) { return *static_cast<Class* const*>(args[0]); }

const Id& objectArgument(void* const* args, std::size_t index) {
  return *static_cast<const Id*>(args[index]);
}

void setResult(void* ret, Id value) { *static_cast<Id*>(ret) = std::move(value); }

// [[cls alloc] init], through the messages so that overrides apply.
Id allocInit(Class* cls) {
  Id object = objc::send<Id>(cls, sel("alloc")).value_or(nullptr);
  return objc::send<Id>(object, sel("init")).value_or(nullptr);
}

bool isKindOf(Class* cls, const char* name) {
  Class* other = objc::getClass(name);
  return cls && other && cls->isSubclassOfClass(other);
}

bool equalObjects(const Id& a, const Id& b);

bool equalArrays(const objc::Array& a, const objc::Array& b) {
  if (a.count() != b.count()) return false;
  for (std::size_t i = 0; i < a.count(); ++i) {
    if (!equalObjects(a.items()[i], b.items()[i])) return false;
  }
  return true;
}

bool equalDictionaries(const objc::Dictionary& a, const objc::Dictionary& b) {
  if (a.count() != b.count()) return false;
  for (const auto& [key, value] : a.entries()) {
    if (!equalObjects(value, b.objectForKey(key))) return false;
  }
  return true;
}

bool equalNumbers(const objc::Number& a, const objc::Number& b) {
  const bool aFloat = a.objCType() == 'f' || a.objCType() == 'd';
  const bool bFloat = b.objCType() == 'f' || b.objCType() == 'd';
  if (aFloat || bFloat) return a.doubleValue() == b.doubleValue();
  return a.longLongValue() == b.longLongValue() &&
         a.unsignedLongLongValue() == b.unsignedLongLongValue();
}

// -isEqual: of the boxed values: by value; other objects by identity.
bool equalObjects(const Id& a, const Id& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (auto x = std::dynamic_pointer_cast<objc::String>(a)) {
    auto y = std::dynamic_pointer_cast<objc::String>(b);
    return y && x->value() == y->value();
  }
  if (auto x = std::dynamic_pointer_cast<objc::Number>(a)) {
    auto y = std::dynamic_pointer_cast<objc::Number>(b);
    return y && equalNumbers(*x, *y);
  }
  if (auto x = std::dynamic_pointer_cast<objc::Array>(a)) {
    auto y = std::dynamic_pointer_cast<objc::Array>(b);
    return y && equalArrays(*x, *y);
  }
  if (auto x = std::dynamic_pointer_cast<objc::Dictionary>(a)) {
    auto y = std::dynamic_pointer_cast<objc::Dictionary>(b);
    return y && equalDictionaries(*x, *y);
  }
  if (auto x = std::dynamic_pointer_cast<objc::Data>(a)) {
    auto y = std::dynamic_pointer_cast<objc::Data>(b);
    return y && x->bytes() == y->bytes();
  }
  if (auto x = std::dynamic_pointer_cast<UUIDObject>(a)) {
    auto y = std::dynamic_pointer_cast<UUIDObject>(b);
    return y && x->uuid() == y->uuid();
  }
  return false;
}

// Dictionary keys are strings; a number key is written out, another object by its description.
std::string keyText(const Id& key) {
  if (auto text = std::dynamic_pointer_cast<objc::String>(key)) return text->value();
  return key ? key->description() : std::string();
}

// The leading number of a text, as NSString reads one: leading blanks, a sign, digits, a fraction
// and an exponent; 0 when none.
double leadingDouble(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  double value = 0;
  auto result = std::from_chars(text.data() + pos, text.data() + text.size(), value,
                                std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

// The leading integer of a text, saturated at the bounds of the type.
long long leadingInteger(const std::string& text, long long min, long long max) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  long long value = 0;
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
    const int digit = text[pos] - '0';
    if (negative) {
      if (value < (min + digit) / 10) return min;
      value = value * 10 - digit;
    } else {
      if (value > (max - digit) / 10) return max;
      value = value * 10 + digit;
    }
  }
  return value;
}

// YES for a text starting (after blanks, a sign and zeros) with Y, y, T, t or a digit 1-9.
bool leadingBool(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  while (pos < text.size() && text[pos] == '0') ++pos;
  if (pos >= text.size()) return false;
  const char c = text[pos];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// A double narrowed to float without undefined behaviour: out of range gives an infinity.
float toFloat(double value) {
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

std::u16string utf16Of(const std::string& text) { return str::toUtf16(text); }

std::vector<Id> itemsOf(const Id& object) {
  if (auto array = std::dynamic_pointer_cast<objc::Array>(object)) return array->items();
  return {};
}

// A new array for the receiving class: mutable for NSMutableArray and below, the empty-array
// class when there are no elements, else NSArray.
Id makeArray(Class* receiver, std::vector<Id> items) {
  if (isKindOf(receiver, "NSMutableArray")) {
    auto array = std::dynamic_pointer_cast<objc::MutableArray>(allocInit(receiver));
    if (!array) return nullptr;
    for (Id& item : items) array->addObject(std::move(item));
    return array;
  }
  if (items.empty()) return allocInit(objc::getClass("__NSArray0"));
  return std::make_shared<objc::Array>(std::move(items));
}

Id makeDictionary(Class* receiver, std::vector<objc::Dictionary::Entry> entries) {
  if (isKindOf(receiver, "NSMutableDictionary")) {
    auto dictionary = std::dynamic_pointer_cast<objc::MutableDictionary>(allocInit(receiver));
    if (!dictionary) return nullptr;
    for (auto& [key, value] : entries) dictionary->setObjectForKey(std::move(value), key);
    return dictionary;
  }
  if (entries.empty()) return allocInit(objc::getClass("__NSDictionary0"));
  return std::make_shared<objc::Dictionary>(std::move(entries));
}

Id makeData(Class* receiver, std::vector<std::uint8_t> bytes) {
  if (isKindOf(receiver, "NSMutableData")) {
    auto data = std::dynamic_pointer_cast<objc::MutableData>(allocInit(receiver));
    if (!data) return nullptr;
    data->appendBytes(bytes);
    return data;
  }
  if (bytes.empty()) return allocInit(objc::getClass("_NSZeroData"));
  return std::make_shared<objc::Data>(std::move(bytes));
}

// "alloc" of a class cluster: an instance of its concrete class.
objc::Imp allocOf(const char* concreteClass) {
  return [concreteClass](void* ret, void* const*) {
    Class* cls = objc::getClass(concreteClass);
    setResult(ret, cls ? cls->alloc() : nullptr);
  };
}

const char* objCTypeText(char type) {
  switch (type) {
    case 'B':
      return "B";
    case 'c':
      return "c";
    case 'C':
      return "C";
    case 's':
      return "s";
    case 'S':
      return "S";
    case 'i':
      return "i";
    case 'I':
      return "I";
    case 'q':
      return "q";
    case 'Q':
      return "Q";
    case 'f':
      return "f";
    case 'd':
      return "d";
  }
  return "i";
}

void registerObject() {
  ClassBuilder<objc::Object>("NSObject")
      .superclass("")
      .method("isEqual:", [](objc::Object& self,
                             Id other) { return equalObjects(self.shared_from_this(), other); })
      .registerClass();
}

void registerString() {
  ClassBuilder<objc::String>("NSString")
      .classMethod(
          "string", "@@:",
          [](void* ret, void* const* args) { setResult(ret, allocInit(receiverClass(args))); })
      .classMethod("stringWithString:",
                   [](std::string text) { return std::make_shared<objc::String>(std::move(text)); })
      .classMethod("stringWithUTF8String:",
                   [](const char* text) -> std::shared_ptr<objc::String> {
                     if (!text) return nullptr;
                     return std::make_shared<objc::String>(text);
                   })
      .method("length",
              [](objc::String& self) -> unsigned long { return str::utf16Length(self.value()); })
      .method("characterAtIndex:",
              [](objc::String& self, unsigned long index) -> unsigned short {
                // Out of range the device raises; here the answer is 0.
                std::u16string units = utf16Of(self.value());
                return index < units.size() ? units[index] : 0;
              })
      .method("UTF8String", [](objc::String& self) { return self.value().c_str(); })
      .method("uppercaseString", [](objc::String& self) { return str::uppercased(self.value()); })
      .method("lowercaseString", [](objc::String& self) { return str::lowercased(self.value()); })
      .method("stringByAppendingString:",
              [](objc::String& self, std::string other) { return self.value() + other; })
      .method("substringFromIndex:",
              [](objc::String& self, unsigned long index) {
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
            return static_cast<int>(leadingInteger(self.value(), std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
          })
      .method("integerValue",
              [](objc::String& self) -> long {
                return leadingInteger(self.value(), std::numeric_limits<long long>::min(),
                                      std::numeric_limits<long long>::max());
              })
      .method("doubleValue", [](objc::String& self) { return leadingDouble(self.value()); })
      .method("floatValue", [](objc::String& self) { return toFloat(leadingDouble(self.value())); })
      .method("boolValue", [](objc::String& self) { return leadingBool(self.value()); })
      .method("dataUsingEncoding:",
              [](objc::String& self, unsigned long encoding) -> std::shared_ptr<objc::Data> {
                if (encoding != kUTF8StringEncoding) return nullptr;
                return std::make_shared<objc::Data>(
                    std::vector<std::uint8_t>(self.value().begin(), self.value().end()));
              })
      .registerClass();
}

void registerNumber() {
  using objc::Number;
  auto number = [](auto value) { return std::make_shared<Number>(value); };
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
                return other && equalNumbers(self, *other);
              })
      .registerClass();
}

void registerArrays() {
  using objc::Array;
  using objc::MutableArray;
  ClassBuilder<Array>("NSArray")
      .classMethod(
          "array", "@@:",
          [](void* ret, void* const* args) { setResult(ret, makeArray(receiverClass(args), {})); })
      .classMethod("arrayWithObject:", "@@:@",
                   [](void* ret, void* const* args) {
                     setResult(ret, makeArray(receiverClass(args), {objectArgument(args, 2)}));
                   })
      .classMethod("arrayWithArray:", "@@:@",
                   [](void* ret, void* const* args) {
                     setResult(ret,
                               makeArray(receiverClass(args), itemsOf(objectArgument(args, 2))));
                   })
      .method("count", [](Array& self) -> unsigned long { return self.count(); })
      // Out of range the device raises; here the answer is nil.
      .method("objectAtIndex:",
              [](Array& self, unsigned long index) { return self.objectAtIndex(index); })
      .method("firstObject", [](Array& self) { return self.objectAtIndex(0); })
      .method(
          "lastObject",
          [](Array& self) { return self.count() ? self.objectAtIndex(self.count() - 1) : nullptr; })
      .method("indexOfObject:",
              [](Array& self, Id object) -> unsigned long {
                for (std::size_t i = 0; i < self.count(); ++i) {
                  if (equalObjects(self.items()[i], object)) return i;
                }
                return kNotFound;
              })
      .method("containsObject:",
              [](Array& self, Id object) {
                for (const Id& item : self.items()) {
                  if (equalObjects(item, object)) return true;
                }
                return false;
              })
      .method("componentsJoinedByString:",
              [](Array& self, std::string separator) {
                std::string joined;
                for (std::size_t i = 0; i < self.count(); ++i) {
                  if (i) joined += separator;
                  joined += self.items()[i]->description();
                }
                return joined;
              })
      .method("arrayByAddingObject:",
              [](Array& self, Id object) -> Id {
                std::vector<Id> items = self.items();
                items.push_back(object);
                return std::make_shared<Array>(std::move(items));
              })
      .method("mutableCopy",
              [](Array& self) { return makeArray(objc::getClass("NSMutableArray"), self.items()); })
      .registerClass();
  ClassBuilder<Array>("__NSArray0").superclass("NSArray").registerClass();
  ClassBuilder<MutableArray>("NSMutableArray")
      .superclass("NSArray")
      .classMethod("alloc", "@@:", allocOf("__NSArrayM"))
      .classMethod(
          "arrayWithCapacity:", "@@:Q",
          [](void* ret, void* const* args) { setResult(ret, makeArray(receiverClass(args), {})); })
      .method("addObject:",
              [](MutableArray& self, Id object) { self.addObject(std::move(object)); })
      .method("insertObject:atIndex:",
              [](MutableArray& self, Id object, unsigned long index) {
                self.insertObjectAtIndex(std::move(object), index);
              })
      .method("replaceObjectAtIndex:withObject:",
              [](MutableArray& self, unsigned long index, Id object) {
                self.replaceObjectAtIndex(index, std::move(object));
              })
      .method("removeObjectAtIndex:",
              [](MutableArray& self, unsigned long index) { self.removeObjectAtIndex(index); })
      .method("removeLastObject", [](MutableArray& self) { self.removeLastObject(); })
      .method("removeAllObjects", [](MutableArray& self) { self.removeAllObjects(); })
      .registerClass();
  ClassBuilder<MutableArray>("__NSArrayM").superclass("NSMutableArray").registerClass();
}

void registerDictionaries() {
  using objc::Dictionary;
  using objc::MutableDictionary;
  ClassBuilder<Dictionary>("NSDictionary")
      .classMethod("dictionary", "@@:",
                   [](void* ret, void* const* args) {
                     setResult(ret, makeDictionary(receiverClass(args), {}));
                   })
      .classMethod("dictionaryWithObject:forKey:", "@@:@@",
                   [](void* ret, void* const* args) {
                     const Id& object = objectArgument(args, 2);
                     const Id& key = objectArgument(args, 3);
                     // A nil object or key makes the device raise; here the answer is nil.
                     if (!object || !key) return;
                     setResult(ret, makeDictionary(receiverClass(args), {{keyText(key), object}}));
                   })
      .classMethod("dictionaryWithDictionary:", "@@:@",
                   [](void* ret, void* const* args) {
                     auto other = std::dynamic_pointer_cast<Dictionary>(objectArgument(args, 2));
                     setResult(ret, makeDictionary(receiverClass(args),
                                                   other ? other->entries()
                                                         : std::vector<Dictionary::Entry>{}));
                   })
      .method("count", [](Dictionary& self) -> unsigned long { return self.count(); })
      .method("objectForKey:",
              [](Dictionary& self, Id key) -> Id {
                if (!key) return nullptr;
                return self.objectForKey(keyText(key));
              })
      .method("allKeys",
              [](Dictionary& self) -> Id {
                std::vector<Id> keys;
                for (const auto& entry : self.entries()) {
                  keys.push_back(std::make_shared<objc::String>(entry.first));
                }
                return makeArray(objc::getClass("NSArray"), std::move(keys));
              })
      .method("allValues",
              [](Dictionary& self) -> Id {
                std::vector<Id> values;
                for (const auto& entry : self.entries()) values.push_back(entry.second);
                return makeArray(objc::getClass("NSArray"), std::move(values));
              })
      .method("mutableCopy",
              [](Dictionary& self) {
                return makeDictionary(objc::getClass("NSMutableDictionary"), self.entries());
              })
      .registerClass();
  ClassBuilder<Dictionary>("__NSDictionary0").superclass("NSDictionary").registerClass();
  ClassBuilder<MutableDictionary>("NSMutableDictionary")
      .superclass("NSDictionary")
      .classMethod("alloc", "@@:", allocOf("__NSDictionaryM"))
      .classMethod("dictionaryWithCapacity:", "@@:Q",
                   [](void* ret, void* const* args) {
                     setResult(ret, makeDictionary(receiverClass(args), {}));
                   })
      .method("setObject:forKey:",
              [](MutableDictionary& self, Id object, Id key) {
                // A nil object or key makes the device raise; here nothing changes.
                if (!object || !key) return;
                self.setObjectForKey(std::move(object), keyText(key));
              })
      .method("removeObjectForKey:",
              [](MutableDictionary& self, Id key) {
                if (key) self.removeObjectForKey(keyText(key));
              })
      .method("removeAllObjects", [](MutableDictionary& self) { self.removeAllObjects(); })
      .registerClass();
  ClassBuilder<MutableDictionary>("__NSDictionaryM")
      .superclass("NSMutableDictionary")
      .registerClass();
}

void registerData() {
  using objc::Data;
  using objc::MutableData;
  ClassBuilder<Data>("NSData")
      .classMethod(
          "data", "@@:",
          [](void* ret, void* const* args) { setResult(ret, makeData(receiverClass(args), {})); })
      .classMethod("dataWithData:", "@@:@",
                   [](void* ret, void* const* args) {
                     auto other = std::dynamic_pointer_cast<Data>(objectArgument(args, 2));
                     setResult(ret, makeData(receiverClass(args),
                                             other ? other->bytes() : std::vector<std::uint8_t>{}));
                   })
      .method("length", [](Data& self) -> unsigned long { return self.length(); })
      .method("base64EncodedStringWithOptions:",
              [](Data& self, unsigned long) { return Base64::encode(self.bytes()); })
      .method("isEqualToData:",
              [](Data& self, std::shared_ptr<Data> other) {
                return other && other->bytes() == self.bytes();
              })
      .method("mutableCopy",
              [](Data& self) { return makeData(objc::getClass("NSMutableData"), self.bytes()); })
      .registerClass();
  ClassBuilder<Data>("_NSZeroData").superclass("NSData").registerClass();
  ClassBuilder<MutableData>("NSMutableData")
      .superclass("NSData")
      .classMethod("alloc", "@@:", allocOf("NSConcreteMutableData"))
      .method("appendData:",
              [](MutableData& self, std::shared_ptr<Data> other) {
                if (other) self.appendBytes(other->bytes());
              })
      .method("setLength:", [](MutableData& self, unsigned long length) { self.setLength(length); })
      .registerClass();
  ClassBuilder<MutableData>("NSConcreteMutableData").superclass("NSMutableData").registerClass();
}

void registerNullAndUUID() {
  ClassBuilder<objc::Null>("NSNull")
      .factory([] { return objc::Null::null(); })
      .classMethod("null", [] { return objc::Null::null(); })
      .registerClass();
  ClassBuilder<UUIDObject>("NSUUID")
      .classMethod("alloc", "@@:", allocOf("__NSConcreteUUID"))
      .classMethod(
          "UUID", "@@:",
          [](void* ret, void* const* args) { setResult(ret, allocInit(receiverClass(args))); })
      .method("UUIDString", [](UUIDObject& self) { return self.uuid().uuidString(); })
      .registerClass();
  ClassBuilder<UUIDObject>("__NSConcreteUUID").superclass("NSUUID").registerClass();
  ClassBuilder<UrlObject>("NSURL")
      .method("absoluteString", [](UrlObject& self) { return self.url().absoluteString(); })
      .registerClass();
}

}  // namespace

void registerClasses() {
  registerObject();
  registerString();
  registerNumber();
  registerArrays();
  registerDictionaries();
  registerData();
  registerNullAndUUID();
}

}  // namespace ns
