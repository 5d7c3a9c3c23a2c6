#pragma once

#include <memory>
#include <string>

#include "platform/objc/Object.h"
#include "runtime/core/QNOmviRecordProtocol.h"

namespace av {
class AudioRecorder;
}

// The runtime's recorder module: records the microphone into a file through the platform's
// audio recorder, and asks for microphone permission through the audio session. An app has it
// when it was packaged with the module: registerClass() makes it findable by name. The class
// methods set the audio session's category: 0 playback, 1 play-and-record, 2 record. Main
// thread, like the plug-in that uses it.
class PGRecord : public objc::Object, public QNOmviRecordProtocol {
 public:
  // Registers the class (adopting QNOmviRecordProtocol) and its class methods.
  static void registerClass();

  static bool setCategory_withError(long category, objc::Id error);
  static bool setCategory_withOptions_withError(long category, long options, objc::Id error);
  // The microphone permission as the runtime's status text, for those who ask the class by name.
  static std::string authorizationStatusForRecord();

  PGRecord();
  ~PGRecord() override;

  std::string getAuthorizationStatus() override;
  void requestPermission(std::function<void(bool granted)> result) override;
  bool createWithUrl(const std::string& url, const Json& settings, ns::Error* error) override;
  bool prepareToStart() override;
  bool start() override;
  void pause() override;
  void stop() override;
  bool isRecording() override;
  void setWriteFailureHandler(std::function<void()> handler) override;
  bool writeFailed() override;

  // The recorder once created.
  const std::shared_ptr<av::AudioRecorder>& recorder() const { return recorder_; }

 private:
  std::shared_ptr<av::AudioRecorder> recorder_;
  std::function<void()> writeFailureHandler_;
};
