#include "plugins/audio/Registration.h"

#include "plugins/audio/PGAudio.h"

namespace plugins::audio {

void registerClasses() { PGAudio::registerClass(); }

}  // namespace plugins::audio
