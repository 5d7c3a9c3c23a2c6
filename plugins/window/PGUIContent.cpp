// Content and loading: pages, scripts, styles, navigation and pull-to-refresh.
#include "plugins/window/PGUI.h"

#include <chrono>

#include "platform/base/Mutex.h"
#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/uikit/View.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/ResourceRuleManager.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/Strings.h"
#include "runtime/core/UIImageSLX.h"

namespace {

// How long evalJSSync waits for the page.
constexpr auto kEvalTimeout = std::chrono::seconds(20);

}  // namespace

// Expects payload[0] to name the window and payload[1] to be an argument list: the URL at 0, an
// optional page address at 1 and optional headers at 2. It returns without doing anything if the
// payload has fewer than two entries, the URL is not text or no window matches.
void PGUI::JSWindow_load(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& args = payload[1];
  const auto url = omvi::core::Argument::textAt(args, 0);
  auto frame = window(payload[0]);
  if (!url || !frame) return;
  std::optional<std::string> base;
  // The second argument is not used as the base as given. It first goes through getUpOneLevelUrl,
  // and that result becomes the base for the new page.
  if (auto page = omvi::core::Argument::textAt(args, 1)) base = PTPathUtil::getUpOneLevelUrl(*page);
  const Json& headers = omvi::core::Argument::element(args, 2);
  // Any load still running in the frame is stopped before the new page is requested. The same step
  // comes before loadData and reload.
  frame->webEngine()->stopLoading();
  // Headers that are not a JSON object are replaced with a null Json, so a string or an array
  // never reaches loadPage.
  frame->loadPage(*url, base, headers.is_object() ? headers : Json());
}

// The page text is at args[0] and an optional options object is at args[1]. The MIME type stays
// "text/html" unless options carries a text mimeType. The base URL stays empty unless options has
// a baseURL.
void PGUI::JSWindow_loadData(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& args = payload[1];
  const Json& options = omvi::core::Argument::element(args, 1);
  std::optional<std::string> baseURL;
  std::string mimeType = "text/html";
  // Options are read before the text and the window are checked. A malformed options value
  // therefore only loses its defaults and never cancels the load.
  if (options.is_object()) {
    baseURL = omvi::core::Argument::text(options.value("baseURL", Json()));
    if (auto mime = omvi::core::Argument::text(options.value("mimeType", Json()))) mimeType = *mime;
  }
  const auto data = omvi::core::Argument::textAt(args, 0);
  auto frame = window(payload[0]);
  if (!data || !frame) return;
  frame->webEngine()->stopLoading();
  // Page text arrives as UTF-8 already.
  frame->loadData(*data, mimeType, "utf-8", baseURL);
}

// Pages loaded from "file:" URLs always reload. For other URLs, if the network type is none, the
// frame posts a load-failed notification carrying the URL instead of reloading. Listeners then
// handle the offline case without a doomed request.
void PGUI::JSWindow_reload(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  if (!frame) return;
  frame->webEngine()->stopLoading();
  const std::string url = frame->webEngine()->URL();
  if (url.rfind("file:", 0) == 0) {
    frame->reload();
  } else if (SLXCore::netInfo().netType() == SLXCore::NetInfo::kNetTypeNone) {
    ns::NotificationCenter::defaultCenter().post(SLXCoreAppFrameLoadFailedNotificationKey, frame,
                                                 Json{{"url", url}});
  } else {
    frame->reload();
  }
}

void PGUI::JSWindow_stop(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  if (auto frame = window(payload[0])) frame->webEngine()->stopLoading();
}

void PGUI::JSWindow_back(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  if (auto frame = window(payload[0])) frame->webEngine()->goBack();
}

void PGUI::JSWindow_forward(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  if (auto frame = window(payload[0])) frame->webEngine()->goForward();
}

// Unlike the handlers above, this one does no array-size check. Only a found window and a text
// callback id at payload[1][0] let it answer. The answer is the integer 1 when back navigation is
// possible and 0 when it is not.
void PGUI::JSWindow_canBack(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const auto callbackId =
      omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), 0);
  if (!frame || !callbackId) return;
  toCallback(*callbackId,
             SLXPluginResult::resultWithStatus_messageAsInt(omvi::core::CommandStatus::OK,
                                                            frame->webEngine()->canGoBack() ? 1 : 0)
                 ->toJSONString());
}

// Mirrors JSWindow_canBack for forward navigation, with the same argument positions and the same
// 1-or-0 answer.
void PGUI::JSWindow_canForward(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const auto callbackId =
      omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), 0);
  if (!frame || !callbackId) return;
  toCallback(*callbackId,
             SLXPluginResult::resultWithStatus_messageAsInt(
                 omvi::core::CommandStatus::OK, frame->webEngine()->canGoForward() ? 1 : 0)
                 ->toJSONString());
}

