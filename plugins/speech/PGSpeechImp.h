#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

class PGMethod;
class PGSpeech;

// An optional observer of an engine's outcome.
class PGSpeechImpDelegate {
 public:
  virtual ~PGSpeechImpDelegate() = default;
  // The recognised texts of a final result.
  virtual void toResult(const Json& texts) { (void)texts; }
  // The JSON text of the error result the page was answered with.
  virtual void toError(const std::string& json) { (void)json; }
};

// Base of the speech-recognition engines: the recognition options with their defaults, the
// plug-in the engine reports through (not owned) and the callback id of the running recognition.
// Engines override startRecognize, stopRecognize and resetOptions. Main thread.
class PGSpeechImp : public objc::Object {
 public:
  static void registerClass();

  PGSpeechImp();

  virtual void startRecognize(const std::shared_ptr<PGMethod>& command) { (void)command; }
  virtual void stopRecognize(const std::shared_ptr<PGMethod>& command) { (void)command; }
  // Ends the running recognition, if any (the frame-close block and a new start call it).
  virtual void stop() {}
  // Reserved operations; they do nothing.
  virtual void startRecognizeWithOutWindow() {}
  virtual void stopRecognizeWithoutWindow() {}
  virtual void cancelRecognizeWithOutWindow() {}

  // Every option back to its default.
  virtual void resetOptions();
  // Reads the page's options object; a value of the wrong type keeps the default. A non-object
  // changes nothing.
  void parseOptions(const Json& options);

  std::shared_ptr<PGSpeech> bridge() const { return bridge_.lock(); }
  void setBridge(const std::shared_ptr<PGSpeech>& bridge) { bridge_ = bridge; }
  const std::string& callBackID() const { return callBackID_; }
  void setCallBackID(std::string id) { callBackID_ = std::move(id); }
  std::shared_ptr<PGSpeechImpDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<PGSpeechImpDelegate>& delegate) { delegate_ = delegate; }

  const std::string& engine() const { return engine_; }
  void setEngine(std::string engine) { engine_ = std::move(engine); }
  const std::optional<std::string>& service() const { return service_; }
  long timeout() const { return timeout_; }
  const std::string& lang() const { return lang_; }
  bool recognizeContinue() const { return recognizeContinue_; }
  long nbest() const { return nbest_; }
  bool userInterface() const { return userInterface_; }
  bool punctuation() const { return punctuation_; }

 private:
  std::weak_ptr<PGSpeech> bridge_;
  std::string callBackID_;
  std::weak_ptr<PGSpeechImpDelegate> delegate_;
  std::string engine_ = "iFly";
  std::optional<std::string> service_;
  long timeout_ = 10000;
  std::string lang_ = "zh-cn";
  bool recognizeContinue_ = false;
  long nbest_ = 1;
  bool userInterface_ = true;
  bool punctuation_ = true;
};
