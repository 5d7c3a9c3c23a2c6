#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/objc/Selector.h"

namespace objc {

class Class;
class Object;
class Protocol;

using Id = std::shared_ptr<Object>;

// How an associated object is held by its owner.
enum class AssociationPolicy {
  // Not owned; reads give nullptr once the value is gone (never a dangling pointer).
  Assign,
  // Owned.
  Retain,
  // Owned copy (Object::copy()).
  Copy,
};

// Base of every object that crosses a by-name boundary (plug-ins, runtime objects, stand-in
// framework objects reachable by name, boxed values). Always owned by std::shared_ptr. Knows its
// registered class: the class that allocated it, else the class registered for its C++ type, else
// the root class "NSObject". Thread-safe.
class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  Class* isa() const;
  const std::string& className() const;
  // "<ClassName: 0x...>" unless a subclass says better.
  virtual std::string description() const;
  // Immutable objects are their own copy; mutable ones override.
  virtual Id copy() const;

  // Instance methods of the class and its superclasses, run-time additions included.
  bool respondsToSelector(Selector selector) const;
  bool isKindOfClass(const Class* cls) const;
  bool isMemberOfClass(const Class* cls) const;
  bool conformsToProtocol(const Protocol* protocol) const;

  // Associated objects, keyed by the address of a key the caller owns. A nil value removes the
  // association. Values are released with the object.
  void setAssociatedObject(const void* key, Id value, AssociationPolicy policy);
  Id associatedObject(const void* key) const;
  void removeAssociatedObjects();

 private:
  friend class Class;

  struct Association {
    Id strong;
    std::weak_ptr<Object> weak;
  };

  mutable std::atomic<Class*> isa_{nullptr};
  mutable base::Mutex associationsMutex_;
  std::map<const void*, Association> associations_ GUARDED_BY(associationsMutex_);
};

}  // namespace objc
