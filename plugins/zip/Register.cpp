/*
 * Hands registration of the Zip feature's class to PGZip::registerClass.
 */
#include "plugins/zip/Register.h"

#include "plugins/zip/PGZip.h"

namespace plugins::zip {

void registerClasses() { PGZip::registerClass(); }

}  // namespace plugins::zip
