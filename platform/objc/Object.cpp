/*
 * Finds each object's class lazily and holds its associated objects. isa tries the cached class,
 * then the class registered for the exact C++ type, then the registry's instance tests, then the
 * root class. Only exact-type hits are cached, and only once a shared_ptr owns the object.
 * Associations live in a map guarded by a per-object mutex, and replaced or removed values are
 * dropped after unlocking.
 */
#include "platform/objc/Object.h"

#include <cstdio>
#include <typeindex>
#include <utility>

#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"

namespace objc {

Object::Object() = default;

Object::~Object() = default;

Class* Object::isa() const {
  // The acquire pairs with the release store below, so a cached class pointer is seen only once
  // fully published.
  if (Class* cls = isa_.load(std::memory_order_acquire)) return cls;
  Registry& registry = Registry::shared();
  if (Class* cls = registry.classForType(std::type_index(typeid(*this)))) {
    // Kept once something owns the object: while a subclass's constructor still runs, calls made
    // from its base's constructor see only the base.
    if (!weak_from_this().expired()) isa_.store(cls, std::memory_order_release);
    return cls;
  }
  // Not cached: the object's own type may be registered later.
  if (Class* cls = registry.classForObject(*this)) return cls;
  return registry.rootClass();
}

const std::string& Object::className() const { return isa()->name(); }

std::string Object::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return "<" + className() + ": " + address + ">";
}

// The default copy is the object itself, shared; const is cast away so it fits Id.
Id Object::copy() const { return std::const_pointer_cast<Object>(shared_from_this()); }

bool Object::respondsToSelector(Selector selector) const {
  return isa()->instancesRespondToSelector(selector);
}

bool Object::isKindOfClass(const Class* cls) const {
  // A null class never matches, so isKindOfClass(nullptr) gives false.
  return cls != nullptr && isa()->isSubclassOfClass(cls);
}

bool Object::isMemberOfClass(const Class* cls) const { return cls != nullptr && isa() == cls; }

bool Object::conformsToProtocol(const Protocol* protocol) const {
  return isa()->conformsToProtocol(protocol);
}

void Object::setAssociatedObject(const void* key, Id value, AssociationPolicy policy) {
  Association association;
  if (value) {
    switch (policy) {
      case AssociationPolicy::Assign:
        association.weak = value;
        break;
      case AssociationPolicy::Retain:
        association.strong = std::move(value);
        break;
      case AssociationPolicy::Copy:
        association.strong = value->copy();
        break;
    }
  }
  Association previous;
  {
    base::MutexLock lock(associationsMutex_);
    auto& slot = associations_[key];
    previous = std::exchange(slot, std::move(association));
    // A nil value leaves both fields empty, so the key is erased rather than stored; this is how
    // nil removes an association.
    if (!slot.strong && slot.weak.expired()) associations_.erase(key);
  }
  // `previous` is released here, outside the lock: its destructor may touch this object.
}

Id Object::associatedObject(const void* key) const {
  base::MutexLock lock(associationsMutex_);
  auto it = associations_.find(key);
  if (it == associations_.end()) return nullptr;
  // A strong value wins; otherwise the weak one is locked, which gives nullptr once the value has
  // been freed.
  return it->second.strong ? it->second.strong : it->second.weak.lock();
}

void Object::removeAssociatedObjects() {
  std::map<const void*, Association> released;
  {
    base::MutexLock lock(associationsMutex_);
    // The map is swapped out under the lock and freed when `released` leaves scope, after
    // unlocking.
    released.swap(associations_);
  }
}

}  // namespace objc
