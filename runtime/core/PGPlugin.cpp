/*
 * Implements the plug-in base. It keeps weak links to its page frame and its app under one mutex,
 * and sends every answer to the page through those links. Answers by callback id fetch the frame
 * at the moment of delivery and are dropped when the id is empty or the frame is gone. Answers
 * through a reply move the PageCallback into answer. Result builders turn values into the script
 * text of synchronous answers, and error codes become text through the virtual errorMsgWithCode.
 * onAppFrameWillClose clears both links, so later deliveries from this instance go nowhere.
 */
#include "runtime/core/PGPlugin.h"

#include <cmath>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/JsonText.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PageCallback.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"

PGPlugin::PGPlugin() = default;
PGPlugin::~PGPlugin() = default;

// Both links are replaced together under one lock, so a reader never sees the frame of one binding
// paired with the app of another. Only weak pointers are stored and the caller keeps ownership.
// The base always accepts; refusing is left to overrides.
bool PGPlugin::initWithWebView(const std::shared_ptr<SLXCoreAppFrame>& webView,
                               const std::shared_ptr<omvi::core::CoreApp>& appContxt) {
  base::MutexLock lock(mutex_);
  frame_ = webView;
  appContext_ = appContxt;
  return true;
}

// lock() makes a strong pointer for the caller. An app that has expired or was never set gives
// nullptr.
std::shared_ptr<omvi::core::CoreApp> PGPlugin::appContext() const {
  base::MutexLock lock(mutex_);
  return appContext_.lock();
}

void PGPlugin::setAppContext(const std::shared_ptr<omvi::core::CoreApp>& app) {
  base::MutexLock lock(mutex_);
  appContext_ = app;
}

std::shared_ptr<SLXCoreAppFrame> PGPlugin::JSFrameContext() const {
  base::MutexLock lock(mutex_);
  return frame_.lock();
}

void PGPlugin::setJSFrameContext(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  base::MutexLock lock(mutex_);
  frame_ = frame;
}

// Empty ids return before the frame is fetched. The frame is fetched again on every call, so a
// page that closed after binding is skipped.
void PGPlugin::openCallback(const std::string& callbackId) {
  if (callbackId.empty()) return;
  if (auto frame = JSFrameContext()) frame->openCallback(callbackId);
}

// The callback is opened before the reply is built, so the frame knows the id before the reply can
// answer it. The reply captures the frame as it is now, which is nullptr when the page is gone. An
// empty id gives a default-constructed reply.
omvi::core::PageCallback PGPlugin::openReply(const std::string& callbackId, std::string call) {
  if (callbackId.empty()) return {};
  openCallback(callbackId);
  return omvi::core::PageCallback(JSFrameContext(), callbackId, std::move(call));
}

void PGPlugin::toCallback(const std::string& callbackId, const std::string& reslut) {
  if (callbackId.empty()) return;
  if (auto frame = JSFrameContext()) frame->toCallback(callbackId, reslut);
}

// The result is passed to toJSON as an rvalue.
void PGPlugin::toCallback(const std::string& callbackId, SLXPluginResult&& result) {
  if (callbackId.empty()) return;
  if (auto frame = JSFrameContext()) frame->toCallback(callbackId, std::move(result).toJSON());
}

void PGPlugin::toCallback(const std::string& callbackId, const SLXPluginResult& result) {
  if (callbackId.empty()) return;
  if (auto frame = JSFrameContext()) frame->toCallback(callbackId, result.toJSON());
}

// The target page is found by frame id through the app window, not through this plug-in's own
// frame, so the answer can reach another page of the same app.
void PGPlugin::toCallback(const std::string& callbackId, const std::string& reslut,
                          const std::string& inWebview) {
  if (callbackId.empty()) return;
  // Only a weak app link goes into the closure. A delivery queued for later does not keep the app
  // alive, and if the app is gone when the closure runs, nothing is delivered.
  std::weak_ptr<omvi::core::CoreApp> weakApp = appContext();
  // The page is looked up where pages live.
  auto deliver = [weakApp, callbackId, reslut, inWebview] {
    auto app = weakApp.lock();
    if (!app) return;
    // A frame id that matches no page drops the answer.
    if (auto frame = app->appWindow()->getFrameByID(inWebview)) {
      frame->toCallback(callbackId, reslut);
    }
  };
  // On the main thread the answer is delivered at once. From any other thread it is queued on the
  // main queue, so the frame lookup always happens on the main thread.
  if (dispatch::isMainThread()) {
    deliver();
  } else {
    dispatch::MainQueue::shared()->async(std::move(deliver));
  }
}

void PGPlugin::toSucessCallback(const std::string& callbackId, long value) {
  toSucessCallback(callbackId, value, false);
}

