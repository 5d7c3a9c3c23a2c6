#include "plugins/audio/Registration.h"

namespace plugins::audio {

void registerClasses() {}

}  // namespace plugins::audio
