#pragma once

#include <functional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

// What the runtime's optional recorder module offers the audio plug-in, which finds the module's
// class by name and checks it against this protocol (registered in the object registry under
// kName). Instances are used on the thread that calls them; permission answers arrive on the
// main queue.
class QNOmviRecordProtocol {
 public:
  static constexpr const char* kName = "QNOmviRecordProtocol";
  // Registers the protocol's description by name; harmless to repeat.
  static void registerProtocol();

  virtual ~QNOmviRecordProtocol() = default;

  // The runtime's status texts: g_slx_string_notDetermined, g_slx_string_denied or
  // g_slx_string_authorized.
  virtual std::string getAuthorizationStatus() = 0;
  // Asks the user; `result` hears whether access was granted.
  virtual void requestPermission(std::function<void(bool granted)> result) = 0;
  // Sets up recording into the file at `url` (a file URL or path) with the device's recorder
  // settings; false with `error` filled when it cannot.
  virtual bool createWithUrl(const std::string& url, const Json& settings, ns::Error* error) = 0;
  virtual bool prepareToStart() = 0;
  // True when recording began.
  virtual bool start() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual bool isRecording() = 0;
  // Heard once, on the main queue, when the file could not be written while recording (a full
  // disk): the recording has ended and its file is incomplete.
  virtual void setWriteFailureHandler(std::function<void()> handler) = 0;
  // Some write of the file failed, while recording or at stop: it is incomplete.
  virtual bool writeFailed() = 0;
};