// Builds an OK result that carries the integer, copies keepCallback into it, and delivers it
// through the const-reference toCallback overload.
void PGPlugin::toSucessCallback(const std::string& callbackId, long value, bool keepCallback) {
  auto result =
      SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, value);
  result->setKeepCallback(keepCallback);
  toCallback(callbackId, *result);
}

void PGPlugin::toSucessCallback(const std::string& callbackId, const std::string& text) {
  toSucessCallback(callbackId, text, false);
}

void PGPlugin::toSucessCallback(const std::string& callbackId, const std::string& text,
                                bool keepCallback) {
  auto result =
      SLXPluginResult::resultWithStatus_messageAsString(omvi::core::CommandStatus::OK, text);
  result->setKeepCallback(keepCallback);
  toCallback(callbackId, *result);
}

void PGPlugin::toSucessCallback_withJSON(const std::string& callbackId, const Json& dictionary) {
  toSucessCallback_withJSON_keepCallback(callbackId, dictionary, false);
}

void PGPlugin::toSucessCallback_withJSON_keepCallback(const std::string& callbackId,
                                                      const Json& dictionary, bool keepCallback) {
  auto result = SLXPluginResult::resultWithStatus_messageAsDictionary(omvi::core::CommandStatus::OK,
                                                                      dictionary);
  result->setKeepCallback(keepCallback);
  toCallback(callbackId, *result);
}

// keepCallback is not set here, so the array result keeps its own default.
void PGPlugin::toSucessCallback_withArray(const std::string& callbackId, const Json& array) {
  toCallback(callbackId, *SLXPluginResult::resultWithStatus_messageAsArray(
                             omvi::core::CommandStatus::OK, array));
}

// The result is turned into text with toJSONString first, because the inWebview delivery carries
// only text and may run later on the main queue.
void PGPlugin::toSucessCallback_inWebview_withJSON_keepCallback(const std::string& callbackId,
                                                                const std::string& webviewId,
                                                                const Json& dictionary,
                                                                bool keepCallback) {
  auto result = SLXPluginResult::resultWithStatus_messageAsDictionary(omvi::core::CommandStatus::OK,
                                                                      dictionary);
  result->setKeepCallback(keepCallback);
  toCallback(callbackId, result->toJSONString(), webviewId);
}

// The message comes from the virtual errorMsgWithCode, so a subclass's own codes get the
// subclass's texts. For example, code -4 with no override gives the localised "File not found".
void PGPlugin::toErrorCallback(const std::string& callbackId, long code) {
  toErrorCallback(callbackId, code, errorMsgWithCode(code));
}

void PGPlugin::toErrorCallback(const std::string& callbackId, long code,
                               const std::string& message) {
  toCallback(callbackId, *SLXPluginResult::resultWithStatus_messageToErrorObject_withMessage(
                             omvi::core::CommandStatus::Error, code, message));
}

// Both ns::Error variants pass the error's code and localised description unchanged; they differ
// only in name.
void PGPlugin::toErrorCallback_withNSError(const std::string& callbackId, const ns::Error& error) {
  toErrorCallback(callbackId, error.code, error.localizedDescription());
}

void PGPlugin::toErrorCallback_withSDKNSError(const std::string& callbackId,
                                              const ns::Error& error) {
  toErrorCallback(callbackId, error.code, error.localizedDescription());
}

// The reply is taken by value and answer is called on it as an rvalue, so callers hand their reply
// over with std::move and must not use it afterwards.
void PGPlugin::toCallback(omvi::core::PageCallback reply, const SLXPluginResult& result) {
  std::move(reply).answer(result);
}

void PGPlugin::toSucessCallback(omvi::core::PageCallback reply, long value) {
  std::move(reply).answer(
      *SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK, value));
}

void PGPlugin::toSucessCallback(omvi::core::PageCallback reply, const std::string& text) {
  std::move(reply).answer(
      *SLXPluginResult::resultWithStatus_messageAsString(omvi::core::CommandStatus::OK, text));
}

void PGPlugin::toSucessCallback_withJSON(omvi::core::PageCallback reply, const Json& dictionary) {
  std::move(reply).answer(*SLXPluginResult::resultWithStatus_messageAsDictionary(
      omvi::core::CommandStatus::OK, dictionary));
}

void PGPlugin::toSucessCallback_withArray(omvi::core::PageCallback reply, const Json& array) {
  std::move(reply).answer(
      *SLXPluginResult::resultWithStatus_messageAsArray(omvi::core::CommandStatus::OK, array));
}

// The reply is passed on to the three-argument overload and is used up there.
void PGPlugin::toErrorCallback(omvi::core::PageCallback reply, long code) {
  toErrorCallback(std::move(reply), code, errorMsgWithCode(code));
}

