/*
 * Speech recognition through an event-manager SDK, built on PGSpeechImp's options and callback id.
 * startRecognize ends any running session, reads the page's options and checks three credentials
 * in the Info.plist. It then creates the manager once per session, sets the start parameters and
 * sends the start command. Statuses come back through speechRecognizerStatus, which turns them
 * into callback answers, observer results and page events. stop is the single teardown: it marks
 * the session stopped, dismisses the overlay, stops and drops the manager, and resets the options
 * and the callback id.
 */
#include "plugins/speech/PGBaiduSpeech.h"

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/objc/ClassBuilder.h"
#include "plugins/speech/PGBaiduSplash.h"
#include "plugins/speech/PGSpeech.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/SLXPluginResult.h"

namespace {

// Error codes the plug-in answers with; their texts come from the bridge's errorMsgWithCode.
constexpr long kErrorUserStopped = 61001;
constexpr long kErrorNotConfigured = 61009;
constexpr long kErrorNoText = 61010;

}  // namespace

void PGBaiduSpeech::registerClass() {
  objc::ClassBuilder<PGBaiduSpeech>("PGBaiduSpeech").superclass("PGSpeechImp").registerClass();
}

// The engine is set here and set again by resetOptions after each base reset.
PGBaiduSpeech::PGBaiduSpeech() { setEngine("baidu"); }

PGBaiduSpeech::~PGBaiduSpeech() = default;

void PGBaiduSpeech::resetOptions() {
  PGSpeechImp::resetOptions();
  setEngine("baidu");
}

std::shared_ptr<sdk::SpeechEventManager> PGBaiduSpeech::recognizer(const Json& configuration) {
  // One manager per session: stop drops it, so the next start builds a new one from the
  // configuration read at that start.
  if (manager_) return manager_;
  manager_ = sdk::SpeechEventManager::createEventManagerWithName("ASR");
  if (!manager_) return nullptr;
  manager_->setDelegate(std::dynamic_pointer_cast<PGBaiduSpeech>(shared_from_this()));
  // The two keys go to the manager together as one array.
  manager_->setParameter(Json::array({configuration["API_KEY"], configuration["SECRET_KEY"]}),
                         sdk::kSpeechParamCredentials);
  manager_->setParameter(configuration["APP_ID"], sdk::kSpeechParamAppCode);
  auto model = ns::Bundle::mainBundle()->pathForResource("bds_easr_basic_model", "dat");
  // A missing resource gives an empty path.
  manager_->setParameter(model ? model->string() : std::string(), sdk::kSpeechParamVadModelFile);
  manager_->setParameter(true, sdk::kSpeechParamEnableVadModel);
  return manager_;
}

void PGBaiduSpeech::setStartParameters() {
  manager_->setParameter(0, sdk::kSpeechParamSampleRate);
  const std::string& language = lang();
  // Example: "zh-cn" sets language 0, "zh-cantonese" sets 1 and "en-us" sets 2; any other text
  // sets none, and a text containing both "zh-" and "en-us" counts as Chinese.
  const bool chinese = language.find("zh-") != std::string::npos;
  const bool cantonese = language == "zh-cantonese";
  const bool english = !chinese && language.find("en-us") != std::string::npos;
  if (chinese) {
    manager_->setParameter(cantonese ? 1 : 0, sdk::kSpeechParamLanguage);
  } else if (english) {
    manager_->setParameter(2, sdk::kSpeechParamLanguage);
  }
  if (recognizeContinue()) manager_->setParameter(true, sdk::kSpeechParamLongSpeech);
  // With punctuation off, no product id is set; with it on, the id follows the language, Cantonese
  // overriding the Chinese id, and other languages get none.
  manager_->setParameter(!punctuation(), sdk::kSpeechParamDisablePunctuation);
  if (punctuation()) {
    if (chinese) {
      manager_->setParameter("15372", sdk::kSpeechParamProductId);
      if (cantonese) manager_->setParameter("16372", sdk::kSpeechParamProductId);
    } else if (english) {
      manager_->setParameter("1737", sdk::kSpeechParamProductId);
    }
  }
}

