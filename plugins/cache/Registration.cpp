/*
 * Adds PGCache to the object registry.
 */
#include "plugins/cache/Registration.h"

#include "plugins/cache/PGCache.h"

namespace plugins::cache {

void registerClasses() { PGCache::registerClass(); }

}  // namespace plugins::cache
