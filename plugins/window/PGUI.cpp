/*
 * Routes window operations from pages to member functions of PGUI. Pages reach them through three
 * entry points: execMethod, syncExecMethod and NViewsyncExecMethod. Each entry point looks the
 * operation name up in static tables that map names to member pointers (asyncOperations,
 * syncOperations, answeringAsyncOperations). An unknown name is never an error: it answers NO or
 * nil and warns the page, naming the nearest known name or the entry point that does have it.
 * execMethod opens the callback before running an operation. Synchronous operations are moved onto
 * the main thread, except the two that wait for it themselves. registerClass binds the entry
 * points, the drag action and one handler per window event as selectors.
 */
#include "plugins/window/PGUI.h"

#include <utility>

#include "platform/dispatch/MainThread.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Number.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/NearestWord.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXNView.h"
#include "runtime/core/Strings.h"

namespace {

// kSyncPrefix begins with kAsyncPrefix, so any sync selector also matches the async prefix;
// NViewsyncExecMethod must test the sync prefix first.
constexpr const char* kAsyncPrefix = "JSWindow_";
constexpr const char* kSyncPrefix = "JSWindow_Sync_";

// A missing answer becomes nil; any answer, even an empty string, becomes a string object.
objc::Id text(std::optional<std::string> answer) {
  if (!answer) return nullptr;
  return std::make_shared<objc::String>(std::move(*answer));
}

objc::Id yesNo(bool value) { return std::make_shared<objc::Number>(value); }

// The payload is [window id, operation arguments], so the id is read from payload[1][index]. For
// example, "NWindow" at position 2 reads payload[1][2]. It is empty when that element is missing
// or not text.
std::string callbackIn(const Json& payload, std::size_t index) {
  return omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), index)
      .value_or(std::string());
}

}  // namespace

// Untracks the animation delegate and removes every observer token, so no animation end or
// notification is delivered to a destroyed plug-in.
PGUI::~PGUI() {
  SLXCoreAnimation::Instance().unTrackDelegate(this);
  auto& center = ns::NotificationCenter::defaultCenter();
  for (const auto& token : observers_) center.removeObserver(token);
}

// The aliasing constructor shares ownership with the PGUI but points at its delegate base, so the
// weak pointer stays valid exactly as long as the plug-in lives. shared_from_this requires that a
// shared_ptr already owns this object.
std::weak_ptr<SLXCoreAnimationDelegate> PGUI::asDelegate() {
  auto self = std::static_pointer_cast<PGUI>(shared_from_this());
  return std::shared_ptr<SLXCoreAnimationDelegate>(
      self, static_cast<SLXCoreAnimationDelegate*>(self.get()));
}

