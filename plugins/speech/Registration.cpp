#include "plugins/speech/Registration.h"

#include "plugins/speech/PGBaiduSpeech.h"
#include "plugins/speech/PGBaiduSplash.h"
#include "plugins/speech/PGSpeech.h"
#include "plugins/speech/PGSpeechImp.h"

namespace plugins::speech {

void registerClasses() {
  PGSpeech::registerClass();
  PGSpeechImp::registerClass();
  PGBaiduSpeech::registerClass();
  PGBaiduSplash::registerClass();
}

}  // namespace plugins::speech
