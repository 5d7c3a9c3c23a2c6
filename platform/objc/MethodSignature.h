#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objc/EncodedType.h"

namespace objc {

// A method's or block's type encoding parsed: the return type, then every argument in calling
// order. A method's arguments start with the receiver and the selector ("v@:@" takes one object);
// a block's start with the block itself ("v@?B"). Offsets ("v24@0:8@16") and qualifiers are
// skipped. Plain value type.
class MethodSignature {
 public:
  // nullopt when the text is not a return type followed by supported argument types (an argument
  // of type void, or an opaque structure passed by value, is refused).
  static std::optional<MethodSignature> parse(std::string_view types);

  // The text as given.
  const std::string& typeEncoding() const { return types_; }
  const EncodedType& returnType() const { return returnType_; }
  std::size_t methodReturnLength() const { return returnType_.size(); }
  std::size_t numberOfArguments() const { return arguments_.size(); }
  // `index` < numberOfArguments().
  const EncodedType& argumentType(std::size_t index) const { return arguments_.at(index); }

  // Same return type and the same arguments, each compatible (EncodedType::isCompatible): a call
  // prepared for one can be served by the other.
  bool isCompatible(const MethodSignature& other) const;

 private:
  MethodSignature() = default;

  std::string types_;
  EncodedType returnType_;
  std::vector<EncodedType> arguments_;
};

}  // namespace objc
