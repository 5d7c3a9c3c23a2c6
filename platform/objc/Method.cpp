/*
 * Keeps a method's implementation as a shared pointer swapped under the registry's lock. Callers
 * copy it under a shared lock and call it unlocked, so an exchange made during a call leaves the
 * running implementation alive.
 */
#include "platform/objc/Method.h"

#include <utility>

#include "platform/base/SharedMutex.h"
#include "platform/objc/Registry.h"

namespace objc {

Method::Method(Registry& registry, Selector selector, MethodSignature signature, Imp imp,
               bool addedAtRunTime)
    : registry_(registry),
      selector_(selector),
      signature_(std::move(signature)),
      imp_(std::make_shared<const Imp>(std::move(imp))),
      definedImp_(imp_),
      addedAtRunTime_(addedAtRunTime) {}

std::shared_ptr<const Imp> Method::implementation() const {
  base::ReaderMutexLock lock(registry_.mutex_);
  return imp_;
}

void Method::invoke(void* ret, void* const* args) const {
  auto imp = implementation();
  if (imp && *imp) (*imp)(ret, args);
}

bool Method::exchangeImplementations(Method& a, Method& b) {
  // Both methods must share one registry, so that a single lock guards both pointers.
  if (&a.registry_ != &b.registry_) return false;
  if (!a.signature_.isCompatible(b.signature_)) return false;
  base::WriterMutexLock lock(a.registry_.mutex_);
  b.registry_.mutex_.assertHeld();
  std::swap(a.imp_, b.imp_);
  return true;
}

}  // namespace objc
