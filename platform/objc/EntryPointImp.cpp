/*
 * Bridges the uniform calling form to a library's C entry point, converting each argument into an
 * OmviValue, calling the entry point, and converting its result back.
 */
#include "platform/objc/EntryPointImp.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/objc/Object.h"
#include "platform/objc/String.h"

namespace objc {
namespace {

// Only Booleans and non-block objects can be passed as plain values.
bool isValueType(const EncodedType& type) {
  return type.code() == 'B' || (type.isObject() && !type.isBlock());
}

// Strings pass their own text; nil passes empty text; any other object passes its description.
std::string textOf(const Id& object) {
  if (!object) return {};
  if (auto string = std::dynamic_pointer_cast<String>(object)) return string->value();
  return object->description();
}

}  // namespace

bool EntryPointImp::supports(const MethodSignature& signature) {
  const EncodedType& result = signature.returnType();
  if (result.code() != 'v' && !isValueType(result)) return false;
  for (std::size_t i = 2; i < signature.numberOfArguments(); ++i) {
    if (!isValueType(signature.argumentType(i))) return false;
  }
  return true;
}

EntryPointImp::EntryPointImp(OmviEntryPoint entryPoint, MethodSignature signature)
    : entryPoint_(entryPoint), signature_(std::move(signature)) {}

void EntryPointImp::operator()(void* ret, void* const* args) const {
  const std::size_t count = signature_.numberOfArguments() - 2;
  // The texts handed over stay here until the entry point has returned.
  std::vector<std::string> texts(count);
  std::vector<OmviValue> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    const void* buffer = args[i + 2];
    // Zeroed so that the unused part of the value, and the text's release field, hold nothing
    // stale.
    std::memset(&values[i], 0, sizeof values[i]);
    if (signature_.argumentType(i + 2).code() == 'B') {
      values[i].boolean = *static_cast<const unsigned char*>(buffer) != 0;
    } else {
      texts[i] = textOf(*static_cast<const Id*>(buffer));
      // The OmviText points into texts[i], which stays alive until this call returns.
      values[i].text = OmviText{texts[i].data(), texts[i].size(), nullptr};
    }
  }

  OmviValue result;
  std::memset(&result, 0, sizeof result);
  entryPoint_(&result, values.data());

  switch (signature_.returnType().code()) {
    case 'B': {
      // Read as a byte: a library that wrote something else gets true, never an invalid bool.
      unsigned char byte = 0;
      // Only the first byte is read, so any nonzero byte becomes true.
      std::memcpy(&byte, &result.boolean, 1);
      *static_cast<bool*>(ret) = byte != 0;
      break;
    }
    case '@': {
      const OmviText& text = result.text;
      *static_cast<Id*>(ret) = std::make_shared<String>(
          text.bytes ? std::string(text.bytes, text.length) : std::string());
      if (text.release) text.release(text.bytes, text.length);
      break;
    }
    default:
      break;
  }
}

}  // namespace objc
