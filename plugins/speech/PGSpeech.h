#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "runtime/core/PGPlugin.h"

class PGMethod;
class PGSpeechImp;

// The "Speech" feature: pages start and stop speech recognition and listen to its events. The
// engine is chosen by name from the runtime's extension table for "Speech"; its events go to every
// callback id registered for the event type (any letter case), in every page that registered.
// Main thread.
class PGSpeech : public PGPlugin {
 public:
  static void registerClass();

  void startRecognize(const std::shared_ptr<PGMethod>& command);
  void stopRecognize(const std::shared_ptr<PGMethod>& command);
  void addEventListener(const std::shared_ptr<PGMethod>& command);

  // Delivers an event to its listeners; null data sends none.
  void sendEvent(const std::string& type, const Json& params);

  // Engine name -> engine class name.
  Json getSupportEngines() const;
  // A new engine of the class the name maps to; nullptr when none (or not an engine).
  std::shared_ptr<PGSpeechImp> getEngine(const std::string& name) const;

  const std::shared_ptr<PGSpeechImp>& speechEngine() const { return speechEngine_; }
  void setFrameWillCloseBlock(std::function<void(const std::shared_ptr<SLXCoreAppFrame>&)> block) {
    frameWillCloseBlock_ = std::move(block);
  }

  std::string errorMsgWithCode(long code) override;
  void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) override;
  // startRecognize names its callback in argument 0, addEventListener in argument 1.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;
  // The listening overlay is a view: called from the page's script thread, every operation runs
  // on the main thread.
  bool runsOnMainThread(const std::string&) const override { return true; }

 private:
  std::shared_ptr<PGSpeechImp> speechEngine_;
  // Web view id -> event type in lower case -> callback ids.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> recognizerEvtObservers_;
  std::function<void(const std::shared_ptr<SLXCoreAppFrame>&)> frameWillCloseBlock_;
};
