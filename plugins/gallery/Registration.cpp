#include "plugins/gallery/Registration.h"

#include "picker/Registration.h"
#include "plugins/gallery/PGGallery.h"

namespace plugins::gallery {

void registerClasses() {
  picker::registerClasses();
  PGGallery::registerClass();
}

}  // namespace plugins::gallery
