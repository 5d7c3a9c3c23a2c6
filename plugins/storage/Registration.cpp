/*
 * Registers the storage plug-in's classes by calling PGNStorage::registerClass.
 */
#include "plugins/storage/Registration.h"

#include "plugins/storage/PGNStorage.h"

namespace plugins::storage {

void registerClasses() { PGNStorage::registerClass(); }

}  // namespace plugins::storage
