/*
 * Registers this plug-in group's one class, PGXHR, with the registry.
 */
#include "plugins/net/Registration.h"

#include "plugins/net/PGXHR.h"

namespace plugins::net {

void registerClasses() { PGXHR::registerClass(); }

}  // namespace plugins::net
