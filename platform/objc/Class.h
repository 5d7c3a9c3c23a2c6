#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/objc/Imp.h"
#include "platform/objc/Object.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Selector.h"

namespace objc {

class Method;
class Protocol;

// A registered class: name, superclass, factory, instance methods, class methods (the
// metaclass's) and adopted protocols. Lives as long as the registry (the process). Lookups walk
// the superclass chain. Thread-safe: read from any thread; written at registration and by the
// run-time additions below, which the registry's reset undoes.
class Class {
 public:
  Class(const Class&) = delete;
  Class& operator=(const Class&) = delete;
  ~Class();

  const std::string& name() const { return name_; }
  // nullptr for a root class.
  Class* superclass() const { return superclass_; }
  // This class or one of its superclasses is `other`.
  bool isSubclassOfClass(const Class* other) const;

  // A new, uninitialised instance ("alloc"), or nullptr when the class has no factory.
  Id alloc() const;

  // The method found first from this class up (nullptr when none answers).
  Method* instanceMethod(Selector selector) const;
  Method* classMethod(Selector selector) const;
  bool instancesRespondToSelector(Selector selector) const;
  // Whether the class itself answers `selector` as a class method.
  bool respondsToSelector(Selector selector) const;
  // Adopted by this class or a superclass.
  bool conformsToProtocol(const Protocol* protocol) const;

  // The class's own methods in registration order (not its superclasses').
  std::vector<std::string> instanceMethodNames() const;
  std::vector<std::string> classMethodNames() const;
  // Protocols this class itself adopts.
  std::vector<const Protocol*> protocols() const;

  // Run-time additions, undone by the registry's reset.
  // Adds an instance method; false when this class already has its own method of that name or
  // `types` is not a method encoding (a return type, the receiver and the selector at least).
  bool addMethod(Selector selector, std::string_view types, Imp imp);
  // False when this class itself already adopts `protocol`.
  bool addProtocol(const Protocol* protocol);

 private:
  friend class Registry;

  struct MethodTable {
    std::unordered_map<Selector, std::unique_ptr<Method>> bySelector;
    std::vector<Method*> order;
  };

  Class(Registry& registry, std::string name, Class* superclass, std::function<Id()> factory);

  Method* findLocked(bool classMethods, Selector selector) const REQUIRES_SHARED(registry_.mutex_);
  bool addLocked(bool classMethods, Selector selector, std::string_view types, Imp imp,
                 bool addedAtRunTime) REQUIRES(registry_.mutex_);
  void resetLocked() REQUIRES(registry_.mutex_);

  Registry& registry_;
  const std::string name_;
  Class* const superclass_;
  const std::function<Id()> factory_;
  MethodTable instanceMethods_ GUARDED_BY(registry_.mutex_);
  MethodTable classMethods_ GUARDED_BY(registry_.mutex_);
  std::vector<const Protocol*> protocols_ GUARDED_BY(registry_.mutex_);
  std::vector<const Protocol*> addedProtocols_ GUARDED_BY(registry_.mutex_);
};

}  // namespace objc