void PGBaiduSpeech::startRecognize(const std::shared_ptr<PGMethod>& command) {
  // A start while listening ends the earlier recognition first.
  if (!stopped_) stop();
  resetOptions();
  // Reset first, so no option from the earlier session carries over.
  parseOptions(command->getArgumentAtIndex(1));
  const Json callbackId = command->getArgumentAtIndex(0);
  const std::string cbId = callbackId.is_string() ? callbackId.get<std::string>() : std::string();
  auto plugin = bridge();

  const Json configuration = ns::Bundle::mainBundle()->objectForInfoDictionaryKey("baiduspeech");
  auto isText = [&](const char* key) {
    return configuration.is_object() && configuration.contains(key) &&
           configuration[key].is_string();
  };
  if (!isText("API_KEY") || !isText("SECRET_KEY") || !isText("APP_ID")) {
    // Without a callback id the page is not told anything.
    if (plugin && !cbId.empty()) plugin->toErrorCallback(cbId, kErrorNotConfigured);
    return;
  }
  // A manager that cannot be made ends the start without any answer.
  if (!recognizer(configuration)) return;
  setStartParameters();
  // Set before the start command, so that a status reported at once is answered.
  setCallBackID(cbId);
  // Cleared just before the command, because statuses are ignored while stopped_ is set.
  stopped_ = false;
  manager_->sendCommand(sdk::kSpeechCommandStart);
  if (plugin) plugin->sendEvent("start", Json());
  if (stopped_) return;  // the recogniser failed at once
  if (userInterface()) {
    // The overlay holds the manager weakly, so once stop has dropped it, the overlay's block does
    // nothing.
    std::weak_ptr<sdk::SpeechEventManager> weakManager = manager_;
    PGBaiduSplash::showWithBlock([weakManager] {
      if (auto manager = weakManager.lock()) manager->sendCommand(sdk::kSpeechCommandStop);
    });
  }
  if (plugin) {
    std::weak_ptr<PGSpeechImp> weakSelf = std::static_pointer_cast<PGSpeechImp>(shared_from_this());
    // Closing the page's frame stops the session.
    plugin->setFrameWillCloseBlock([weakSelf](const std::shared_ptr<SLXCoreAppFrame>&) {
      if (auto self = weakSelf.lock()) self->stop();
    });
  }
}

void PGBaiduSpeech::stopRecognize(const std::shared_ptr<PGMethod>&) {
  // Only a session with a callback gets the user-stopped error, sent both to the page and to the
  // observer; the stop follows in every case.
  if (!callBackID().empty()) {
    auto result = SLXPluginResult::resultWithStatus_messageToErrorObject_withMessage(
        omvi::core::CommandStatus::Error, kErrorUserStopped,
        bridge() ? bridge()->errorMsgWithCode(kErrorUserStopped) : std::string());
    if (auto plugin = bridge()) plugin->toCallback(callBackID(), *result);
    if (auto observer = delegate()) observer->toError(result->toJSONString());
  }
  stop();
}

void PGBaiduSpeech::stop() {
  // Set first, so statuses raised by the stop command below are ignored.
  stopped_ = true;
  // The overlay's block would send the stop command once more; harmless.
  PGBaiduSplash::dismiss();
  if (manager_) manager_->sendCommand(sdk::kSpeechCommandStop);
  resetOptions();
  setCallBackID({});
  manager_.reset();
}

Json PGBaiduSpeech::textsOf(const Json& result) const {
  Json texts = Json::array();
  // Example: with nbest 2 and results ["a","b","c"], the texts are ["a","b"]; a missing or
  // non-array list, or nbest 0, gives an empty array.
  if (!result.is_object()) return texts;
  auto all = result.find("results_recognition");
  if (all == result.end() || !all->is_array()) return texts;
  for (const auto& text : *all) {
    if (static_cast<long>(texts.size()) >= nbest()) break;
    texts.push_back(text);
  }
  return texts;
}

