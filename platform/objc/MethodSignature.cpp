#include "platform/objc/MethodSignature.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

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
  // Gathered in a list kept from call to call, then stored in one allocation of the right size:
  // every registered method is parsed at start, and growing its list type by type cost more.
  thread_local std::vector<EncodedType> arguments;
  arguments.clear();
  while (pos < types.size()) {
    auto argument = EncodedType::parsePrefix(types, pos);
    if (!argument || argument->code() == 'v') return std::nullopt;
    arguments.push_back(std::move(*argument));
    skipOffset(types, pos);
  }
  signature.arguments_.reserve(arguments.size());
  std::move(arguments.begin(), arguments.end(), std::back_inserter(signature.arguments_));
  arguments.clear();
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
