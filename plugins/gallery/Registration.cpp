#include "plugins/gallery/Registration.h"

#include "plugins/gallery/PGGallery.h"

namespace plugins::gallery {

void registerClasses() { PGGallery::registerClass(); }

}  // namespace plugins::gallery
