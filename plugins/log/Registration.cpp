/*
 * Registers the log plug-in by calling PGLog's own class registration.
 */
#include "plugins/log/Registration.h"

#include "plugins/log/PGLog.h"

namespace plugins::log {

void registerClasses() { PGLog::registerClass(); }

}  // namespace plugins::log
