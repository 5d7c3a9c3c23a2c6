#include "plugins/file/Registration.h"

#include "plugins/file/PGFile.h"

namespace plugins::file {

void registerClasses() { PGFile::registerClass(); }

}  // namespace plugins::file
