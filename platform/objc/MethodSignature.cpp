#include "platform/objc/MethodSignature.h"

#include <cctype>

namespace objc {
namespace {

// Frame offsets after each type; old compilers wrote negative ones.
void skipOffset(std::string_view text, std::size_t& pos) {
  if (pos + 1 < text.size() && text[pos] == '-' &&
      std::isdigit(static_cast<unsigned char>(text[pos + 1]))) {
    ++pos;
  }
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
}

}  // namespace

std::optional<MethodSignature> MethodSignature::parse(std::string_view types) {
  MethodSignature signature;
  signature.types_ = std::string(types);
  std::size_t pos = 0;
  auto returnType = EncodedType::parsePrefix(types, pos);
  if (!returnType) return std::nullopt;
  signature.returnType_ = std::move(*returnType);
  skipOffset(types, pos);
  while (pos < types.size()) {
    auto argument = EncodedType::parsePrefix(types, pos);
    if (!argument || argument->code() == 'v') return std::nullopt;
    signature.arguments_.push_back(std::move(*argument));
    skipOffset(types, pos);
  }
  return signature;
}

bool MethodSignature::isCompatible(const MethodSignature& other) const {
  if (!returnType_.isCompatible(other.returnType_)) return false;
  if (arguments_.size() != other.arguments_.size()) return false;
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    if (!arguments_[i].isCompatible(other.arguments_[i])) return false;
  }
  return true;
}

}  // namespace objc