// A script that is not a string is serialized with dump and evaluated as its JSON text, so the
// number 42 runs as the source "42". A null script is ignored, and no result goes back to the
// caller.
void PGUI::JSWindow_evalJS(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  const Json& script = omvi::core::Argument::element(payload[1], 0);
  if (!frame || script.is_null()) return;
  frame->evaluateJavaScript(script.is_string() ? script.get<std::string>() : script.dump());
}

// Blocks the calling thread until the page returns a value or kEvalTimeout (20 seconds) passes. It
// returns null when the id is not text, the script is null, the call is on the main thread, or the
// frame is missing or natively rendered.
std::optional<std::string> PGUI::JSWindow_Sync_evalJSSync(const Json& payload) {
  const Json& id = omvi::core::Argument::element(payload, 0);
  const Json& script = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  // The wait could never end on the main thread.
  if (!id.is_string() || script.is_null() || dispatch::isMainThread()) return resultWithNull();
  const std::string source = script.is_string() ? script.get<std::string>() : script.dump();
  auto app = appContext();
  bool found = false;
  // The frame is first looked up on the main thread and checked, so a missing or natively rendered
  // frame returns null at once instead of waiting out the timeout.
  SLXCore::syncRunInMainThread([&] {
    auto frame = app ? app->appWindow()->getFrameByID(id.get<std::string>()) : nullptr;
    found = frame && frame->kind() != SLXCoreAppFrame::kKindNativeRendered;
  });
  if (!found) return resultWithNull();
  // Shared with the completion, which may come after the wait has given up.
  struct Slot {
    base::Mutex mutex;
    Json value;
  };
  // Both the result slot and the semaphore are held by shared_ptr copies inside the closures. A
  // completion that arrives after the timeout therefore writes to memory that is still alive.
  auto slot = std::make_shared<Slot>();
  auto done = std::make_shared<dispatch::Semaphore>(0);
  // The main-thread block holds only a weak reference to the app. If the app or the frame is gone
  // by the time the block runs, it signals straight away so the waiter is released.
  std::weak_ptr<omvi::core::CoreApp> weakApp = app;
  const std::string frameID = id.get<std::string>();
  SLXCore::runInMainThread([weakApp, frameID, source, slot, done] {
    auto app = weakApp.lock();
    auto frame = app ? app->appWindow()->getFrameByID(frameID) : nullptr;
    if (!frame) {
      done->signal();
      return;
    }
    frame->evaluateJavaScript(
        source, [slot, done](const Json& result, const std::optional<ns::Error>& error) {
          // On error the slot stays null. The mapping below turns that into undefined.
          if (!error) {
            base::MutexLock lock(slot->mutex);
            slot->value = result;
          }
          done->signal();
        });
  });
  (void)done->wait(kEvalTimeout);
  // The lock is needed because a late completion may still be writing the slot while this thread
  // reads it.
  base::MutexLock lock(slot->mutex);
  const Json& value = slot->value;
  // Strings, numbers or booleans, arrays and objects each get their own result type. Null and
  // anything else become undefined, unlike the early exits, which return null.
  if (value.is_string()) return resultWithString(value.get<std::string>());
  if (value.is_number() || value.is_boolean()) return resultWithNubmer(value);
  if (value.is_array()) return resultWithArray(value);
  if (value.is_object()) return resultWithJSON(value);
  return resultWithUndefined();
}

// The CSS text is taken from payload[1][0]. Nothing happens unless both the window and the text
// are present.
void PGUI::JSWindow_setCssText(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (auto css = omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), 0);
      frame && css)
    frame->setCssText(*css);
}

void PGUI::JSWindow_setCssFile(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (auto path = omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), 0);
      frame && path)
    frame->setCssFile(*path);
}

// The path comes from payload[1][0], and nothing happens unless both the window and the path
// exist. JSWindow_setPreloadJsFile below reads its arguments the same way and differs only in the
// frame method it calls.
void PGUI::JSWindow_appendPreloadJsFile(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (auto path = omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), 0);
      frame && path) {
    frame->appendPreloadJsFile(*path);
  }
}

void PGUI::JSWindow_setPreloadJsFile(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (auto path = omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), 0);
      frame && path) {
    frame->setPreloadJsFile(*path);
  }
}

