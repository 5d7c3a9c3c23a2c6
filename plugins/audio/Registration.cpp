/*
 * Registers the audio plug-in class and declares, for three page operations, which option keys
 * they take: the recording options for "record", and one shared player list for creating a player
 * and for setStyles.
 */
#include "plugins/audio/Registration.h"

#include <string>
#include <vector>

#include "plugins/audio/PGAudio.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::audio {

void registerClasses() {
  PGAudio::registerClass();
  // Shared by CreatePlayer and setStyles, so a key added here is accepted by both.
  const std::vector<std::string> player = {"src",    "startTime",    "autoplay",          "loop",
                                           "volume", "playbackRate", "backgroundControl", "title",
                                           "epname", "singer",       "coverImgUrl"};
  omvi::core::OptionKeys::declare("PGAudio",
                                  {{.operation = "RecorderExecMethod",
                                    .subOperation = "record",
                                    .at = {1, 2},
                                    .keys = {"filename", "samplerate", "format", "channels"}},
                                   {.operation = "AudioSyncExecMethod",
                                    .subOperation = "CreatePlayer",
                                    .at = {1, 1},
                                    .keys = player},
                                   {.operation = "AudioExecMethod",
                                    .subOperation = "setStyles",
                                    .at = {1, 1},
                                    .keys = player}});
}

}  // namespace plugins::audio
