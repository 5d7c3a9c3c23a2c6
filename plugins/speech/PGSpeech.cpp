/*
 * Routes the page's speech calls to an engine object and the engine's events back to pages.
 * startRecognize looks the engine class up by name in the feature list's "Speech" extension table,
 * makes an instance, points it back at this plug-in and hands it the command. stopRecognize
 * forwards to the engine last started. addEventListener records callback ids per web view and
 * lower-cased event type. sendEvent answers each of them with a kept callback, and closing a frame
 * drops that frame's listeners.
 */
#include "plugins/speech/PGSpeech.h"

#include <algorithm>
#include <cctype>

#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Registry.h"
#include "plugins/speech/PGSpeechImp.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"

namespace {

// Each byte goes through unsigned char first, because passing a negative char to std::tolower is
// undefined.
std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void PGSpeech::startRecognize(const std::shared_ptr<PGMethod>& command) {
  // Argument 0 is the callback id and argument 1 the options; an id that is not a string counts as
  // empty.
  const Json callbackId = command->getArgumentAtIndex(0);
  const Json options = command->getArgumentAtIndex(1);
  const std::string cbId = callbackId.is_string() ? callbackId.get<std::string>() : std::string();
  // Options that are not an object are answered with error 61000 when there is a callback id, and
  // with nothing when there is none.
  if (!options.is_object()) {
    if (cbId.empty()) return;
    toCallback(cbId, *SLXPluginResult::resultWithStatus_messageToErrorObject(
                         omvi::core::CommandStatus::Error, 61000));
    return;
  }
  auto name = options.find("engine");
  // The name is lower-cased before lookup, so "iFly" and "IFLY" both look up "ifly"; without a
  // string "engine" the name is "ifly".
  const std::string engineName =
      name != options.end() && name->is_string() ? lowerCased(name->get<std::string>()) : "ifly";
  auto engine = getEngine(engineName);
  // An unknown name falls back to "ifly". If that is missing too, speechEngine_ ends up null and
  // the call returns with no answer.
  if (!engine) engine = getEngine("ifly");
  // One recognition at a time: the engine being replaced ends its own first.
  if (speechEngine_ && speechEngine_ != engine) {
    // speechEngine_ is already emptied while the old engine's stop runs.
    auto previous = std::move(speechEngine_);
    previous->stop();
  }
  speechEngine_ = engine;
  if (!speechEngine_) return;
  // Each start passes the bridge again; the engine keeps it as a weak reference.
  speechEngine_->setBridge(std::static_pointer_cast<PGSpeech>(shared_from_this()));
  speechEngine_->startRecognize(command);
}

void PGSpeech::stopRecognize(const std::shared_ptr<PGMethod>& command) {
  // With no engine started yet the call does nothing and answers nothing.
  if (speechEngine_) speechEngine_->stopRecognize(command);
}

void PGSpeech::addEventListener(const std::shared_ptr<PGMethod>& command) {
  const Json type = command->getArgumentAtIndex(0);
  const Json callbackId = command->getArgumentAtIndex(1);
  const Json webviewId = command->getArgumentAtIndex(2);
  // A call missing any of the three strings, or with an empty type, is dropped silently.
  // Registering the same id twice stores it twice, so it hears each event twice.
  if (!type.is_string() || type.get<std::string>().empty() || !callbackId.is_string() ||
      !webviewId.is_string()) {
    return;
  }
  recognizerEvtObservers_[webviewId.get<std::string>()][lowerCased(type.get<std::string>())]
      .push_back(callbackId.get<std::string>());
}

void PGSpeech::sendEvent(const std::string& type, const Json& params) {
  // Lower-cased to match the keys addEventListener stored; "Volume" and "volume" reach the same
  // listeners.
  const std::string key = lowerCased(type);
  // Copied: a listener's page may go while events are delivered.
  const auto observers = recognizerEvtObservers_;
  for (const auto& [webviewId, types] : observers) {
    auto it = types.find(key);
    if (it == types.end()) continue;
    for (const auto& callbackId : it->second) {
      SLXPluginResult result(omvi::core::CommandStatus::OK, params);
      // Keeping the callback lets the same callback id receive every later event, not just the
      // first.
      result.setKeepCallback(true);
      toCallback(callbackId, result.toJSONString(), webviewId);
    }
  }
}

Json PGSpeech::getSupportEngines() const {
  auto app = appContext();
  // With no app or no feature list the table is empty, so every getEngine answers nullptr.
  if (!app || !app->featureList()) return Json::object();
  return app->featureList()->getPuginExtend("Speech");
}

std::shared_ptr<PGSpeechImp> PGSpeech::getEngine(const std::string& name) const {
  const Json engines = getSupportEngines();
  auto it = engines.find(name);
  if (it == engines.end() || !it->is_string()) return nullptr;
  // The table's value is a class name, looked up in the object registry.
  objc::Class* cls = objc::getClass(it->get<std::string>());
  if (!cls) return nullptr;
  // A class that is not an engine counts as none.
  return std::dynamic_pointer_cast<PGSpeechImp>(cls->alloc());
}

// Codes 61001, 61003, 61008 and 61009 get speech texts; any other code gets the plug-in base
// class's message.
std::string PGSpeech::errorMsgWithCode(long code) {
  switch (code) {
    case 61001:
      return QNLocalizable::devLocalizedStringForKey("Users turn off voice");
    case 61003:
      return QNLocalizable::devLocalizedStringForKey("Turn on voice repeatedly");
    case 61008:
      return QNLocalizable::devLocalizedStringForKey("Network connection error");
    case 61009:
      return QNLocalizable::devLocalizedStringForKey("Appid not configured");
    default:
      return PGPlugin::errorMsgWithCode(code);
  }
}

// Order: the base class hook first, then the frame-close block, then this frame's listeners, found
// by using the frame id as a web view id.
void PGSpeech::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  PGPlugin::onAppFrameWillClose(frame);
  if (frameWillCloseBlock_) frameWillCloseBlock_(frame);
  if (frame) recognizerEvtObservers_.erase(frame->frameID());
}

// Other operations report no callback argument.
std::optional<std::size_t> PGSpeech::callbackArgumentIndex(const std::string& operation) const {
  if (operation == "startRecognize") return 0;
  if (operation == "addEventListener") return 1;
  return std::nullopt;
}

// Exposes the three page operations under their selectors.
void PGSpeech::registerClass() {
  objc::ClassBuilder<PGSpeech>("PGSpeech")
      .superclass("PGPlugin")
      .method("startRecognize:", &PGSpeech::startRecognize)
      .method("stopRecognize:", &PGSpeech::stopRecognize)
      .method("addEventListener:", &PGSpeech::addEventListener)
      .registerClass();
}