// Gives the rule at payload[1][0] to the frame. If payload[1][1] is a callback id, that id is
// stored against the frame so intercepted URLs can be reported back.
void PGUI::JSWindow_overrideUrlLoading(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  if (!frame) return;
  frame->overrideUrlLoading(omvi::core::Argument::element(payload[1], 0));
  // The flag makes sure only one observer is added for this plugin, however many frames ask for
  // overrides. The observer holds a weak reference so it does not keep the plugin alive.
  if (!observesOverride_) {
    observesOverride_ = true;
    std::weak_ptr<PGUI> weak = std::static_pointer_cast<PGUI>(shared_from_this());
    observers_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
        SLXCoreAppFrameOverrideUrlLoadingNotificationKey,
        [weak](const ns::Notification& note) {
          if (auto self = weak.lock()) self->handleOverrideUrlLoading(note);
        },
        this));
  }
  // Each frame keeps one listener, and a later call with a callback id replaces it. A call without
  // one keeps the earlier listener while still updating the rule.
  if (auto callbackId = omvi::core::Argument::textAt(payload[1], 1)) {
    overrideUrlListeners_[frame->frameID()] = *callbackId;
  }
}

// The rule at payload[1][0] is registered on the app-wide resource rule manager, tagged with this
// frame's ID.
void PGUI::JSWindow_overrideResourceRequest(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  auto app = appContext();
  if (!frame || !app) return;
  app->overrideResourceRuleManager()->addRule(omvi::core::Argument::element(payload[1], 0),
                                              frame->frameID());
}

// Only frames that registered a callback are answered. A missing or non-string url in userInfo is
// reported as "". keepCallback is true so the same JavaScript callback can fire again for each
// intercepted navigation.
void PGUI::handleOverrideUrlLoading(const ns::Notification& notification) {
  auto frame = std::static_pointer_cast<SLXCoreAppFrame>(notification.object);
  if (!frame) return;
  auto it = overrideUrlListeners_.find(frame->frameID());
  if (it == overrideUrlListeners_.end()) return;
  const Json url = notification.userInfo.is_object()
                       ? notification.userInfo.value(g_slx_string_url, Json(""))
                       : Json("");
  toSucessCallback_withJSON_keepCallback(
      it->second, Json{{g_slx_string_url, url.is_string() ? url : Json("")}}, true);
}

void PGUI::JSWindow_setBounce(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame) return;
  const Json& style = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  // A style value that is not an object is passed as a null Json, not forwarded as given.
  frame->setBounce(style.is_object() ? style : Json());
}

void PGUI::JSWindow_resetBounce(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0))) frame->resetBounce();
}

// Both begin and end pass empty options, so no caller setting reaches the frame through these two
// calls.
void PGUI::JSWindow_beginPullToRefresh(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0)))
    frame->beginPullToRefresh(Json());
}

void PGUI::JSWindow_endPullToRefresh(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0)))
    frame->endPullToRefresh(Json());
}

// Returns early on a null id. The options at payload[1][0] are applied even when no callback id is
// given at payload[1][1].
void PGUI::JSWindow_setPullToRefresh(const Json& payload) {
  const Json& id = omvi::core::Argument::element(payload, 0);
  if (id.is_null()) return;
  auto frame = window(id);
  const Json& options = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  if (frame) {
    if (auto callbackId =
            omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), 1)) {
      if (!observesRefresh_) {
        observesRefresh_ = true;
        std::weak_ptr<PGUI> weak = std::static_pointer_cast<PGUI>(shared_from_this());
        observers_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
            SLXCoreAppFrameRefreshTableHeaderEndNotificationKey,
            [weak](const ns::Notification& note) {
              if (auto self = weak.lock()) self->JSWindowRefreshEnd(note);
            },
            this));
      }
      // operator[] creates the frame's list on first use. Clearing it before the push keeps at
      // most one callback per frame, so a second call replaces the first.
      auto& list = m_pRefeshCBTrack[frame->frameID()];
      list.clear();
      list.push_back(*callbackId);
    }
    frame->setPullToRefresh(options);
  }
}

// Sends OK with keepCallback set to every callback stored for the frame that finished refreshing.
// The callback can then fire again on later refreshes.
void PGUI::JSWindowRefreshEnd(const ns::Notification& notification) {
  auto frame = std::static_pointer_cast<SLXCoreAppFrame>(notification.object);
  if (!frame) return;
  auto it = m_pRefeshCBTrack.find(frame->frameID());
  if (it == m_pRefeshCBTrack.end()) return;
  for (const auto& callbackId : it->second) {
    auto result = SLXPluginResult::resultWithStatus(omvi::core::CommandStatus::OK);
    result->setKeepCallback(true);
    toCallback(callbackId, result->toJSONString());
  }
}

