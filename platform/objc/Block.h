#pragma once

#include <memory>
#include <string_view>

#include "platform/objc/Imp.h"
#include "platform/objc/MethodSignature.h"
#include "platform/objc/Object.h"

namespace objc {

// A block that crosses a by-name boundary ("@?"): a body in the uniform calling form with its
// signature, written as the device writes block signatures: return type, the block itself, then
// the parameters ("v@?@B"). The binder turns std::function parameters and results into blocks and
// back. Immutable; thread-safe as far as its body is.
class Block : public Object {
 public:
  // nullptr when `types` does not parse or its first argument is not the block ("@?").
  static std::shared_ptr<Block> make(std::string_view types, Imp body);

  Block(MethodSignature signature, Imp body);

  const MethodSignature& signature() const { return signature_; }

  // args[0] points to the Id of this block, args[1..] to the parameters.
  void invoke(void* ret, void* const* args) const;

  // Whether a caller that passes the arguments of `call` and reads its return type may call this
  // block: same return type, and every parameter the block declares matches the caller's. Extra
  // arguments of the caller are ignored, as a C callee ignores them.
  bool canBeCalledAs(const MethodSignature& call) const;

 private:
  const MethodSignature signature_;
  const Imp body_;
};

}  // namespace objc
