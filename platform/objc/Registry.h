#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/base/SharedMutex.h"
#include "platform/objc/ClassDefinition.h"

struct OmviClassList;

namespace objc {

class Class;
class Method;
class Object;
class Protocol;

// The process-wide registry of classes and protocols by name: everything the system finds by name
// (plug-in classes and their operations, class methods queried by name, optional modules, the
// native-object bridge's classes and selectors) is looked up here. Each library registers its
// classes explicitly at start-up; registering again is harmless, so tests and hostapp may call a
// registration function more than once.
//
// Reset rule (a reset hook, run between tests): definitions stay (classes and protocols, and the
// methods and protocols their definitions declare); run-time changes go (methods added with
// Class::addMethod, protocols adopted with Class::addProtocol, exchanged implementations). Code
// that makes run-time changes at start-up checks the registry rather than a flag of its own, so it
// redoes them after a reset.
//
// Thread-safe: read from any thread, written at start-up and by run-time additions.
class Registry {
 public:
  // Created on first use with the root class "NSObject" and the boxed values ("NSString",
  // "NSNumber", "NSArray", "NSDictionary", "NSData", "NSNull", and the mutable "NSMutableArray",
  // "NSMutableDictionary", "NSMutableData") and "NSBlock".
  static Registry& shared();

  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

  // Registers a class, or returns the one already registered under that name, adding the methods
  // and protocols of `definition` it does not have yet (a method of the same name keeps its first
  // definition). Throws std::logic_error for a programming error: an unknown superclass or
  // protocol, a second registration with another superclass, or a method type encoding that does
  // not parse.
  Class* registerClass(ClassDefinition definition);
  // Registers the classes a library opened at run time lists (ClassList.h), in their order, as
  // the device's runtime registers a loaded image's classes (ClassListReader). A faulty list
  // throws std::logic_error and registers nothing.
  std::vector<Class*> registerClassList(const OmviClassList& list);
  // Registers a protocol; a second registration under the same name keeps the first.
  const Protocol* registerProtocol(Protocol protocol);

  // nullptr when no class or protocol has that name.
  Class* getClass(std::string_view name) const;
  const Protocol* getProtocol(std::string_view name) const;
  // The class registered first for a C++ type, or nullptr.
  Class* classForType(std::type_index type) const;
  // The class of an object: the class registered for its C++ type, else the most derived class
  // registered for a C++ type it derives from (an app's own view controller is a
  // "UIViewController"); nullptr when none.
  Class* classForObject(const Object& object) const;
  Class* rootClass() const { return root_; }

  // Undoes every run-time change (see the reset rule above).
  void reset();

  // The names of every registered class, in name order: what a misspelt class name is matched
  // against.
  std::vector<std::string> classNames() const;

 private:
  friend class Class;
  friend class Method;

  Registry();
  void registerBuiltInClasses();

  // Also guards the method tables and protocols of the classes and the implementations of the
  // methods registered here.
  mutable base::SharedMutex mutex_;
  std::map<std::string, std::unique_ptr<Class>, std::less<>> classes_ GUARDED_BY(mutex_);
  std::map<std::string, std::unique_ptr<Protocol>, std::less<>> protocols_ GUARDED_BY(mutex_);
  std::unordered_map<std::type_index, Class*> classesByType_ GUARDED_BY(mutex_);
  // Classes whose C++ type objects of other types may derive from, with their test.
  std::vector<std::pair<Class*, std::function<bool(const Object&)>>> instanceTests_
      GUARDED_BY(mutex_);
  // What classForObject found for C++ types without a class of their own; cleared whenever a
  // class registers. Locked after mutex_, never before.
  mutable base::Mutex derivedMutex_;
  mutable std::unordered_map<std::type_index, Class*> derivedTypes_ GUARDED_BY(derivedMutex_);
  Class* root_ = nullptr;
};

// Shortcuts to Registry::shared().
Class* getClass(std::string_view name);
const Protocol* getProtocol(std::string_view name);

}  // namespace objc
