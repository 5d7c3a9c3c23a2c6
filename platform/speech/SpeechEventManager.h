#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

namespace sdk {

// Statuses a recogniser reports to its delegate, with the object each carries.
enum SpeechStatus : int {
  kSpeechStatusPartialResult = 4,        // {"results_recognition": [best partial text]}
  kSpeechStatusFinalResult = 5,          // {"results_recognition": distinct candidates, best first}
  kSpeechStatusVolume = 6,               // the input level, 0 to 100
  kSpeechStatusError = 8,                // an error (SpeechStatusObject::error)
  kSpeechStatusFinished = 13,            // the recognition is over
  kSpeechStatusLongSpeechFinished = 16,  // a long-speech session is over
};

// Commands.
inline constexpr const char* kSpeechCommandStart = "ASR_CMD_START";
inline constexpr const char* kSpeechCommandStop = "ASR_CMD_STOP";

// Parameter keys a recogniser reads.
inline constexpr const char* kSpeechParamCredentials =
    "asr_param_key_api_secret_key.vector<string>";
inline constexpr const char* kSpeechParamAppCode = "offline_param_key_app_code.string";
inline constexpr const char* kSpeechParamVadModelFile = "asr_param_key_model_vad_dat_file.string";
inline constexpr const char* kSpeechParamEnableVadModel = "asr_param_key_enable_model_vad.bool";
inline constexpr const char* kSpeechParamSampleRate = "asr_param_key_sample_rate.int";
inline constexpr const char* kSpeechParamLanguage = "asr_param_key_language.int";
inline constexpr const char* kSpeechParamLongSpeech = "asr_param_key_enable_long_speech.bool";
inline constexpr const char* kSpeechParamDisablePunctuation =
    "asr_param_key_disable_punctuation.bool";
inline constexpr const char* kSpeechParamProductId = "asr_param_key_product_id.string";

// The one language this recogniser knows (English).
inline constexpr int kSpeechLanguageEnglish = 2;

// The recogniser's error codes (domain kSpeechErrorDomain).
inline constexpr const char* kSpeechErrorDomain = "sdk.speech";
enum SpeechError : long {
  kSpeechErrorNoMicrophone = 3001,  // no microphone input or no permission to record
  kSpeechErrorCredentials = 4001,   // credentials missing or empty
  kSpeechErrorLanguage = 4002,      // a language it does not recognise
  kSpeechErrorNoSpeech = 3101,      // nothing was said within the no-speech window
  kSpeechErrorModelMissing = 5001,  // the recognition model cannot be loaded
};

// What a status carries: a value, or for kSpeechStatusError an error.
struct SpeechStatusObject {
  Json value;
  std::optional<ns::Error> error;
};

// Receives a recogniser's statuses, on the main queue.
class SpeechRecognizerDelegate {
 public:
  virtual ~SpeechRecognizerDelegate() = default;
  virtual void speechRecognizerStatus(int status, const SpeechStatusObject& object) = 0;
};

class SpeechSession;

// The speech-service client's event manager for the recogniser ("ASR"). Parameters are set by
// key and kept as passed; the start command opens a session that listens to the simulated
// microphone (16 kHz mono, 100 ms frames, at the microphone's pace on the shared clock) and
// recognises English with PocketSphinx: a level each frame, the partial hypothesis when it
// changes, a final result at the end of each utterance (end of speech or the stop command), then
// the end of the session (one utterance, or every utterance until stopped in long-speech mode).
// Statuses reach the delegate on the main queue; after the manager is gone nothing more comes.
// Main thread.
class SpeechEventManager {
 public:
  // How long a session waits for speech before it gives up with kSpeechErrorNoSpeech.
  static constexpr double kNoSpeechSeconds = 5.0;

  // The recogniser for "ASR"; nullptr for any other name.
  static std::shared_ptr<SpeechEventManager> createEventManagerWithName(const std::string& name);
  ~SpeechEventManager();

  void setDelegate(std::weak_ptr<SpeechRecognizerDelegate> delegate);
  void setParameter(Json value, const std::string& key);
  // Every parameter as set, by key.
  Json parameters() const;
  // The parameters the last start command of any recogniser ran with (for tests).
  static Json recordedParameters();
  // kSpeechCommandStart (a running session is stopped first) or kSpeechCommandStop (harmless
  // when nothing runs); other commands are ignored.
  void sendCommand(const std::string& command);

  // Where the acoustic model, language model and dictionary are (a folder with "en-us",
  // "en-us.lm.bin" and "cmudict-en-us.dict"); the system's PocketSphinx model by default. The
  // model is loaded once per process and folder.
  static void setModelDirectory(const std::string& folder);
  static std::string modelDirectory();
  // For tests: statuses found while a command runs are reported from inside the command instead
  // of from the main queue.
  static void setReportsInline(bool inlineReports);

  SpeechEventManager();

 private:
  void start();

  mutable base::Mutex mutex_;
  std::weak_ptr<SpeechRecognizerDelegate> delegate_ GUARDED_BY(mutex_);
  Json parameters_ GUARDED_BY(mutex_) = Json::object();
  std::shared_ptr<SpeechSession> session_ GUARDED_BY(mutex_);
};

}  // namespace sdk
