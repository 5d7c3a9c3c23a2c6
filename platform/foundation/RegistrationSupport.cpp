/*
 * Helpers shared by the Foundation class registrations. They read the receiver, arguments and
 * result slot of a raw method call; compare boxed objects by value; parse leading numbers and
 * booleans as NSString does; and build arrays, dictionaries and data for whichever class received
 * the message. Objects are built by sending alloc and init, so a mutable subclass runs its own
 * init. Empty immutable results come from the registered empty classes. equalObjects and the array
 * and dictionary comparisons call each other, which handles nested containers.
 */
#include "platform/foundation/RegistrationSupport.h"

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

namespace ns::registration {

// args[0] points at the receiver slot, which holds the Class* for a class method.
Class* receiverClass(void* const* args) { return *static_cast<Class* const*>(args[0]); }

// args[index] points at an Id. The reference is only good while args is.
const Id& objectArgument(void* const* args, std::size_t index) {
  return *static_cast<const Id*>(args[index]);
}

// ret points at an Id slot that the caller owns, and the value is moved into it.
void setResult(void* ret, Id value) { *static_cast<Id*>(ret) = std::move(value); }

// [[cls alloc] init], through the messages so that overrides apply.
Id allocInit(Class* cls) {
  // A failed send gives nullopt, which is taken as nil. init is then sent to whatever alloc
  // returned.
  Id object = objc::send<Id>(cls, sel("alloc")).value_or(nullptr);
  return objc::send<Id>(object, sel("init")).value_or(nullptr);
}

bool isKindOf(Class* cls, const char* name) {
  Class* other = objc::getClass(name);
  // The answer is false when either class is missing from the registry, so a name that is not
  // registered matches nothing.
  return cls && other && cls->isSubclassOfClass(other);
}

bool equalArrays(const objc::Array& a, const objc::Array& b) {
  // Order matters: arrays are equal only when the elements at each index are equal, with nested
  // values compared through equalObjects.
  if (a.count() != b.count()) return false;
  for (std::size_t i = 0; i < a.count(); ++i) {
    if (!equalObjects(a.items()[i], b.items()[i])) return false;
  }
  return true;
}

bool equalDictionaries(const objc::Dictionary& a, const objc::Dictionary& b) {
  // With equal counts, each entry of a must find an equal value under the same key in b.
  if (a.count() != b.count()) return false;
  for (const auto& [key, value] : a.entries()) {
    if (!equalObjects(value, b.objectForKey(key))) return false;
  }
  return true;
}

bool equalNumbers(const objc::Number& a, const objc::Number& b) {
  const bool aFloat = a.objCType() == 'f' || a.objCType() == 'd';
  const bool bFloat = b.objCType() == 'f' || b.objCType() == 'd';
  // A float or double on either side makes both compare as doubles, so an int 1 equals a double
  // 1.0.
  if (aFloat || bFloat) return a.doubleValue() == b.doubleValue();
  // Integers must match in both the signed and the unsigned reading.
  return a.longLongValue() == b.longLongValue() &&
         a.unsignedLongLongValue() == b.unsignedLongLongValue();
}

// -isEqual: of the boxed values: by value; other objects by identity.
bool equalObjects(const Id& a, const Id& b) {
  // Identity is checked first, so the same object, or two nils, is equal. After that, nil against
  // any object is not.
  if (a == b) return true;
  if (!a || !b) return false;
  // The kind is chosen by a's class, and b must be the same kind. An object of a kind not listed
  // is equal only to itself.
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
    // Data compares byte for byte, as strings compare their stored text exactly.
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
  // A nil key gives the empty string.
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
  // Parsing runs as far as the text reads as a number. For example, " -2.5e1x" parses 2.5e1 = 25
  // and then returns -25.
  auto result = std::from_chars(text.data() + pos, text.data() + text.size(), value,
                                std::chars_format::general);
  // A range error becomes infinity, and any other error, such as no digits, gives 0.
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
      // Negative values are built downwards so that min can be reached. For int, -214748364
      // followed by 8 gives -2147483648; followed by 9 it returns min.
      if (value < (min + digit) / 10) return min;
      value = value * 10 - digit;
    } else {
      // For int, 214748364 followed by 7 gives 2147483647; followed by 8 it returns max.
      if (value > (max - digit) / 10) return max;
      value = value * 10 + digit;
    }
  }
  // Parsing stops at the first non-digit, and text with no digits gives 0.
  return value;
}

// YES for a text starting (after blanks, a sign and zeros) with Y, y, T, t or a digit 1-9.
bool leadingBool(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  while (pos < text.size() && text[pos] == '0') ++pos;
  // Leading zeros are skipped, so "+007" is YES, while "000" and "" are NO.
  if (pos >= text.size()) return false;
  const char c = text[pos];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// A double narrowed to float without undefined behaviour: out of range gives an infinity.
float toFloat(double value) {
  // Only finite values beyond float's range are clamped; for example, 1e39 gives +infinity. NaN
  // and the infinities go to the cast unchanged.
  if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

std::u16string utf16Of(const std::string& text) { return str::toUtf16(text); }

std::vector<Id> itemsOf(const Id& object) {
  // Anything that is not an array, nil included, gives no items.
  if (auto array = std::dynamic_pointer_cast<objc::Array>(object)) return array->items();
  return {};
}

// A new array for the receiving class: mutable for NSMutableArray and below, the empty-array
// class when there are no elements, else NSArray.
Id makeArray(Class* receiver, std::vector<Id> items) {
  if (isKindOf(receiver, "NSMutableArray")) {
    // A mutable class is allocated and initialised as itself and then filled one object at a time.
    // If that does not give a mutable array, the result is nil.
    auto array = std::dynamic_pointer_cast<objc::MutableArray>(allocInit(receiver));
    if (!array) return nullptr;
    for (Id& item : items) array->addObject(std::move(item));
    return array;
  }
  // An empty immutable array is an instance of __NSArray0. A non-empty one is a plain objc::Array,
  // whichever immutable class received the message.
  if (items.empty()) return allocInit(objc::getClass("__NSArray0"));
  return std::make_shared<objc::Array>(std::move(items));
}

Id makeDictionary(Class* receiver, std::vector<objc::Dictionary::Entry> entries) {
  if (isKindOf(receiver, "NSMutableDictionary")) {
    auto dictionary = std::dynamic_pointer_cast<objc::MutableDictionary>(allocInit(receiver));
    if (!dictionary) return nullptr;
    // Each entry goes in through setObjectForKey, in the order given.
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
  // Empty immutable data is an instance of _NSZeroData. Anything else is a plain objc::Data
  // holding the bytes.
  if (bytes.empty()) return allocInit(objc::getClass("_NSZeroData"));
  return std::make_shared<objc::Data>(std::move(bytes));
}

// "alloc" of a class cluster: an instance of its concrete class.
objc::Imp allocOf(const char* concreteClass) {
  // The class is looked up on each call, not when the imp is made, so it may be registered later;
  // a name that is not registered gives nil. The name is kept as a pointer and must outlive the
  // imp, as a literal does.
  return [concreteClass](void* ret, void* const*) {
    Class* cls = objc::getClass(concreteClass);
    setResult(ret, cls ? cls->alloc() : nullptr);
  };
}

const char* objCTypeText(char type) {
  // Each known type code maps to a literal, so the returned pointer stays valid after the call.
  // Any other code reads as "i".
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

}  // namespace ns::registration
