#pragma once

// What the registration units of the Foundation classes share: Registration.cpp registers the
// object, string, number, null and UUID classes, CollectionRegistration.cpp the arrays,
// dictionaries and data; two units, so that neither is heavy to compile.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/Uuid.h"
#include "platform/objc/Array.h"
#include "platform/objc/Class.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Number.h"
#include "platform/objc/Object.h"
#include "platform/objc/Selector.h"

namespace ns::registration {

using objc::Class;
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

Class* receiverClass(void* const* args);
const Id& objectArgument(void* const* args, std::size_t index);
void setResult(void* ret, Id value);
// [[cls alloc] init], through the messages so that overrides apply.
Id allocInit(Class* cls);
bool isKindOf(Class* cls, const char* name);
// -isEqual: of the boxed values: by value; other objects by identity.
bool equalObjects(const Id& a, const Id& b);
bool equalNumbers(const objc::Number& a, const objc::Number& b);
bool equalArrays(const objc::Array& a, const objc::Array& b);
bool equalDictionaries(const objc::Dictionary& a, const objc::Dictionary& b);
// Dictionary keys are strings; a number key is written out, another object by its description.
std::string keyText(const Id& key);
// The leading number of a text, as NSString reads one; 0 when none.
double leadingDouble(const std::string& text);
// The leading integer of a text, saturated at the bounds of the type.
long long leadingInteger(const std::string& text, long long min, long long max);
bool leadingBool(const std::string& text);
// A double narrowed to float without undefined behaviour: out of range gives an infinity.
float toFloat(double value);
std::u16string utf16Of(const std::string& text);
std::vector<Id> itemsOf(const Id& object);
// New collections for the receiving class: mutable for the mutable classes and below, the empty
// class when there are no elements.
Id makeArray(Class* receiver, std::vector<Id> items);
Id makeDictionary(Class* receiver, std::vector<objc::Dictionary::Entry> entries);
Id makeData(Class* receiver, std::vector<std::uint8_t> bytes);
// "alloc" of a class cluster: an instance of its concrete class.
objc::Imp allocOf(const char* concreteClass);
const char* objCTypeText(char type);

void registerArrays();
void registerDictionaries();
void registerData();

}  // namespace ns::registration
