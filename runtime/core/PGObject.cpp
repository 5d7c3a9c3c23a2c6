/*
 * Default construction and destruction, and ids made from a prefix plus a fresh uuid.
 */
#include "runtime/core/PGObject.h"

#include "platform/foundation/Uuid.h"

PGObject::PGObject() = default;
PGObject::~PGObject() = default;

std::string PGObject::genUUID(const std::string& prefix) {
  return prefix + ns::Uuid::create().uuidString();
}
