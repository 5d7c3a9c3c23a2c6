/*
 * Implements class lookups and run-time additions over state that the registry's mutex guards.
 * Readers take the shared lock and walk the superclass chain, so the first class up that matches
 * answers. Writers take the exclusive lock. Each method table owns its Methods through the
 * selector map and keeps raw pointers in registration order for the name lists. resetLocked,
 * called by the registry under its lock, drops every method and protocol added at run time and
 * restores the remaining methods' implementations.
 */
#include "platform/objc/Class.h"

#include <algorithm>
#include <utility>

#include "platform/base/SharedMutex.h"
#include "platform/objc/Method.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/Registry.h"

namespace objc {

Class::Class(Registry& registry, std::string name, Class* superclass, std::function<Id()> factory)
    : registry_(registry),
      name_(std::move(name)),
      superclass_(superclass),
      factory_(std::move(factory)) {}

Class::~Class() = default;

bool Class::isSubclassOfClass(const Class* other) const {
  for (const Class* cls = this; cls; cls = cls->superclass_) {
    if (cls == other) return true;
  }
  return false;
}

Id Class::alloc() const {
  if (!factory_) return nullptr;
  Id object = factory_();
  // Stamps the new instance with the class that allocated it.
  if (object) object->isa_.store(const_cast<Class*>(this), std::memory_order_release);
  return object;
}

// The walk returns the first match, so a subclass's own method hides a superclass's method of the
// same selector.
Method* Class::findLocked(bool classMethods, Selector selector) const {
  for (const Class* cls = this; cls; cls = cls->superclass_) {
    // A superclass is registered in the same registry, under the lock held.
    cls->registry_.mutex_.assertReaderHeld();
    const MethodTable& table = classMethods ? cls->classMethods_ : cls->instanceMethods_;
    auto it = table.bySelector.find(selector);
    if (it != table.bySelector.end()) return it->second.get();
  }
  return nullptr;
}

Method* Class::instanceMethod(Selector selector) const {
  base::ReaderMutexLock lock(registry_.mutex_);
  return findLocked(false, selector);
}

Method* Class::classMethod(Selector selector) const {
  base::ReaderMutexLock lock(registry_.mutex_);
  return findLocked(true, selector);
}

bool Class::instancesRespondToSelector(Selector selector) const {
  return instanceMethod(selector) != nullptr;
}

bool Class::respondsToSelector(Selector selector) const { return classMethod(selector) != nullptr; }

bool Class::conformsToProtocol(const Protocol* protocol) const {
  if (!protocol) return false;
  base::ReaderMutexLock lock(registry_.mutex_);
  // One lock covers the whole chain, since every class in it shares this registry.
  for (const Class* cls = this; cls; cls = cls->superclass_) {
    cls->registry_.mutex_.assertReaderHeld();
    if (std::find(cls->protocols_.begin(), cls->protocols_.end(), protocol) !=
        cls->protocols_.end()) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> Class::instanceMethodNames() const {
  base::ReaderMutexLock lock(registry_.mutex_);
  std::vector<std::string> names;
  // Lists only this class's table, in the order the methods were added.
  for (const Method* method : instanceMethods_.order) names.push_back(method->selector().name());
  return names;
}

std::vector<std::string> Class::classMethodNames() const {
  base::ReaderMutexLock lock(registry_.mutex_);
  std::vector<std::string> names;
  for (const Method* method : classMethods_.order) names.push_back(method->selector().name());
  return names;
}

std::vector<const Protocol*> Class::protocols() const {
  base::ReaderMutexLock lock(registry_.mutex_);
  return protocols_;
}

bool Class::addMethod(Selector selector, std::string_view types, Imp imp) {
  base::WriterMutexLock lock(registry_.mutex_);
  return addLocked(false, selector, types, std::move(imp), true);
}

bool Class::addProtocol(const Protocol* protocol) {
  if (!protocol) return false;
  base::WriterMutexLock lock(registry_.mutex_);
  // Rejecting a duplicate keeps addedProtocols_ free of repeats, so reset erases each added
  // protocol once.
  if (std::find(protocols_.begin(), protocols_.end(), protocol) != protocols_.end()) return false;
  protocols_.push_back(protocol);
  addedProtocols_.push_back(protocol);
  return true;
}

bool Class::addLocked(bool classMethods, Selector selector, std::string_view types, Imp imp,
                      bool addedAtRunTime) {
  if (selector.isNull() || !imp) return false;
  MethodTable& table = classMethods ? classMethods_ : instanceMethods_;
  // Only this class's own table is checked, so a subclass may add a method that overrides a
  // superclass's.
  if (table.bySelector.count(selector)) return false;
  auto signature = MethodSignature::parse(types);
  // Argument 1 must be the selector: "v@:" passes, while "v@" (too few arguments) and "v@@" (no
  // ':') fail.
  if (!signature || signature->numberOfArguments() < 2 ||
      signature->argumentType(1).code() != ':') {
    return false;
  }
  std::unique_ptr<Method> method(
      new Method(registry_, selector, std::move(*signature), std::move(imp), addedAtRunTime));
  // The raw pointer stays valid after the move, because moving the unique_ptr does not move the
  // Method it owns.
  table.order.push_back(method.get());
  table.bySelector.emplace(selector, std::move(method));
  return true;
}

void Class::resetLocked() {
  for (MethodTable* table : {&instanceMethods_, &classMethods_}) {
    // The order list is pruned first, while the map still owns the Methods, so this predicate
    // reads live objects. Erasing the map first would free them before they are read.
    std::erase_if(table->order, [](const Method* method) { return method->addedAtRunTime_; });
    std::erase_if(table->bySelector,
                  [](const auto& entry) { return entry.second->addedAtRunTime_; });
    for (auto& [selector, method] : table->bySelector) {
      method->registry_.mutex_.assertHeld();
      // Puts back the implementation recorded at definition, undoing any replacement made at run
      // time.
      method->imp_ = method->definedImp_;
    }
  }
  // Only protocols adopted at run time are removed. Those given at registration stay.
  for (const Protocol* protocol : addedProtocols_) std::erase(protocols_, protocol);
  addedProtocols_.clear();
}

}  // namespace objc
