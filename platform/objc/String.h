#pragma once

#include <string>

#include "platform/objc/Object.h"

namespace objc {

// A boxed string ("NSString"): how text crosses a by-name boundary. The binder boxes and unboxes
// std::string parameters and results with it. Immutable; thread-safe.
class String : public Object {
 public:
  String() = default;
  explicit String(std::string value);

  const std::string& value() const { return value_; }
  std::string description() const override;

 private:
  const std::string value_;
};

}  // namespace objc
