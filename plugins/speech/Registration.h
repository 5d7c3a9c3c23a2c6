#pragma once

// Registers the speech plug-in's classes ("PGSpeech", "PGSpeechImp", "PGBaiduSpeech",
// "PGBaiduSplash") in the object registry. Call it at start-up after the runtime's and UIKit's
// classes; harmless to repeat.
namespace plugins::speech {
void registerClasses();
}  // namespace plugins::speech