void PGBaiduSpeech::answerError(long code, const std::string& message) {
  // Nothing is sent once stop has cleared the callback id.
  if (callBackID().empty()) return;
  auto result = SLXPluginResult::resultWithStatus_messageToErrorObject_withMessage(
      omvi::core::CommandStatus::Error, code, message);
  if (auto plugin = bridge()) plugin->toCallback(callBackID(), *result);
  if (auto observer = delegate()) observer->toError(result->toJSONString());
}

void PGBaiduSpeech::speechRecognizerStatus(int status, const sdk::SpeechStatusObject& object) {
  // Statuses after stop, including the engine's own end status, are dropped.
  if (stopped_) return;
  // Held: a status may end the recognition and the plug-in may drop the engine meanwhile.
  auto self = shared_from_this();
  auto plugin = bridge();
  switch (status) {
    case sdk::kSpeechStatusPartialResult: {
      Json texts = textsOf(object.value);
      // A partial result without text sends nothing.
      if (texts.empty()) break;
      if (plugin) plugin->sendEvent("recognizing", Json{{"partialResult", texts[0]}});
      if (userInterface())
        PGBaiduSplash::resultVoiceText(texts[0].is_string() ? texts[0].get<std::string>()
                                                            : texts[0].dump());
      break;
    }
    case sdk::kSpeechStatusFinalResult: {
      Json texts = textsOf(object.value);
      if (!texts.empty()) {
        // The full list, not cut to nbest, goes to the observer and to the recognition event.
        const Json all = object.value["results_recognition"];
        auto result = SLXPluginResult::resultWithStatus_messageAsString(
            omvi::core::CommandStatus::OK,
            texts[0].is_string() ? texts[0].get<std::string>() : texts[0].dump());
        // Only a continuous recognition has more to answer: a single one ends with this answer.
        result->setKeepCallback(recognizeContinue());
        if (plugin && !callBackID().empty()) plugin->toCallback(callBackID(), *result);
        if (auto observer = delegate()) observer->toResult(all);
        if (plugin) {
          plugin->sendEvent("recognition", Json{{"result", all[0]}, {"results", all}});
          plugin->sendEvent("success", texts[0]);
        }
      } else {
        // A final result without text answers with the no-text error; the session still ends below
        // unless it is continuous.
        answerError(kErrorNoText, plugin ? plugin->errorMsgWithCode(kErrorNoText) : std::string());
      }
      if (!recognizeContinue()) {
        // The session ends here: its own end status comes after the stop and is not heard, so
        // the page's "end" listeners are told now.
        if (plugin) plugin->sendEvent("end", Json());
        stop();
      }
      break;
    }
    case sdk::kSpeechStatusVolume: {
      // Example: a level of 50 reaches the overlay as 50 and the page as 0.5; a value that is not
      // a number counts as 0.
      const long level = object.value.is_number() ? object.value.get<long>() : 0;
      if (userInterface()) PGBaiduSplash::resultVoiceVolume(level);
      if (plugin) plugin->sendEvent("volumeChange", Json{{"volume", double(level) / 100.0}});
      break;
    }
    case sdk::kSpeechStatusError: {
      // Without an error object the code is -1 and the message empty; this path stops without
      // sending an end event.
      const long code = object.error ? object.error->code : -1;
      const std::string description = object.error ? object.error->localizedDescription() : "";
      if (plugin && !callBackID().empty()) plugin->toErrorCallback(callBackID(), code, description);
      if (plugin) plugin->sendEvent("error", Json{{"code", code}, {"message", description}});
      stop();
      break;
    }
    case sdk::kSpeechStatusFinished:
      // A single recognition ends on Finished and a continuous one only on LongSpeechFinished;
      // each then sends end and stops.
      if (!recognizeContinue()) {
        if (plugin) plugin->sendEvent("end", Json());
        stop();
      }
      break;
    case sdk::kSpeechStatusLongSpeechFinished:
      if (recognizeContinue()) {
        if (plugin) plugin->sendEvent("end", Json());
        stop();
      }
      break;
    default:
      break;
  }
}
