/*
 * Registers the picker's classes, then the PGGallery plug-in, then declares which option keys the
 * "pick" operation reads from its argument at index 1.
 */
#include "plugins/gallery/Registration.h"

#include "picker/Registration.h"
#include "plugins/gallery/PGGallery.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::gallery {

void registerClasses() {
  picker::registerClasses();
  PGGallery::registerClass();
  omvi::core::OptionKeys::declare(
      "PGGallery",
      {{.operation = "pick",
        .at = {1},
        .keys = {"filter", "multiple", "maximum", "filename", "crop", "sizeType", "selected",
                 "permissionAlert", "confirmText", "editable", "videoCompress", "animation"}}});
}

}  // namespace plugins::gallery
