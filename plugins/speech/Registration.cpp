/*
 * Registers the four speech classes and declares the option keys that startRecognize's options
 * object may carry.
 */
#include "plugins/speech/Registration.h"

#include "plugins/speech/PGBaiduSpeech.h"
#include "plugins/speech/PGBaiduSplash.h"
#include "plugins/speech/PGSpeech.h"
#include "plugins/speech/PGSpeechImp.h"
#include "runtime/core/OptionKeys.h"

namespace plugins::speech {

void registerClasses() {
  PGSpeech::registerClass();
  PGSpeechImp::registerClass();
  PGBaiduSpeech::registerClass();
  PGBaiduSplash::registerClass();
  // Index 1 is the argument where startRecognize reads its options object.
  omvi::core::OptionKeys::declare(
      "PGSpeech", {{.operation = "startRecognize",
                    .at = {1},
                    .keys = {"lang", "continue", "userInterface", "punctuation", "nbest", "timeout",
                             "engine"}}});
}

}  // namespace plugins::speech
