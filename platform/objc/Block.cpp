/*
 * Builds blocks from a type encoding and a body, runs the body, and checks whether a caller's
 * signature fits the block's return type and declared parameters.
 */
#include "platform/objc/Block.h"

#include <utility>

namespace objc {

std::shared_ptr<Block> Block::make(std::string_view types, Imp body) {
  auto signature = MethodSignature::parse(types);
  // Argument 0 must be the block itself, so "v@?@B" yields a block while "v@B" yields nullptr.
  if (!signature || signature->numberOfArguments() < 1 || !signature->argumentType(0).isBlock()) {
    return nullptr;
  }
  return std::make_shared<Block>(std::move(*signature), std::move(body));
}

Block::Block(MethodSignature signature, Imp body)
    : signature_(std::move(signature)), body_(std::move(body)) {}

void Block::invoke(void* ret, void* const* args) const {
  if (body_) body_(ret, args);
}

bool Block::canBeCalledAs(const MethodSignature& call) const {
  if (!signature_.returnType().isCompatible(call.returnType())) return false;
  if (signature_.numberOfArguments() > call.numberOfArguments()) return false;
  // Index 0 is the block on both sides, so comparison starts at 1.
  for (std::size_t i = 1; i < signature_.numberOfArguments(); ++i) {
    if (!signature_.argumentType(i).isCompatible(call.argumentType(i))) return false;
  }
  return true;
}

}  // namespace objc
