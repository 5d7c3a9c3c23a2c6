#pragma once

#include <string>

#include "platform/photos/Object.h"

namespace ph {

// Stands for an object a change request creates: its local identifier is the one the new
// object will have. Thread-safe.
class ObjectPlaceholder : public Object {
 public:
  explicit ObjectPlaceholder(std::string localIdentifier) : Object(std::move(localIdentifier)) {}
};

}  // namespace ph
