/*
 * Describes a bridged class by its class's name, or empty without one.
 */
#include "plugins/invocation/BridgedClass.h"

#include "platform/objc/Class.h"

namespace omvi::invocation {

std::string BridgedClass::description() const { return cls_ ? cls_->name() : std::string(); }

}  // namespace omvi::invocation
