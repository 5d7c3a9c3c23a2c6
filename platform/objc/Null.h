#pragma once

#include <memory>
#include <string>

#include "platform/objc/Object.h"

namespace objc {

// The null object ("NSNull"): stands for nil where nil cannot be stored (array elements,
// dictionary values). One instance per process. Thread-safe.
class Null : public Object {
 public:
  static std::shared_ptr<Null> null();

  std::string description() const override;

 private:
  struct Token {};

 public:
  explicit Null(Token) {}
};

}  // namespace objc