// The keys are bare operation names, without kAsyncPrefix. The table is a function-local static,
// built on first use.
const std::map<std::string, PGUI::AsyncOperation>& PGUI::asyncOperations() {
  static const std::map<std::string, AsyncOperation> table = {
      {"NWindow", &PGUI::JSWindow_NWindow},
      {"createView", &PGUI::JSWindow_createView},
      {"show", &PGUI::JSWindow_show},
      {"showBehind", &PGUI::JSWindow_showBehind},
      {"hide", &PGUI::JSWindow_hide},
      {"close", &PGUI::JSWindow_close},
      {"setVisible", &PGUI::JSWindow_setVisible},
      {"setContentVisible", &PGUI::JSWindow_setContentVisible},
      {"clear", &PGUI::JSWindow_clear},
      {"startAnimation", &PGUI::JSWindow_startAnimation},
      {"drag", &PGUI::JSWindow_drag},
      {"load", &PGUI::JSWindow_load},
      {"loadData", &PGUI::JSWindow_loadData},
      {"reload", &PGUI::JSWindow_reload},
      {"stop", &PGUI::JSWindow_stop},
      {"back", &PGUI::JSWindow_back},
      {"forward", &PGUI::JSWindow_forward},
      {"canBack", &PGUI::JSWindow_canBack},
      {"canForward", &PGUI::JSWindow_canForward},
      {"evalJS", &PGUI::JSWindow_evalJS},
      {"setCssText", &PGUI::JSWindow_setCssText},
      {"setCssFile", &PGUI::JSWindow_setCssFile},
      {"appendPreloadJsFile", &PGUI::JSWindow_appendPreloadJsFile},
      {"setPreloadJsFile", &PGUI::JSWindow_setPreloadJsFile},
      {"overrideUrlLoading", &PGUI::JSWindow_overrideUrlLoading},
      {"overrideResourceRequest", &PGUI::JSWindow_overrideResourceRequest},
      {"setBounce", &PGUI::JSWindow_setBounce},
      {"resetBounce", &PGUI::JSWindow_resetBounce},
      {"beginPullToRefresh", &PGUI::JSWindow_beginPullToRefresh},
      {"endPullToRefresh", &PGUI::JSWindow_endPullToRefresh},
      {"setPullToRefresh", &PGUI::JSWindow_setPullToRefresh},
      {"postMessageToOmviNView", &PGUI::JSWindow_postMessageToOmviNView},
      {"checkRenderedContent", &PGUI::JSWindow_checkRenderedContent},
      {"test", &PGUI::JSWindow_test},
      {"setcallbackid", &PGUI::JSWindow_setcallbackid},
      {"getMetrics", &PGUI::JSWindow_getMetrics},
      {"setFavoriteOptions", &PGUI::JSWindow_setFavoriteOptions},
      {"setShareOptions", &PGUI::JSWindow_setShareOptions},
      {"setOption", &PGUI::JSWindow_setOption},
      {"setSoftinputTemporary", &PGUI::JSWindow_setSoftinputTemporary},
      {"updateSubNViews", &PGUI::JSWindow_updateSubNViews},
      {"append", &PGUI::JSWindow_append},
      {"remove", &PGUI::JSWindow_remove},
      {"appendNativeView", &PGUI::JSWindow_appendNativeView},
      {"removeNativeView", &PGUI::JSWindow_removeNativeView},
      {"removeFromParent", &PGUI::JSWindow_removeFromParent},
      {"createGroup", &PGUI::JSWindow_createGroup},
      {"setSelectIndex", &PGUI::JSWindow_setSelectIndex},
      {"setTitleNViewButtonStyle", &PGUI::JSWindow_setTitleNViewButtonStyle},
      {"setTitleNViewButtonBadge", &PGUI::JSWindow_setTitleNViewButtonBadge},
      {"removeTitleNViewButtonBadge", &PGUI::JSWindow_removeTitleNViewButtonBadge},
      {"showTitleNViewButtonRedDot", &PGUI::JSWindow_showTitleNViewButtonRedDot},
      {"hideTitleNViewButtonRedDot", &PGUI::JSWindow_hideTitleNViewButtonRedDot},
      {"setTitleNViewSearchInputFocus", &PGUI::JSWindow_setTitleNViewSearchInputFocus},
      {"setTitleNViewSearchInputText", &PGUI::JSWindow_setTitleNViewSearchInputText},
      {"addEventListener", &PGUI::JSWindow_addEventListener},
      {"removeEventLisenter", &PGUI::JSWindow_removeEventLisenter},
  };
  return table;
}