// A non-empty string name selects the window with that name. If no window has that name, it falls
// back to the app's main frame rather than returning null. A missing or empty name selects the
// calling frame.
std::shared_ptr<SLXCoreAppFrame> PGUI::targetPage(const Json& name) const {
  if (name.is_string() && !name.get<std::string>().empty()) {
    if (auto named = windowNamed(name)) return named;
    auto app = appContext();
    return app ? app->mainFrame() : nullptr;
  }
  return JSFrameContext();
}

// The message is at payload[1][0] and the target name at payload[1][1]. The calling frame is
// passed along as the sender.
void PGUI::JSWindow_postMessageToOmviNView(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto target = targetPage(omvi::core::Argument::element(payload[1], 1));
  if (target)
    target->fireNViewMessage(omvi::core::Argument::element(payload[1], 0), JSFrameContext());
}

// The target page and the request are resolved on the main thread. The native module call itself
// runs after that block, on the caller's thread. A missing target or one without an nview instance
// id returns null.
std::optional<std::string> PGUI::JSWindow_Sync___callNativeModuleSync(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return resultWithNull();
  std::optional<std::string> instanceId;
  Json request;
  // Pages live on the main thread; the call may come from the script thread.
  SLXCore::syncRunInMainThread([&] {
    auto target = targetPage(omvi::core::Argument::element(payload[1], 1));
    if (!target || !target->nviewInstanceId()) return;
    instanceId = target->nviewInstanceId();
    auto caller = JSFrameContext();
    // originId falls back to "" when the calling frame is missing or has no view name.
    request =
        Json{{"targetId", *instanceId},
             {"data", omvi::core::Argument::element(payload[1], 0)},
             {"originId", caller && caller->viewName() ? Json(*caller->viewName()) : Json("")}};
  });
  if (!instanceId) return resultWithNull();
  const Json answer = SLXCore::callNativeModuleSyncWithPayload(request, *instanceId);
  if (answer.is_string()) return resultWithString(answer.get<std::string>());
  if (answer.is_array()) return resultWithArray(answer);
  if (answer.is_object()) return resultWithJSON(answer);
  // Integers are tested before floats, so 3 becomes an int result while 3.5 becomes a double.
  if (answer.is_number_integer()) return resultWithInt(answer.get<long>());
  if (answer.is_number_float()) return resultWithDouble(answer.get<double>());
  if (answer.is_boolean()) return resultWithBool(answer.get<bool>());
  return resultWithNull();
}

// The frame id is at args[0], the callback id at args[1] and options at args[2]. The type option
// maps the top key to 0, the bottom key to 1 and the center key to 2. Any other value uses the
// default of 3, which is then passed as the pure-white check mode.
void PGUI::JSWindow_checkRenderedContent(const Json& payload) {
  const Json& args = omvi::core::Argument::element(payload, 1);
  const auto callbackId = omvi::core::Argument::textAt(args, 1);
  if (!callbackId) return;
  const Json& options = omvi::core::Argument::element(args, 2);
  const long mode = PGPluginParamHelper::getEnumValue(
      options.is_object() ? options.value(g_slx_string_type, Json()) : Json(),
      Json{{g_slx_string_top, 0}, {g_slx_string_bottom, 1}, {g_slx_string_center, 2}}, 3);
  auto app = appContext();
  auto frame = app && omvi::core::Argument::element(args, 0).is_string()
                   ? app->appWindow()->getFrameByID(
                         omvi::core::Argument::element(args, 0).get<std::string>())
                   : nullptr;
  // An unknown frame is reported through the error callback with code -99.
  if (!frame) {
    toErrorCallback(*callbackId, -99);
    return;
  }
  const auto& webview = frame->webEngine()->webview();
  // The rectangle starts at the origin and uses the webview's own size, so the whole webview is
  // captured in its local coordinates.
  const cg::Rect bounds{{0, 0}, webview->frame().size};
  auto image = UIImageSLX::screenshot(*webview, bounds);
  // A failed screenshot counts as pure white, so the callback reports rendered as false.
  const bool white = !image || UIImageSLX::checkImageIsPureWhite(
                                   *image, static_cast<UIImageSLX::PureWhiteMode>(mode));
  toSucessCallback_withJSON(*callbackId, Json{{"rendered", !white}});
}

void PGUI::JSWindow_test(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  if (auto frame = window(payload[0])) frame->test(omvi::core::Argument::element(payload[1], 0));
}

// Notifies the frame if it exists, but always returns false whether or not the window was found.
std::optional<std::string> PGUI::JSWindow_Sync_needTouchEvent(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0))) frame->needTouchEvent();
  return resultWithBool(false);
}
