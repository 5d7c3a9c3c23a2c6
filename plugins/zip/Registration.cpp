#include "plugins/zip/Registration.h"

#include "plugins/zip/PGZip.h"

namespace plugins::zip {

void registerClasses() { PGZip::registerClass(); }

}  // namespace plugins::zip