void PGPlugin::toErrorCallback(omvi::core::PageCallback reply, long code,
                               const std::string& message) {
  std::move(reply).answer(*SLXPluginResult::resultWithStatus_messageToErrorObject_withMessage(
      omvi::core::CommandStatus::Error, code, message));
}

void PGPlugin::toErrorCallback_withNSError(omvi::core::PageCallback reply, const ns::Error& error) {
  toErrorCallback(std::move(reply), error.code, error.localizedDescription());
}

// For every operation the callback is argument 0 by default. A plug-in returns nullopt for
// operations that it answers only synchronously.
std::optional<std::size_t> PGPlugin::callbackArgumentIndex(const std::string&) const { return 0; }

// The base sends every code to the generic table. Overrides handle their own codes and call this
// for the rest.
std::string PGPlugin::errorMsgWithCode(long code) { return genericErrorMessage(code); }

// A code not listed, such as 6 or -8, keeps "Unknown error". The chosen English text is passed as
// the key to devLocalizedStringForKey, and what that returns is the answer.
std::string PGPlugin::genericErrorMessage(long code) {
  const char* text = "Unknown error";
  switch (code) {
    case -1:
      text = "Operation failed";
      break;
    case -2:
      text = "User cancelled";
      break;
    case -3:
      text = "Not supported";
      break;
    case -4:
      text = "File not found";
      break;
    case -5:
      text = "Failed to write file";
      break;
    case -6:
      text = "Network error";
      break;
    case -7:
      text = "Timed out";
      break;
    case 1:
      text = "File already exists";
      break;
    case 2:
      text = "Invalid argument";
      break;
    case 3:
      text = "Compression failed";
      break;
    case 4:
      text = "Decompression failed";
      break;
    case 5:
      text = "No permission to write to the path";
      break;
    case 7:
      text = "Operation pending";
      break;
    case 8:
      text = "Permission denied";
      break;
    default:
      break;
  }
  return QNLocalizable::devLocalizedStringForKey(text);
}

// By default no operation asks for the main thread.
bool PGPlugin::runsOnMainThread(const std::string&) const { return false; }

// These are bare script literals, not JSON strings, so the page evaluates them as the values null
// and undefined.
std::string PGPlugin::resultWithNull() { return "null"; }

std::string PGPlugin::resultWithUndefined() { return "undefined"; }

std::string PGPlugin::resultWithBool(bool value) { return value ? "true" : "false"; }

std::string PGPlugin::resultWithInt(long value) { return std::to_string(value); }

// JSON has no NaN or infinities, so those become the script names NaN, Infinity and -Infinity.
// Finite values go through the JSON dumper.
std::string PGPlugin::resultWithDouble(double value) {
  if (!std::isfinite(value))
    return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  return ns::json::dump(Json(value));
}

// Floats go through resultWithDouble so that NaN and infinities keep their script names. Integers
// and booleans are dumped as they are, so true stays the literal true. Strings, objects, arrays
// and null all give null.
std::string PGPlugin::resultWithNubmer(const Json& number) {
  if (number.is_number_float()) return resultWithDouble(number.get<double>());
  if (number.is_number() || number.is_boolean()) return ns::json::dump(number);
  return resultWithNull();
}

// Dumping the text as JSON quotes and escapes it, so the page reads back the same string even when
// it contains quotes or newlines.
std::string PGPlugin::resultWithString(const std::string& text) {
  return ns::json::dump(Json(text));
}

// Any argument that is not an array becomes [], so the page always receives an array.
std::string PGPlugin::resultWithArray(const Json& array) {
  return ns::json::dump(array.is_array() ? array : Json::array());
}

// Objects and arrays are passed through; anything else becomes {}.
std::string PGPlugin::resultWithJSON(const Json& dictionary) {
  return ns::json::dump(dictionary.is_object() || dictionary.is_array() ? dictionary
                                                                        : Json::object());
}

// Forwards to the SLXCore instance. When there is no instance, the controller is not shown and the
// completion is not called here.
void PGPlugin::presentViewController(const std::shared_ptr<ui::ViewController>& controller,
                                     bool animated, ns::OnceFunction<void()> completion) {
  if (auto core = SLXCore::Instance()) {
    core->presentViewController(controller, animated, std::move(completion));
  }
}

void PGPlugin::dismissViewControllerAnimated(bool animated, ns::OnceFunction<void()> completion) {
  if (auto core = SLXCore::Instance()) {
    core->dismissViewControllerAnimated(animated, std::move(completion));
  }
}

// The frame argument is not compared with this plug-in's frame, so any such notice clears both
// links. After that, deliveries by callback id do nothing and appContext() returns nullptr.
void PGPlugin::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  (void)frame;
  setJSFrameContext(nullptr);
  setAppContext(nullptr);
}
