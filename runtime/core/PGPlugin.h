#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/objc/Object.h"

namespace ui {
class ViewController;
}

namespace omvi::core {
class CoreApp;
}  // namespace omvi::core
class SLXCoreAppFrame;
class SLXPluginResult;

namespace omvi::core {
class PageCallback;
}

// Base of every plug-in. The runtime makes one instance per page and plug-in class (allocated by
// class name through the object registry, then initWithWebView), and sends each page operation
// "op" to the instance method "op:" registered for the class, with a PGMethod. Operations answer
// synchronously with script text (the result builders below) or later through a callback id
// (the delivery methods). Hooks tell the plug-in about its page and its app.
//
// Operations and hooks run on the main thread unless a plug-in says otherwise; the delivery
// methods and errorMsgWithCode may be called from any thread.
class PGPlugin : public objc::Object {
 public:
  PGPlugin();
  ~PGPlugin() override;

  // Binds the plug-in to its page and app. Overrides call this first; false refuses.
  virtual bool initWithWebView(const std::shared_ptr<SLXCoreAppFrame>& webView,
                               const std::shared_ptr<omvi::core::CoreApp>& appContxt);

  // The app and the calling page; nullptr once cleared or gone (held weakly: the page owns its
  // plug-ins).
  std::shared_ptr<omvi::core::CoreApp> appContext() const;
  void setAppContext(const std::shared_ptr<omvi::core::CoreApp>& app);
  std::shared_ptr<SLXCoreAppFrame> JSFrameContext() const;
  void setJSFrameContext(const std::shared_ptr<SLXCoreAppFrame>& frame);

  // A callback id the call names among its arguments, beyond the one the runtime opens
  // (callbackArgumentIndex): it may be answered again, as a new call's. Nothing for "".
  void openCallback(const std::string& callbackId);
  // openCallback(callbackId), and the reply that answers it once, named `call` in the report of
  // one dropped unanswered ("Audio.record"). An empty reply for "".
  omvi::core::PageCallback openReply(const std::string& callbackId, std::string call);
  // Answers by callback id, for the ids a plug-in's own field keeps: listeners a page registered
  // with an earlier call and events answered to them until they are replaced, a page named by its
  // frame id. A call's own callback is answered through its reply instead (below).
  //
  // Delivery to the calling page's callback `callbackId`. `reslut` is JSON text, as a rule an
  // SLXPluginResult's toJSONString(). Nothing happens when the page is gone or the id is empty
  // (a call without a usable callback id is answered nowhere).
  void toCallback(const std::string& callbackId, const std::string& reslut);
  // The same with the result itself, which is never turned into text on the way.
  void toCallback(const std::string& callbackId, const SLXPluginResult& result);
  // The same, moving the result's message to the page.
  void toCallback(const std::string& callbackId, SLXPluginResult&& result);
  // The same into the page `inWebview` (a frame id) of the app.
  void toCallback(const std::string& callbackId, const std::string& reslut,
                  const std::string& inWebview);
  // Status 1 with the value as message.
  void toSucessCallback(const std::string& callbackId, long value);
  void toSucessCallback(const std::string& callbackId, long value, bool keepCallback);
  void toSucessCallback(const std::string& callbackId, const std::string& text);
  void toSucessCallback(const std::string& callbackId, const std::string& text, bool keepCallback);
  void toSucessCallback_withJSON(const std::string& callbackId, const Json& dictionary);
  void toSucessCallback_withJSON_keepCallback(const std::string& callbackId, const Json& dictionary,
                                              bool keepCallback);
  void toSucessCallback_withArray(const std::string& callbackId, const Json& array);
  void toSucessCallback_inWebview_withJSON_keepCallback(const std::string& callbackId,
                                                        const std::string& webviewId,
                                                        const Json& dictionary, bool keepCallback);
  // Status 2 with the error object {"code", "message"}: the message of errorMsgWithCode, the one
  // given, or the error's code and localised description.
  void toErrorCallback(const std::string& callbackId, long code);
  void toErrorCallback(const std::string& callbackId, long code, const std::string& message);
  void toErrorCallback_withNSError(const std::string& callbackId, const ns::Error& error);
  void toErrorCallback_withSDKNSError(const std::string& callbackId, const ns::Error& error);

