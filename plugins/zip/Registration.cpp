#include "plugins/zip/Registration.h"

#include "plugins/zip/PGZip.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::zip {

void registerClasses() {
  PGZip::registerClass();
  // Both objects describe the whole job and have no other keys anywhere: any other is a mistake.
  omvi::core::OptionKeys::declare(
      "PGZip", {{.operation = "compressImage",
                 .at = {0},
                 .keys = {"src", "dst", "overwrite", "format", "quality", "rotate", "width",
                          "height", "clip"},
                 .closed = true},
                {.operation = "compressVideo",
                 .at = {0},
                 .keys = {"src", "filename", "quality", "resolution", "fps", "bitrate"},
                 .closed = true}});
}

}  // namespace plugins::zip
