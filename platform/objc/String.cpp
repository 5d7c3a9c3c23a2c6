/*
 * Boxes text by move; description returns a copy of it.
 */
#include "platform/objc/String.h"

#include <utility>

namespace objc {

String::String(std::string value) : value_(std::move(value)) {}

std::string String::description() const { return value_; }

}  // namespace objc