// These names are looked up bare by syncExecMethod; NViewsyncExecMethod looks them up after
// stripping kSyncPrefix.
const std::map<std::string, PGUI::SyncOperation>& PGUI::syncOperations() {
  static const std::map<std::string, SyncOperation> table = {
      {"isVisible", &PGUI::JSWindow_Sync_isVisible},
      {"evalJSSync", &PGUI::JSWindow_Sync_evalJSSync},
      {"__callNativeModuleSync", &PGUI::JSWindow_Sync___callNativeModuleSync},
      {"needTouchEvent", &PGUI::JSWindow_Sync_needTouchEvent},
      {"getTopWebview", &PGUI::JSWindow_Sync_getTopWebview},
      {"enumWindow", &PGUI::JSWindow_Sync_enumWindow},
      {"getLaunchWebview", &PGUI::JSWindow_Sync_getLaunchWebview},
      {"getSecondWebview", &PGUI::JSWindow_Sync_getSecondWebview},
      {"currentWebview", &PGUI::JSWindow_Sync_currentWebview},
      {"getSelfWindow", &PGUI::JSWindow_Sync_getSelfWindow},
      {"getOption", &PGUI::JSWindow_Sync_getOption},
      {"getUrl", &PGUI::JSWindow_Sync_getUrl},
      {"getTitle", &PGUI::JSWindow_Sync_getTitle},
      {"getDisplayWebview", &PGUI::JSWindow_Sync_getDisplayWebview},
      {"findWindowByName", &PGUI::JSWindow_Sync_findWindowByName},
      {"opener", &PGUI::JSWindow_Sync_opener},
      {"opened", &PGUI::JSWindow_Sync_opened},
      {"parent", &PGUI::JSWindow_Sync_parent},
      {"children", &PGUI::JSWindow_Sync_children},
      {"getSafeAreaInsets", &PGUI::JSWindow_Sync_getSafeAreaInsets},
      {"isFullScreen", &PGUI::JSWindow_Sync_isFullScreen},
      {"getSubNViews", &PGUI::JSWindow_Sync_getSubNViews},
      {"getTitleNViewSearchInputText", &PGUI::JSWindow_Sync_getTitleNViewSearchInputText},
  };
  return table;
}

// These run like asynchronous operations but return an answer. execMethod discards the answer,
// only NViewsyncExecMethod hands it back, and syncExecMethod refuses them.
const std::map<std::string, PGUI::SyncOperation>& PGUI::answeringAsyncOperations() {
  static const std::map<std::string, SyncOperation> table = {
      {"getFavoriteOptions", &PGUI::JSWindow_getFavoriteOptions},
      {"getShareOptions", &PGUI::JSWindow_getShareOptions},
      {"findViewById", &PGUI::JSWindow_findViewById},
  };
  return table;
}

