#pragma once

#include <string>

#include "platform/objc/Object.h"

namespace objc {
class Class;
}

namespace omvi::invocation {

// A registered class held as an object, so that a class a method returned or a protocol method
// was passed can be stored under a key like any object and passed back where a class is
// declared. Messages sent to it through the bridge go to the class's class methods. Immutable;
// thread-safe.
class BridgedClass : public objc::Object {
 public:
  explicit BridgedClass(objc::Class* cls) : cls_(cls) {}

  objc::Class* cls() const { return cls_; }
  std::string description() const override;

 private:
  objc::Class* const cls_;
};

}  // namespace omvi::invocation
