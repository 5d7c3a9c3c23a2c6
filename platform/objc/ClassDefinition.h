#pragma once

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/objc/Imp.h"
#include "platform/objc/Object.h"
#include "platform/objc/Selector.h"

namespace objc {

// One method as a class definition declares it.
struct MethodDefinition {
  Selector selector;
  std::string types;
  Imp imp;
};

// What Registry::registerClass needs to know about a class; ClassBuilder fills one from C++
// signatures.
struct ClassDefinition {
  std::string name;
  // Empty only for a root class.
  std::string superclassName = "NSObject";
  // Makes an uninitialised instance ("alloc"); empty when the class cannot be allocated by name.
  std::function<Id()> factory;
  // The C++ type of the instances, so that objects made directly in C++ know their class.
  std::optional<std::type_index> cppType;
  // Whether an object is of that C++ type or of one derived from it, so that an object of an
  // unregistered C++ subclass finds the nearest registered class.
  std::function<bool(const Object&)> isInstance;
  std::vector<MethodDefinition> instanceMethods;
  std::vector<MethodDefinition> classMethods;
  // Names of registered protocols the class adopts.
  std::vector<std::string> protocols;
};

}  // namespace objc