namespace {

// A non-string type compares unequal to every literal, so it is never a window type.
bool isWindowType(const Json& type) {
  return type == "UI" || type == "NWindow" || type == "WebviewGroup";
}

template <class Table>
std::vector<std::string> namesOf(const Table& table) {
  std::vector<std::string> names;
  // std::map iterates in key order, so the names come out sorted.
  for (const auto& [name, operation] : table) names.push_back(name);
  return names;
}

// Tells the page that `operation` names no sub-operation of the entry point it called, and which
// it meant: the entry point that has it (`elsewhere`), else the nearest of `names`.
void warnSubOperation(const PGMethod& command, const std::string& operation,
                      const std::vector<std::string>& names, const std::string& elsewhere) {
  // When `elsewhere` is set, it replaces the nearest-name hint. For example, "isVisible" sent to
  // execMethod gets "; it is a sub-operation of syncExecMethod".
  command.warnArgument(
      1, "sub-operation",
      Json(operation).dump() + " names no sub-operation of " + command.functionName() +
          ": the call does nothing" +
          (elsewhere.empty() ? omvi::core::nearestHint(operation, names) : "; " + elsewhere));
}

// `type`, which is no window type, and the window type it may misspell.
std::string notAWindowType(const Json& type) {
  std::string text = type.dump() + " is not \"UI\", \"NWindow\" or \"WebviewGroup\"";
  // Only a string type can earn a misspelling hint, and only when misspeltWord finds one.
  if (type.is_string()) {
    if (auto meant =
            omvi::core::misspeltWord(type.get<std::string>(), {"UI", "NWindow", "WebviewGroup"})) {
      text += " (the nearest is " + Json(*meant).dump() + ")";
    }
  }
  return text;
}

// Where each operation that answers a callback finds its id in the operation arguments.
std::optional<std::size_t> callbackPosition(const std::string& operation) {
  // Each position indexes the operation arguments, payload[1]. For example, "show" finds its
  // callback id at payload[1][3]. An operation missing from this map opens no callback.
  static const std::map<std::string, std::size_t> positions = {
      {"NWindow", 2},
      {"show", 3},
      {"startAnimation", 3},
      {"drag", 3},
      {"canBack", 0},
      {"canForward", 0},
      {"overrideUrlLoading", 1},
      {"setPullToRefresh", 1},
      {"checkRenderedContent", 1},
      {"setcallbackid", 0},
      {"getMetrics", 0},
      {"createGroup", 2},
  };
  auto it = positions.find(operation);
  return it == positions.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

}  // namespace

// The runtime never takes a callback from the top-level arguments of this plug-in. execMethod
// finds it inside the payload through callbackPosition.
std::optional<std::size_t> PGUI::callbackArgumentIndex(const std::string&) const {
  // The callback sits inside the payload; execMethod opens it.
  return std::nullopt;
}

objc::Id PGUI::execMethod(const std::shared_ptr<PGMethod>& command) {
  const Json type = command->getArgumentAtIndex(0);
  const Json name = command->getArgumentAtIndex(1);
  const Json payload = command->getArgumentAtIndex(2);
  // A non-string name answers NO without any warning.
  if (!name.is_string()) return yesNo(false);
  const std::string operation = name.get<std::string>();
  if (!isWindowType(type)) {
    // A native view of the page, by its uuid: only its own page operations.
    auto view =
        m_pWindowAppendView.find(omvi::core::Argument::textAt(payload, 0).value_or(std::string()));
    if (view == m_pWindowAppendView.end()) {
      command->warnArgument(0, "type",
                            notAWindowType(type) + ", and " +
                                omvi::core::Argument::element(payload, 0).dump() +
                                " names no view made by createView: the call does nothing");
      return yesNo(false);
    }
    // The view's own operation receives payload[1], and its boolean result becomes the YES/NO
    // answer.
    return yesNo(view->second->perform(operation, omvi::core::Argument::element(payload, 1)));
  }
  // Answering operations are checked before the asynchronous table. Their answer is discarded
  // here, since execMethod only reports dispatch.
  if (auto answering = answeringAsyncOperations().find(operation);
      answering != answeringAsyncOperations().end()) {
    (void)(this->*(answering->second))(payload);
    return yesNo(true);
  }
  const auto& table = asyncOperations();
  auto it = table.find(operation);
  if (it == table.end()) {
    std::vector<std::string> names = namesOf(table);
    // The hint list includes the answering operations because execMethod accepts them too.
    for (const auto& name : namesOf(answeringAsyncOperations())) names.push_back(name);
    warnSubOperation(
        *command, operation, names,
        syncOperations().count(operation) ? "it is a sub-operation of syncExecMethod" : "");
    return yesNo(false);
  }
  // The callback is opened before the operation runs, so the operation can answer it. It is
  // skipped when there is no frame context or the id is empty.
  if (auto position = callbackPosition(operation)) {
    const std::string callbackId = callbackIn(payload, *position);
    if (auto frame = JSFrameContext(); frame && !callbackId.empty()) {
      frame->openCallback(callbackId);
    }
  }
  (this->*(it->second))(payload);
  // YES means the operation was dispatched, not that it succeeded.
  return yesNo(true);
}

// Returns nothing both for an unknown name and for an operation that answers nothing; callers turn
// either into nil.
std::optional<std::string> PGUI::runSyncOperation(const std::string& name, const Json& payload) {
  auto it = syncOperations().find(name);
  if (it == syncOperations().end()) return std::nullopt;
  // These two wait for the main thread themselves, from the script thread; every other one reads
  // windows and views, which live on the main thread.
  if (name == "evalJSSync" || name == "__callNativeModuleSync" || dispatch::isMainThread()) {
    return (this->*(it->second))(payload);
  }
  std::optional<std::string> answer;
  // The lambda captures locals by reference, which relies on syncRunInMainThread returning only
  // after the lambda has run.
  SLXCore::syncRunInMainThread([&] { answer = (this->*(it->second))(payload); });
  return answer;
}

// Only execMethod is moved to the main thread by the runtime. syncExecMethod and
// NViewsyncExecMethod run on the caller's thread and hop per sub-operation.
bool PGUI::runsOnMainThread(const std::string& operation) const {
  // Asynchronous window operations change views; the synchronous ones choose per sub-operation.
  return operation == "execMethod";
}

objc::Id PGUI::syncExecMethod(const std::shared_ptr<PGMethod>& command) {
  const Json type = command->getArgumentAtIndex(0);
  const Json name = command->getArgumentAtIndex(1);
  // A non-string name answers nil silently, before the type is checked.
  if (!name.is_string()) return nullptr;
  if (!isWindowType(type)) {
    command->warnArgument(0, "type", notAWindowType(type) + ": the call answers null");
    return nullptr;
  }
  const std::string operation = name.get<std::string>();
  if (!syncOperations().count(operation)) {
    std::string elsewhere;
    // Answering operations are tested before asynchronous ones, so the page is pointed to the one
    // entry point that returns their answer.
    if (answeringAsyncOperations().count(operation)) {
      elsewhere = "it answers only through NViewsyncExecMethod, as \"" + std::string(kAsyncPrefix) +
                  operation + ":\"";
    } else if (asyncOperations().count(operation)) {
      elsewhere = "it is a sub-operation of execMethod";
    }
    warnSubOperation(*command, operation, namesOf(syncOperations()), elsewhere);
    return nullptr;
  }
  // The whole of argument 2 is the payload, passed unchanged to the sub-operation.
  return text(runSyncOperation(name.get<std::string>(), command->getArgumentAtIndex(2)));
}

// Takes a full selector such as "JSWindow_Sync_getUrl:", which becomes the bare name
// "JSWindow_Sync_getUrl" and then the operation "getUrl", with arguments[3] as the payload.
objc::Id PGUI::NViewsyncExecMethod(const std::shared_ptr<PGMethod>& command) {
  const Json selector = command->getArgumentAtIndex(2);
  if (!selector.is_string()) return nullptr;
  const std::string name = selector.get<std::string>();
  const std::string syncPrefix = kSyncPrefix;
  const std::string asyncPrefix = kAsyncPrefix;
  // A selector that names no operation: told with the nearest one that does, if any is near.
  auto unknown = [&]() -> objc::Id {
    // The hint candidates are full selectors, with prefix and colon, to match the form the page
    // sent.
    std::vector<std::string> selectors;
    for (const auto& operation : namesOf(syncOperations())) {
      selectors.push_back(syncPrefix + operation + ":");
    }
    for (const auto& operation : namesOf(asyncOperations())) {
      selectors.push_back(asyncPrefix + operation + ":");
    }
    for (const auto& operation : namesOf(answeringAsyncOperations())) {
      selectors.push_back(asyncPrefix + operation + ":");
    }
    command->warnArgument(2, "selector",
                          selector.dump() + " names no operation: the call answers null" +
                              omvi::core::nearestHint(name, selectors));
    return nullptr;
  };
  // The trailing colon is required, and a lone ":" is rejected because it leaves no name.
  if (name.size() < 2 || name.back() != ':') return unknown();
  const std::string bare = name.substr(0, name.size() - 1);
  const Json argument = command->getArgumentAtIndex(3);
  // The sync prefix is tested first: "JSWindow_Sync_isVisible" would otherwise match kAsyncPrefix
  // and look up "Sync_isVisible".
  if (bare.rfind(syncPrefix, 0) == 0) {
    const std::string operation = bare.substr(syncPrefix.size());
    if (!syncOperations().count(operation)) return unknown();
    // Synchronous operations are resolved before the main-thread hop below, so runSyncOperation
    // alone decides their thread.
    return text(runSyncOperation(operation, argument));
  }
  // The asynchronous ones change views: on the main thread, whichever thread the page calls from.
  if (!dispatch::isMainThread()) {
    objc::Id answer;
    SLXCore::syncRunInMainThread([&] { answer = NViewsyncExecMethod(command); });
    return answer;
  }
  // For example, "JSWindow_show:" yields "show".
  if (bare.rfind(asyncPrefix, 0) != 0) return unknown();
  const std::string operation = bare.substr(asyncPrefix.size());
  if (auto answering = answeringAsyncOperations().find(operation);
      answering != answeringAsyncOperations().end()) {
    // Only here does an answering operation's result reach the page.
    return text((this->*(answering->second))(argument));
  }
  auto it = asyncOperations().find(operation);
  if (it == asyncOperations().end()) return unknown();
  (this->*(it->second))(argument);
  // Asynchronous operations return nothing.
  return nullptr;
}

// A missing name becomes JSON null, and extras that are not an object become {}. For example,
// warp("u1", nullopt, 5) gives uuid "u1", a null id and empty extras.
Json PGUI::warp(const std::string& uuid, const std::optional<std::string>& name,
                const Json& extras) {
  return Json{{"uuid", uuid},
              {g_slx_string_id, name ? Json(*name) : Json()},
              {g_slx_string_extras, extras.is_object() ? extras : Json::object()}};
}

// No frame answers the null result text; otherwise the frame's descriptor is answered as JSON.
std::optional<std::string> PGUI::descriptorOf(const std::shared_ptr<SLXCoreAppFrame>& frame) const {
  if (!frame) return resultWithNull();
  return resultWithJSON(frame->descriptor());
}

std::shared_ptr<SLXCoreAppFrame> PGUI::window(const Json& id) const {
  auto app = appContext();
  // A missing app context or a non-string id gives nullptr, not a lookup.
  if (!app || !id.is_string()) return nullptr;
  return app->appWindow()->getFrameByIDWithOutClosing(id.get<std::string>());
}

std::shared_ptr<SLXCoreAppFrame> PGUI::windowNamed(const Json& name) const {
  auto app = appContext();
  // The lookup goes through the app window by name; a non-string name or no app context gives
  // nullptr.
  if (!app || !name.is_string()) return nullptr;
  return app->appWindow()->getFrameByName(name.get<std::string>());
}

namespace {

// A notification as an object, for the event handlers' selectors.
class WindowEventNote : public objc::Object {
 public:
  // Wraps the notification so that it can travel to a selector as an object id.
  explicit WindowEventNote(ns::Notification note) : notification(std::move(note)) {}
  ns::Notification notification;
};

}  // namespace

void PGUI::registerClass() {
  objc::ClassBuilder<PGUI> builder("PGUI");
  // The dispatchers are bound under the selectors pages call, each with a trailing colon.
  builder.superclass("PGPlugin")
      .method("execMethod:", &PGUI::execMethod)
      .method("syncExecMethod:", &PGUI::syncExecMethod)
      .method("NViewsyncExecMethod:", &PGUI::NViewsyncExecMethod)
      .method("drag_view:doAction:", [](PGUI& self, const objc::Id& view, int action) {
        // Window frames get the plug-in's own drag handling.
        if (auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(view)) {
          self.drag_view_doAction(frame, action);
        } else {
          // Any other view that takes drag actions gets them itself.
          (void)objc::send(view, objc::Selector("drag_view:doAction:"), view, action);
        }
      });
  for (const auto& event : eventTable()) {
    // The lambda refers to the entry inside eventTable's table, which is built once, instead of
    // copying it. Arguments that are not a WindowEventNote are ignored.
    builder.method(handlerSelector(event.name), [&event](PGUI& self, const objc::Id& note) {
      if (auto box = std::dynamic_pointer_cast<WindowEventNote>(note)) {
        self.handleWebviewEvent(event, box->notification);
      }
    });
  }
  // Registration happens after every method is added, so the class is registered complete.
  builder.registerClass();
}