  // The same final answers through the call's reply (PGMethod::takeCallback), the way operations
  // answer: each consumes the reply, so a call is answered once. A reply that answers many times
  // is an omvi::core::PageStream; the halves of a success/fail pair share an
  // omvi::core::SplitReply and answer what its take() hands them.
  void toCallback(omvi::core::PageCallback reply, const SLXPluginResult& result);
  void toSucessCallback(omvi::core::PageCallback reply, long value);
  void toSucessCallback(omvi::core::PageCallback reply, const std::string& text);
  void toSucessCallback_withJSON(omvi::core::PageCallback reply, const Json& dictionary);
  void toSucessCallback_withArray(omvi::core::PageCallback reply, const Json& array);
  void toErrorCallback(omvi::core::PageCallback reply, long code);
  void toErrorCallback(omvi::core::PageCallback reply, long code, const std::string& message);
  void toErrorCallback_withNSError(omvi::core::PageCallback reply, const ns::Error& error);

  // Where the page passes the callback of an operation among its arguments: the first by default;
  // nothing for an operation that answers synchronously only. The runtime opens that callback for
  // each call (PGMethod::callbackId).
  virtual std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const;
  // Whether the operation must run on the main thread (it touches views): a call from the page's
  // script thread then waits there while the main thread runs it. No by default: operations run
  // on the thread the page calls from.
  virtual bool runsOnMainThread(const std::string& operation) const;
  // False for a method the runtime sends by name (omvi::core::PluginDispatcher::notify) that pages
  // must not call.
  virtual bool isPageOperation(const std::string& operation) const {
    (void)operation;
    return true;
  }

  // The text of an error code; plug-ins override it to add their own codes and hand the others
  // to this base, which answers the runtime's generic texts.
  virtual std::string errorMsgWithCode(long code);
  // The runtime's generic text of a code (developer texts, localised).
  static std::string genericErrorMessage(long code);

  // Answers of synchronous operations: script text the page evaluates.
  static std::string resultWithNull();
  static std::string resultWithUndefined();
  static std::string resultWithBool(bool value);
  static std::string resultWithInt(long value);
  static std::string resultWithDouble(double value);
  // A number (a boolean reads as one), else null.
  static std::string resultWithNubmer(const Json& number);
  static std::string resultWithString(const std::string& text);
  static std::string resultWithArray(const Json& array);
  static std::string resultWithJSON(const Json& dictionary);

  // Shows a controller over the runtime's page host; nothing without one.
  void presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated,
                             ns::OnceFunction<void()> completion);
  void dismissViewControllerAnimated(bool animated, ns::OnceFunction<void()> completion);

  // Hooks. onAppFrameWillClose is sent when the plug-in's page closes; the base clears the
  // page and app contexts.
  virtual void onCreate() {}
  virtual void onDestroy() {}
  virtual void onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame);
  virtual void onAppStarted(const Json& options) { (void)options; }
  virtual void onAppClose() {}
  virtual void onAppEnterBackground() {}
  virtual void onAppEnterForeground() {}
  virtual void onAppUpgradesNoClose() {}
  virtual void onNeedLayout() {}
  virtual void onReset() {}
  // The permission state of the plug-in's device service: 0 not determined, 1 denied,
  // 2 restricted, 3 authorised.
  virtual int authorizeStatus() { return 3; }

 private:
  mutable base::Mutex mutex_;
  std::weak_ptr<omvi::core::CoreApp> appContext_ GUARDED_BY(mutex_);
  std::weak_ptr<SLXCoreAppFrame> frame_ GUARDED_BY(mutex_);
};
