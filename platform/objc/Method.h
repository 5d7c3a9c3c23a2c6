#pragma once

#include <memory>
#include <string>

#include "platform/objc/Imp.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Selector.h"

namespace objc {

// One method of a registered class: its selector, its type encoding and its current
// implementation. Owned by its class; its address is stable for as long as the method exists
// (run-time additions go away with the registry's reset). Thread-safe.
class Method {
 public:
  Method(const Method&) = delete;
  Method& operator=(const Method&) = delete;

  Selector selector() const { return selector_; }
  const std::string& typeEncoding() const { return signature_.typeEncoding(); }
  const MethodSignature& signature() const { return signature_; }

  // The implementation in force now (an exchange may have swapped it); callers keep it alive while
  // they call it.
  std::shared_ptr<const Imp> implementation() const;
  // Calls the current implementation.
  void invoke(void* ret, void* const* args) const;

  // Swaps the implementations of two methods whose signatures are compatible (false otherwise).
  // A run-time change: the registry's reset puts both back.
  static bool exchangeImplementations(Method& a, Method& b);

 private:
  friend class Class;
  friend class Registry;

  Method(Registry& registry, Selector selector, MethodSignature signature, Imp imp,
         bool addedAtRunTime);

  Registry& registry_;
  Selector selector_;
  MethodSignature signature_;
  std::shared_ptr<const Imp> imp_ GUARDED_BY(registry_.mutex_);
  // What the definition registered, restored by the reset.
  std::shared_ptr<const Imp> definedImp_;
  bool addedAtRunTime_;
};

}  // namespace objc
