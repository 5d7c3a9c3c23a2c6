// Registration of the array, dictionary and data classes (see RegistrationSupport.h).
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

namespace ns::registration {

using objc::ClassBuilder;

// Registers NSArray and NSMutableArray, each with a concrete subclass. A raw class method gets the
// result slot and the argument list. Index 2 is the first argument after the receiver and
// selector, as the "@@:@" encoding lays out. makeArray is given the receiving class, not a fixed
// one.
void registerArrays() {
  using objc::Array;
  using objc::MutableArray;
  ClassBuilder<Array>("NSArray")
      .classMethod(
          "array", "@@:",
          [](void* ret, void* const* args) { setResult(ret, makeArray(receiverClass(args), {})); })
      .classMethod("arrayWithObject:", "@@:@",
                   [](void* ret, void* const* args) {
                     // A single-item array holds whatever the argument is, nil included.
                     setResult(ret, makeArray(receiverClass(args), {objectArgument(args, 2)}));
                   })
      .classMethod("arrayWithArray:", "@@:@",
                   [](void* ret, void* const* args) {
                     // itemsOf turns the argument into the item list that the new array copies.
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
                // A linear scan that stops at the first item equal by equalObjects. For [a, b, a]
                // the index of a is 0; with no match the answer is kNotFound.
                for (std::size_t i = 0; i < self.count(); ++i) {
                  if (equalObjects(self.items()[i], object)) return i;
                }
                return kNotFound;
              })
      .method("containsObject:",
              [](Array& self, Id object) {
                // Uses the same equality as indexOfObject:, so an equal but distinct object still
                // counts as contained.
                for (const Id& item : self.items()) {
                  if (equalObjects(item, object)) return true;
                }
                return false;
              })
      .method("componentsJoinedByString:",
              [](Array& self, std::string separator) {
                std::string joined;
                // The separator goes before every item but the first. Three items give d0 + sep +
                // d1 + sep + d2, each d being that item's description.
                for (std::size_t i = 0; i < self.count(); ++i) {
                  if (i) joined += separator;
                  joined += self.items()[i]->description();
                }
                return joined;
              })
      .method("arrayByAddingObject:",
              [](Array& self, Id object) -> Id {
                // Works on a copy of the items, so self is unchanged and the result is a new
                // array.
                std::vector<Id> items = self.items();
                items.push_back(object);
                return std::make_shared<Array>(std::move(items));
              })
      .method("mutableCopy",
              [](Array& self) { return makeArray(objc::getClass("NSMutableArray"), self.items()); })
      .registerClass();
  // Has no methods of its own; every call resolves through NSArray. NSArray is registered just
  // above, before it is named as a superclass.
  ClassBuilder<Array>("__NSArray0").superclass("NSArray").registerClass();
  // alloc answers through allocOf("__NSArrayM"), so instances made by alloc belong to that
  // concrete subclass rather than to NSMutableArray.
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
                // Insertion, replacement and removal by index are left to MutableArray, including
                // what happens out of range.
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

// Registers NSDictionary and NSMutableDictionary with their concrete subclasses. Every key object
// goes through keyText, so entries are keyed by text, and two key objects with the same text
// address the same entry.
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
                     // The one-entry list pairs the key's text with the object.
                     setResult(ret, makeDictionary(receiverClass(args), {{keyText(key), object}}));
                   })
      .classMethod("dictionaryWithDictionary:", "@@:@",
                   [](void* ret, void* const* args) {
                     // A nil argument, or one that is not a dictionary, fails the cast and gives
                     // an empty dictionary.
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
                  // Each key comes back as a new string object built from the stored text, not as
                  // the key object first passed in.
                  keys.push_back(std::make_shared<objc::String>(entry.first));
                }
                return makeArray(objc::getClass("NSArray"), std::move(keys));
              })
      .method("allValues",
              [](Dictionary& self) -> Id {
                std::vector<Id> values;
                // Walks entries() in the same order as allKeys, so position i of allValues belongs
                // to key i of allKeys.
                for (const auto& entry : self.entries()) values.push_back(entry.second);
                return makeArray(objc::getClass("NSArray"), std::move(values));
              })
      .method("mutableCopy",
              [](Dictionary& self) {
                // Asks makeDictionary for an NSMutableDictionary rather than for the receiver's
                // class.
                return makeDictionary(objc::getClass("NSMutableDictionary"), self.entries());
              })
      .registerClass();
  ClassBuilder<Dictionary>("__NSDictionary0").superclass("NSDictionary").registerClass();
  ClassBuilder<MutableDictionary>("NSMutableDictionary")
      .superclass("NSDictionary")
      .classMethod("alloc", "@@:", allocOf("__NSDictionaryM"))
      .classMethod("dictionaryWithCapacity:", "@@:Q",
                   [](void* ret, void* const* args) {
                     // The capacity argument is not read; the result is always empty.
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
                // A nil key removes nothing.
                if (key) self.removeObjectForKey(keyText(key));
              })
      .method("removeAllObjects", [](MutableDictionary& self) { self.removeAllObjects(); })
      .registerClass();
  ClassBuilder<MutableDictionary>("__NSDictionaryM")
      .superclass("NSMutableDictionary")
      .registerClass();
}

// Registers NSData and NSMutableData, each with its concrete subclass.
void registerData() {
  using objc::Data;
  using objc::MutableData;
  ClassBuilder<Data>("NSData")
      .classMethod(
          "data", "@@:",
          [](void* ret, void* const* args) { setResult(ret, makeData(receiverClass(args), {})); })
      .classMethod("dataWithData:", "@@:@",
                   [](void* ret, void* const* args) {
                     // A nil argument, or one that is not data, gives empty bytes.
                     auto other = std::dynamic_pointer_cast<Data>(objectArgument(args, 2));
                     setResult(ret, makeData(receiverClass(args),
                                             other ? other->bytes() : std::vector<std::uint8_t>{}));
                   })
      .method("length", [](Data& self) -> unsigned long { return self.length(); })
      .method("base64EncodedStringWithOptions:",
              [](Data& self, unsigned long) { return Base64::encode(self.bytes()); })
      .method("isEqualToData:",
              [](Data& self, std::shared_ptr<Data> other) {
                // Compares byte by byte. A nil argument answers false rather than failing.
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
                // Appending nil is a no-op.
                if (other) self.appendBytes(other->bytes());
              })
      .method("setLength:", [](MutableData& self, unsigned long length) { self.setLength(length); })
      .registerClass();
  ClassBuilder<MutableData>("NSConcreteMutableData").superclass("NSMutableData").registerClass();
}

}  // namespace ns::registration
