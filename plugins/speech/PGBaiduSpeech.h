#pragma once

#include <memory>
#include <string>

#include "platform/speech/SpeechEventManager.h"
#include "plugins/speech/PGSpeechImp.h"

// The speech engine on the speech-service client: options become recogniser parameters, the
// recogniser's statuses become the page's answers and events, and the listening overlay shows
// while it listens. The service credentials come from the app's Info.plist dictionary
// "baiduspeech" ("API_KEY", "SECRET_KEY", "APP_ID"). Main thread.
class PGBaiduSpeech : public PGSpeechImp, public sdk::SpeechRecognizerDelegate {
 public:
  static void registerClass();

  PGBaiduSpeech();
  ~PGBaiduSpeech() override;

  void startRecognize(const std::shared_ptr<PGMethod>& command) override;
  void stopRecognize(const std::shared_ptr<PGMethod>& command) override;
  void stop() override;
  void resetOptions() override;

  void speechRecognizerStatus(int status, const sdk::SpeechStatusObject& object) override;

  // The recogniser while one exists (tests read its parameters).
  const std::shared_ptr<sdk::SpeechEventManager>& asrEventManager() const { return manager_; }

 private:
  // The recogniser, made with the creation parameters on first use.
  std::shared_ptr<sdk::SpeechEventManager> recognizer(const Json& configuration);
  void setStartParameters();
  // The first nbest texts of a result.
  Json textsOf(const Json& result) const;
  void answerError(long code, const std::string& message);

  std::shared_ptr<sdk::SpeechEventManager> manager_;
  // Set by stop: statuses of that session are ignored.
  bool stopped_ = true;
};
