#include "plugins/window/PGUI.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/dispatch/MainThread.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/objc/Class.h"
#include "platform/objc/ClassBuilder.h"
#include "platform/objc/Number.h"
#include "platform/objc/Registry.h"
#include "platform/objc/Send.h"
#include "platform/objc/String.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/H5CoreWebviewCreateOptins.h"
#include "runtime/core/H5CoreWebviewGroup.h"
#include "runtime/core/H5MultiDelegate.h"
#include "runtime/core/H5WebviewStyleDiff.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/PGMethod.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/ResourceRuleManager.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXNView.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/Strings.h"
#include "runtime/core/UIImageSLX.h"

namespace {

constexpr const char* kAsyncPrefix = "JSWindow_";
constexpr const char* kSyncPrefix = "JSWindow_Sync_";
// How long evalJSSync waits for the page.
constexpr auto kEvalTimeout = std::chrono::seconds(20);
constexpr double kDefaultShowDuration = 0.3;

objc::Id text(std::optional<std::string> answer) {
  if (!answer) return nullptr;
  return std::make_shared<objc::String>(std::move(*answer));
}

objc::Id yesNo(bool value) { return std::make_shared<objc::Number>(value); }

// Milliseconds from the page, as a number or numeric text, as the seconds an animation lasts:
// NaN is refused, the rest kept between none and the longest wait a clock holds.
std::optional<double> seconds(const Json& value, bool textAllowed) {
  std::optional<double> ms;
  if (value.is_number()) ms = value.get<double>();
  if (textAllowed && value.is_string()) {
    const std::string text = value.get<std::string>();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (!text.empty() && end && *end == '\0') ms = parsed;
  }
  if (!ms || std::isnan(*ms)) return std::nullopt;
  return std::clamp(*ms / 1000, 0.0, omvi::core::Argument::kLongestSeconds);
}

std::string callbackIn(const Json& payload, std::size_t index) {
  return omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), index)
      .value_or(std::string());
}

}  // namespace

PGUI::~PGUI() {
  SLXCoreAnimation::Instance().unTrackDelegate(this);
  auto& center = ns::NotificationCenter::defaultCenter();
  for (const auto& token : observers_) center.removeObserver(token);
}

std::weak_ptr<SLXCoreAnimationDelegate> PGUI::asDelegate() {
  auto self = std::static_pointer_cast<PGUI>(shared_from_this());
  return std::shared_ptr<SLXCoreAnimationDelegate>(
      self, static_cast<SLXCoreAnimationDelegate*>(self.get()));
}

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

const std::map<std::string, PGUI::SyncOperation>& PGUI::answeringAsyncOperations() {
  static const std::map<std::string, SyncOperation> table = {
      {"getFavoriteOptions", &PGUI::JSWindow_getFavoriteOptions},
      {"getShareOptions", &PGUI::JSWindow_getShareOptions},
      {"findViewById", &PGUI::JSWindow_findViewById},
  };
  return table;
}

namespace {

bool isWindowType(const Json& type) {
  return type == "UI" || type == "NWindow" || type == "WebviewGroup";
}

// Where each operation that answers a callback finds its id in the operation arguments.
std::optional<std::size_t> callbackPosition(const std::string& operation) {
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

std::optional<std::size_t> PGUI::callbackArgumentIndex(const std::string&) const {
  // The callback sits inside the payload; execMethod opens it.
  return std::nullopt;
}

objc::Id PGUI::execMethod(const std::shared_ptr<PGMethod>& command) {
  const Json type = command->getArgumentAtIndex(0);
  const Json name = command->getArgumentAtIndex(1);
  const Json payload = command->getArgumentAtIndex(2);
  if (!name.is_string()) return yesNo(false);
  const std::string operation = name.get<std::string>();
  if (!isWindowType(type)) {
    // A native view of the page, by its uuid: only its own page operations.
    auto view =
        m_pWindowAppendView.find(omvi::core::Argument::textAt(payload, 0).value_or(std::string()));
    if (view == m_pWindowAppendView.end()) return yesNo(false);
    return yesNo(view->second->perform(operation, omvi::core::Argument::element(payload, 1)));
  }
  if (auto answering = answeringAsyncOperations().find(operation);
      answering != answeringAsyncOperations().end()) {
    (void)(this->*(answering->second))(payload);
    return yesNo(true);
  }
  const auto& table = asyncOperations();
  auto it = table.find(operation);
  if (it == table.end()) return yesNo(false);
  if (auto position = callbackPosition(operation)) {
    const std::string callbackId = callbackIn(payload, *position);
    if (auto frame = JSFrameContext(); frame && !callbackId.empty()) {
      frame->openCallback(callbackId);
    }
  }
  (this->*(it->second))(payload);
  return yesNo(true);
}

std::optional<std::string> PGUI::runSyncOperation(const std::string& name, const Json& payload) {
  auto it = syncOperations().find(name);
  if (it == syncOperations().end()) return std::nullopt;
  // These two wait for the main thread themselves, from the script thread; every other one reads
  // windows and views, which live on the main thread.
  if (name == "evalJSSync" || name == "__callNativeModuleSync" || dispatch::isMainThread()) {
    return (this->*(it->second))(payload);
  }
  std::optional<std::string> answer;
  SLXCore::syncRunInMainThread([&] { answer = (this->*(it->second))(payload); });
  return answer;
}

bool PGUI::runsOnMainThread(const std::string& operation) const {
  // Asynchronous window operations change views; the synchronous ones choose per sub-operation.
  return operation == "execMethod";
}

objc::Id PGUI::syncExecMethod(const std::shared_ptr<PGMethod>& command) {
  const Json type = command->getArgumentAtIndex(0);
  const Json name = command->getArgumentAtIndex(1);
  if (!isWindowType(type) || !name.is_string()) return nullptr;
  if (!syncOperations().count(name.get<std::string>())) return nullptr;
  return text(runSyncOperation(name.get<std::string>(), command->getArgumentAtIndex(2)));
}

objc::Id PGUI::NViewsyncExecMethod(const std::shared_ptr<PGMethod>& command) {
  const Json selector = command->getArgumentAtIndex(2);
  if (!selector.is_string()) return nullptr;
  const std::string name = selector.get<std::string>();
  if (name.size() < 2 || name.back() != ':') return nullptr;
  const std::string bare = name.substr(0, name.size() - 1);
  const Json argument = command->getArgumentAtIndex(3);
  const std::string syncPrefix = kSyncPrefix;
  const std::string asyncPrefix = kAsyncPrefix;
  if (bare.rfind(syncPrefix, 0) == 0) {
    const std::string operation = bare.substr(syncPrefix.size());
    if (!syncOperations().count(operation)) return nullptr;
    return text(runSyncOperation(operation, argument));
  }
  // The asynchronous ones change views: on the main thread, whichever thread the page calls from.
  if (!dispatch::isMainThread()) {
    objc::Id answer;
    SLXCore::syncRunInMainThread([&] { answer = NViewsyncExecMethod(command); });
    return answer;
  }
  if (bare.rfind(asyncPrefix, 0) == 0) {
    const std::string operation = bare.substr(asyncPrefix.size());
    if (auto answering = answeringAsyncOperations().find(operation);
        answering != answeringAsyncOperations().end()) {
      return text((this->*(answering->second))(argument));
    }
    auto it = asyncOperations().find(operation);
    if (it == asyncOperations().end()) return nullptr;
    (this->*(it->second))(argument);
  }
  // Asynchronous operations return nothing.
  return nullptr;
}

Json PGUI::warp(const std::string& uuid, const std::optional<std::string>& name,
                const Json& extras) {
  return Json{{"uuid", uuid},
              {g_slx_string_id, name ? Json(*name) : Json()},
              {g_slx_string_extras, extras.is_object() ? extras : Json::object()}};
}

std::optional<std::string> PGUI::descriptorOf(const std::shared_ptr<SLXCoreAppFrame>& frame) const {
  if (!frame) return resultWithNull();
  return resultWithJSON(frame->descriptor());
}

std::shared_ptr<SLXCoreAppFrame> PGUI::window(const Json& id) const {
  auto app = appContext();
  if (!app || !id.is_string()) return nullptr;
  return app->appWindow()->getFrameByIDWithOutClosing(id.get<std::string>());
}

std::shared_ptr<SLXCoreAppFrame> PGUI::windowNamed(const Json& name) const {
  auto app = appContext();
  if (!app || !name.is_string()) return nullptr;
  return app->appWindow()->getFrameByName(name.get<std::string>());
}

// ---- creation

void PGUI::JSWindow_NWindow(const Json& payload) {
  if (auto core = SLXCore::Instance(); core && core->runMode() == 1) return;
  createWindow(payload, true);
}

std::shared_ptr<SLXCoreAppFrame> PGUI::createWindow(const Json& payload, bool immediatelyLoad) {
  if (!payload.is_array() || payload.size() < 2) return nullptr;
  auto app = appContext();
  auto caller = JSFrameContext();
  if (!app) return nullptr;
  const Json& spec = payload[1];
  const auto url = omvi::core::Argument::textAt(spec, 0);
  const Json& styles = omvi::core::Argument::element(spec, 1);
  const auto callbackId = omvi::core::Argument::textAt(spec, 2);
  std::optional<std::string> baseURL;
  if (auto base = omvi::core::Argument::textAt(spec, 3))
    baseURL = PTPathUtil::getUpOneLevelUrl(*base);
  Json extras = Json::object();
  if (spec.is_array() && spec.size() >= 5 && spec[4].is_object()) {
    extras = spec[4];
    extras.erase(g_slx_string_id);
  }
  auto options = H5CoreWebviewCreateOptins::createOptions();
  options.baseURL = baseURL;
  options.UUID = omvi::core::Argument::text(payload[0]);
  options.setStyels(styles.is_object() ? styles : Json::object());
  if (caller) options.setOpenedWebviewId(caller->frameID());
  options.immediatelyLoad = immediatelyLoad;
  auto frame = app->createWebview(url.value_or(std::string()), options);
  if (!frame) return nullptr;
  frame->setUserData(extras);
  if (caller && callbackId) frame->callBackHash()[caller->frameID()] = *callbackId;
  return frame;
}

std::optional<std::string> PGUI::getViewInstance(const std::string& type) const {
  auto app = appContext();
  if (type.empty() || !app) return std::nullopt;
  const Json info = app->featureList()->getPuginInfo("UI");
  const Json extends = info.is_object() ? info.value("extends", Json()) : Json();
  if (!extends.is_object()) return std::nullopt;
  return omvi::core::Argument::text(extends.value(type, Json()));
}

void PGUI::JSWindow_createView(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& args = payload[1];
  const auto type = omvi::core::Argument::textAt(args, 0);
  const auto uuid = omvi::core::Argument::textAt(args, 1);
  const Json& options = omvi::core::Argument::element(args, 2);
  const auto callbackId = omvi::core::Argument::textAt(args, 3);
  auto className = getViewInstance(type.value_or(std::string()));
  if (!className || !uuid) return;
  objc::Class* cls = objc::getClass(*className);
  auto view = cls ? std::dynamic_pointer_cast<SLXNView>(cls->alloc()) : nullptr;
  // Anything that is not a native view is dropped.
  if (!view || !view->initWithOptions(options.is_object() ? options : Json())) return;
  view->setJSContext(std::static_pointer_cast<PGPlugin>(shared_from_this()));
  if (options.is_object())
    view->setViewName(omvi::core::Argument::text(options.value("id", Json())));
  view->setViewUUID(*uuid);
  view->setJsCallbackId(callbackId);
  view->setIdentity(*type);
  m_pWindowAppendView[*uuid] = view;
}

std::shared_ptr<PGNativeView> PGUI::captureView(const Json& extras) const {
  auto app = appContext();
  if (!app || !extras.is_object()) return nullptr;
  const auto id =
      PGPluginParamHelper::getStringValueInDict(extras.value("capture", Json()), "__uuid__");
  if (!id) return nullptr;
  if (auto view = app->appWindow()->getNativeViewById(*id)) return view;
  return app->appWindow()->getNativeViewByJSId(*id);
}

// ---- display

void PGUI::animatedShow(const std::shared_ptr<SLXCoreAppFrame>& frame, const std::string& anitype,
                        double duration, const std::shared_ptr<SLXCoreAppFrame>& assign,
                        const std::string& callbackId) {
  auto app = appContext();
  if (!app) return;
  app->appWindow()->showFrame(frame, anitype, duration, assign, nullptr, asDelegate(), callbackId);
}

void PGUI::JSWindow_show(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  if (!frame || !app || frame->belongTo() == 4) return;
  const auto& view = frame->view();
  if (view->rawSuperview() && frame->belongTo() == 0) view->removeFromSuperview();
  const Json& options = omvi::core::Argument::element(payload, 1);
  std::string anitype;
  double duration = kDefaultShowDuration;
  std::string callbackId;
  std::shared_ptr<SLXCoreAppFrame> assign;
  if (options.is_array()) {
    anitype = omvi::core::Argument::textAt(options, 0).value_or(std::string());
    duration = seconds(omvi::core::Argument::element(options, 1), true).value_or(frame->duration());
    assign = windowNamed(omvi::core::Argument::element(options, 2));
    if (options.size() >= 4)
      callbackId = omvi::core::Argument::text(options[3]).value_or(std::string());
    if (auto capture = captureView(omvi::core::Argument::element(options, 4))) {
      capture->removeFormUIStrack();
      if (!capture->view()->rawSuperview()) view->addSubview(capture->view());
      if (capture->view()->isHidden()) capture->view()->setHidden(false);
    }
  }
  if (view->rawSuperview() && view->isHidden()) {
    view->removeFromSuperview();
    view->setHidden(false);
    animatedShow(frame, anitype, duration, assign, callbackId);
  } else if (view->rawSuperview()) {
    view->removeFromSuperview();
    app->appWindow()->showFrame(frame);
    if (!app->appWindow()->delayShowFrame(frame, asDelegate(), callbackId)) {
      animationDidEnd(true, callbackId);
    }
  } else {
    view->setHidden(false);
    animatedShow(frame, anitype, duration, assign, callbackId);
  }
  frame->setNeedsDisplay();
}

void PGUI::JSWindow_showBehind(const Json& payload) {
  const Json other = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 1);
  if (!other.is_string()) return;
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  if (!frame || !app) return;
  if (frame->view()->rawSuperview()) app->appWindow()->removeFrameFromParent(frame);
  app->appWindow()->showFrame(frame, g_slx_string_none, 0, nullptr, window(other), {},
                              std::string());
}

void PGUI::hideOrClose(const Json& payload, bool close) {
  if (!payload.is_array() || payload.size() != 2) return;
  auto frame = window(payload[0]);
  auto app = appContext();
  if (!frame || !app || frame->belongTo() == 4) return;
  std::string anitype;
  double duration = frame->duration();
  if (const Json& options = payload[1]; options.is_array()) {
    anitype = omvi::core::Argument::textAt(options, 0).value_or(std::string());
    duration =
        seconds(omvi::core::Argument::element(options, 1), false).value_or(frame->duration());
    if (auto capture = captureView(omvi::core::Argument::element(options, 2))) {
      capture->removeFormUIStrack();
      if (!capture->view()->rawSuperview()) frame->view()->addSubview(capture->view());
    }
  }
  if (close) {
    frame->setPreventLayout(true);
    app->appWindow()->closeFrame(frame, anitype, duration);
  } else {
    app->appWindow()->hideFrame(frame, anitype, duration);
  }
}

void PGUI::JSWindow_hide(const Json& payload) { hideOrClose(payload, false); }

void PGUI::JSWindow_close(const Json& payload) { hideOrClose(payload, true); }

void PGUI::JSWindow_setVisible(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  const Json& visible = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  if (!frame || !app || !visible.is_boolean()) return;
  app->appWindow()->setFrameVisiable(frame, visible.get<bool>());
}

void PGUI::JSWindow_setContentVisible(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const Json& visible = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  if (!frame || !visible.is_boolean()) return;
  frame->webEngine()->webview()->setHidden(!visible.get<bool>());
}

void PGUI::JSWindow_clear(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  if (auto frame = window(payload[0])) frame->rebulidWebViewWithOptions(Json());
}

void PGUI::JSWindow_startAnimation(const Json& payload) {
  auto app = appContext();
  const Json& args = omvi::core::Argument::element(payload, 1);
  if (!app || !args.is_array()) return;
  app->appWindow()->animationWithWebview(
      omvi::core::Argument::element(args, 0), omvi::core::Argument::element(args, 1), asDelegate(),
      PGPluginParamHelper::getStringValue(omvi::core::Argument::element(args, 3), std::string()));
}

void PGUI::JSWindow_drag(const Json& payload) {
  auto app = appContext();
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!app || !frame) return;
  const Json& args = omvi::core::Argument::element(payload, 1);
  app->appWindow()->dragWebview(frame, omvi::core::Argument::element(args, 0),
                                omvi::core::Argument::element(args, 1),
                                omvi::core::Argument::textAt(args, 2).value_or(std::string()),
                                omvi::core::Argument::textAt(args, 3),
                                std::static_pointer_cast<PGPlugin>(shared_from_this()));
}

std::optional<std::string> PGUI::JSWindow_Sync_isVisible(const Json& payload) {
  const Json& id = omvi::core::Argument::element(payload, 0);
  if (!id.is_string()) return resultWithNull();
  auto frame = window(id);
  if (!frame || !frame->view()->rawSuperview() || frame->belongTo() == 0) {
    return resultWithBool(false);
  }
  return resultWithBool(!frame->view()->isHidden());
}

void PGUI::animationDidEnd(bool, const std::string& context) {
  if (context.empty()) return;
  toCallback(context,
             SLXPluginResult::resultWithStatus(omvi::core::CommandStatus::OK)->toJSONString());
}

void PGUI::webViewAnimationDidEnd(const std::string& webviewId, const std::string& viewUUID, bool,
                                  const std::string& context) {
  if (context.empty()) return;
  toSucessCallback_withJSON_keepCallback(
      context,
      Json{{g_slx_string_id, webviewId}, {g_slx_string_target, {{g_slx_string_uuid, viewUUID}}}},
      true);
}

void PGUI::drag_view_doAction(const std::shared_ptr<SLXCoreAppFrame>& view, int action) {
  auto app = appContext();
  if (!view || !app) return;
  switch (action) {
    case 2:
      view->view()->setHidden(false);
      view->view()->removeFromSuperview();
      app->appWindow()->showFrame(view);
      break;
    case 3:
      app->appWindow()->hideFrame(view, std::string(), 0);
      break;
    case 4:
      app->appWindow()->closeFrame(view, std::string(), 0);
      break;
    default:
      break;
  }
}

// ---- content

void PGUI::JSWindow_load(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& args = payload[1];
  const auto url = omvi::core::Argument::textAt(args, 0);
  auto frame = window(payload[0]);
  if (!url || !frame) return;
  std::optional<std::string> base;
  if (auto page = omvi::core::Argument::textAt(args, 1)) base = PTPathUtil::getUpOneLevelUrl(*page);
  const Json& headers = omvi::core::Argument::element(args, 2);
  frame->webEngine()->stopLoading();
  frame->loadPage(*url, base, headers.is_object() ? headers : Json());
}

void PGUI::JSWindow_loadData(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& args = payload[1];
  const Json& options = omvi::core::Argument::element(args, 1);
  std::optional<std::string> baseURL;
  std::string mimeType = "text/html";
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

void PGUI::JSWindow_evalJS(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  const Json& script = omvi::core::Argument::element(payload[1], 0);
  if (!frame || script.is_null()) return;
  frame->evaluateJavaScript(script.is_string() ? script.get<std::string>() : script.dump());
}

std::optional<std::string> PGUI::JSWindow_Sync_evalJSSync(const Json& payload) {
  const Json& id = omvi::core::Argument::element(payload, 0);
  const Json& script = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  // The wait could never end on the main thread.
  if (!id.is_string() || script.is_null() || dispatch::isMainThread()) return resultWithNull();
  const std::string source = script.is_string() ? script.get<std::string>() : script.dump();
  auto app = appContext();
  bool found = false;
  SLXCore::syncRunInMainThread([&] {
    auto frame = app ? app->appWindow()->getFrameByID(id.get<std::string>()) : nullptr;
    found = frame && frame->kind() != SLXCoreAppFrame::kKindNativeRendered;
  });
  if (!found) return resultWithNull();
  // Shared with the completion, which may come after the wait has given up.
  struct Slot {
    std::mutex mutex;
    Json value;
  };
  auto slot = std::make_shared<Slot>();
  auto done = std::make_shared<dispatch::Semaphore>(0);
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
          if (!error) {
            std::lock_guard lock(slot->mutex);
            slot->value = result;
          }
          done->signal();
        });
  });
  (void)done->wait(kEvalTimeout);
  std::lock_guard lock(slot->mutex);
  const Json& value = slot->value;
  if (value.is_string()) return resultWithString(value.get<std::string>());
  if (value.is_number() || value.is_boolean()) return resultWithNubmer(value);
  if (value.is_array()) return resultWithArray(value);
  if (value.is_object()) return resultWithJSON(value);
  return resultWithUndefined();
}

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

void PGUI::JSWindow_overrideUrlLoading(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  if (!frame) return;
  frame->overrideUrlLoading(omvi::core::Argument::element(payload[1], 0));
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
  if (auto callbackId = omvi::core::Argument::textAt(payload[1], 1)) {
    overrideUrlListeners_[frame->frameID()] = *callbackId;
  }
}

void PGUI::JSWindow_overrideResourceRequest(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  auto app = appContext();
  if (!frame || !app) return;
  app->overrideResourceRuleManager()->addRule(omvi::core::Argument::element(payload[1], 0),
                                              frame->frameID());
}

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
  frame->setBounce(style.is_object() ? style : Json());
}

void PGUI::JSWindow_resetBounce(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0))) frame->resetBounce();
}

void PGUI::JSWindow_beginPullToRefresh(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0)))
    frame->beginPullToRefresh(Json());
}

void PGUI::JSWindow_endPullToRefresh(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0)))
    frame->endPullToRefresh(Json());
}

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
      auto& list = m_pRefeshCBTrack[frame->frameID()];
      list.clear();
      list.push_back(*callbackId);
    }
    frame->setPullToRefresh(options);
  }
}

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

std::shared_ptr<SLXCoreAppFrame> PGUI::targetPage(const Json& name) const {
  if (name.is_string() && !name.get<std::string>().empty()) {
    if (auto named = windowNamed(name)) return named;
    auto app = appContext();
    return app ? app->mainFrame() : nullptr;
  }
  return JSFrameContext();
}

void PGUI::JSWindow_postMessageToOmviNView(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto target = targetPage(omvi::core::Argument::element(payload[1], 1));
  if (target)
    target->fireNViewMessage(omvi::core::Argument::element(payload[1], 0), JSFrameContext());
}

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
  if (answer.is_number_integer()) return resultWithInt(answer.get<long>());
  if (answer.is_number_float()) return resultWithDouble(answer.get<double>());
  if (answer.is_boolean()) return resultWithBool(answer.get<bool>());
  return resultWithNull();
}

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
  if (!frame) {
    toErrorCallback(*callbackId, -99);
    return;
  }
  const auto& webview = frame->webEngine()->webview();
  const cg::Rect bounds{{0, 0}, webview->frame().size};
  auto image = UIImageSLX::screenshot(*webview, bounds);
  const bool white = !image || UIImageSLX::checkImageIsPureWhite(
                                   *image, static_cast<UIImageSLX::PureWhiteMode>(mode));
  toSucessCallback_withJSON(*callbackId, Json{{"rendered", !white}});
}

void PGUI::JSWindow_test(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  if (auto frame = window(payload[0])) frame->test(omvi::core::Argument::element(payload[1], 0));
}

std::optional<std::string> PGUI::JSWindow_Sync_needTouchEvent(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0))) frame->needTouchEvent();
  return resultWithBool(false);
}

std::optional<std::string> PGUI::JSWindow_Sync_getTopWebview(const Json&) {
  auto app = appContext();
  return descriptorOf(app ? app->appWindow()->getTopWebview() : nullptr);
}

std::optional<std::string> PGUI::JSWindow_Sync_enumWindow(const Json&) {
  auto app = appContext();
  Json list = Json::array();
  if (app) {
    for (const auto& frame : app->appWindow()->allFrames()) {
      if (frame->frameID().rfind("HideControl", 0) == 0) continue;
      list.push_back(frame->descriptor());
    }
  }
  return resultWithArray(list);
}

std::optional<std::string> PGUI::JSWindow_Sync_getLaunchWebview(const Json&) {
  auto app = appContext();
  if (!app) return resultWithNull();
  for (const auto& frame : app->appWindow()->allFrames()) {
    if (frame->kind() == SLXCoreAppFrame::kKindLaunch) return descriptorOf(frame);
  }
  return resultWithNull();
}

std::optional<std::string> PGUI::JSWindow_Sync_getSecondWebview(const Json&) {
  auto app = appContext();
  return descriptorOf(app ? app->secondWebview() : nullptr);
}

std::optional<std::string> PGUI::JSWindow_Sync_currentWebview(const Json& payload) {
  return descriptorOf(window(omvi::core::Argument::element(payload, 0)));
}

std::optional<std::string> PGUI::JSWindow_Sync_getSelfWindow(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame) return std::nullopt;
  // Serialised, so a name with quotes or line breaks stays data in the page's script.
  return Json{{"uuid", frame->frameID()},
              {g_slx_string_id, frame->viewName() ? Json(*frame->viewName()) : Json()}}
      .dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> PGUI::JSWindow_Sync_getOption(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame) return std::nullopt;
  return "(function(){return " +
         frame->bulidJSOption().dump(-1, ' ', false, Json::error_handler_t::replace) + ";})();";
}

std::optional<std::string> PGUI::JSWindow_Sync_getUrl(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  return resultWithString(frame ? frame->currenLocationHref() : std::string());
}

std::optional<std::string> PGUI::JSWindow_Sync_getTitle(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  return resultWithString(frame ? frame->docTitle() : std::string());
}

std::optional<std::string> PGUI::JSWindow_Sync_getDisplayWebview(const Json&) {
  auto app = appContext();
  if (!app) return resultWithNull();
  Json list = Json::array();
  for (const auto& frame : app->appWindow()->getDisplayFrames()) {
    list.push_back(frame->descriptor());
  }
  return resultWithArray(list);
}

std::optional<std::string> PGUI::JSWindow_Sync_findWindowByName(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return resultWithNull();
  return descriptorOf(windowNamed(omvi::core::Argument::element(payload[1], 0)));
}

std::optional<std::string> PGUI::JSWindow_Sync_opener(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame || frame->belongTo() == 4 || !frame->opener()) return resultWithNull();
  return descriptorOf(window(Json(*frame->opener())));
}

std::optional<std::string> PGUI::JSWindow_Sync_opened(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  if (!frame || !app) return resultWithNull();
  return resultWithArray(app->appWindow()->getOpendFrameAllInfo(frame->frameID()));
}

std::optional<std::string> PGUI::JSWindow_Sync_parent(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame || !frame->parent()) return resultWithNull();
  return descriptorOf(window(Json(*frame->parent())));
}

std::optional<std::string> PGUI::JSWindow_Sync_children(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  Json list = Json::array();
  if (frame && app) {
    for (const auto& child : app->appWindow()->children(frame->frameID())) {
      list.push_back(Json{{g_slx_string_id, child->viewName() ? Json(*child->viewName()) : Json()},
                          {g_slx_string_uuid, child->frameID()},
                          {g_slx_string_extras,
                           child->userData().is_object() ? child->userData() : Json::object()}});
    }
  }
  return resultWithArray(list);
}

Json PGUI::safeAreaInsets(const SafeAreaState& state) {
  using ui::InterfaceOrientation;
  const ui::EdgeInsets& window = state.windowInsets;
  const bool notched = state.modernSystem && window.bottom > 0;
  const bool appendedBar = state.pad && state.appendsStatusbarHeight;
  ui::EdgeInsets device;
  bool known = true;
  switch (state.orientation) {
    case InterfaceOrientation::Portrait:
    case InterfaceOrientation::PortraitUpsideDown:
      device = notched ? window : ui::EdgeInsets{20, 0, 0, 0};
      break;
    case InterfaceOrientation::LandscapeLeft:
    case InterfaceOrientation::LandscapeRight:
      if (notched) {
        device = appendedBar ? window : ui::EdgeInsets{0, window.left, window.bottom, window.right};
      } else {
        device = ui::EdgeInsets{appendedBar ? 20.0 : 0.0, 0, 0, 0};
      }
      break;
    default:
      known = false;
      break;
  }
  ui::EdgeInsets web;
  if (known) {
    const cg::Rect safe = device.insetRect(state.screenBounds);
    const double x = state.webFrame.origin.x - safe.origin.x;
    const double y = state.webFrame.origin.y - safe.origin.y;
    const double w = state.webFrame.size.width;
    const double h = state.webFrame.size.height;
    web.top = y < 0 ? -y : 0;
    web.left = x < 0 ? -x : 0;
    web.bottom = std::max(0.0, y + h - safe.size.height);
    web.right = std::max(0.0, x + w - safe.size.width);
  }
  return Json{{"top", web.top},
              {"left", web.left},
              {"bottom", web.bottom},
              {"right", web.right},
              {"deviceTop", device.top},
              {"deviceLeft", device.left},
              {"deviceBottom", device.bottom},
              {"deviceRight", device.right}};
}

std::optional<std::string> PGUI::JSWindow_Sync_getSafeAreaInsets(const Json& payload) {
  auto app = appContext();
  const Json& id = omvi::core::Argument::element(payload, 0);
  auto frame =
      app && id.is_string() ? app->appWindow()->getFrameByID(id.get<std::string>()) : nullptr;
  SafeAreaState state;
  if (frame) {
    const auto& webview = frame->webEngine()->webview();
    state.webFrame = webview->convertRectToView(webview->bounds(), nullptr);
  }
  if (auto core = SLXCore::Instance()) {
    core->updateSafeArea();
    state.orientation = core->statusBarOrientation();
    state.windowInsets = core->windowSafeAreaInsets();
  }
  const auto device = ui::Device::currentDevice();
  state.modernSystem = std::atoi(device->systemVersion().c_str()) >= 11;
  state.pad = device->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
  auto caller = JSFrameContext();
  state.appendsStatusbarHeight = caller && caller->isTitleNViewAppendStatusbarHeight();
  state.screenBounds = ui::Screen::mainScreen()->bounds();
  return resultWithJSON(safeAreaInsets(state));
}

std::optional<std::string> PGUI::JSWindow_Sync_isFullScreen(const Json&) {
  auto application = ui::Application::sharedApplication();
  return resultWithBool(application && application->isStatusBarHidden());
}

void PGUI::JSWindow_getMetrics(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const auto callbackId =
      omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), 0);
  if (!frame || !callbackId) return;
  const cg::Rect rect = frame->view()->frame();
  toSucessCallback_withJSON(*callbackId, Json{{"left", rect.origin.x},
                                              {"top", rect.origin.y},
                                              {"width", rect.size.width},
                                              {"height", rect.size.height}});
}

std::shared_ptr<SLXCoreAppFrame> PGUI::streamWindow(const Json& id) const {
  auto app = appContext();
  if (!app || !app->isStreamApp() || !id.is_string()) return nullptr;
  return app->appWindow()->getFrameByID(id.get<std::string>());
}

void PGUI::JSWindow_setFavoriteOptions(const Json& payload) {
  auto frame = streamWindow(omvi::core::Argument::element(payload, 0));
  if (!frame) return;
  const Json& options = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  frame->setFavoriteOptions(options.is_null() ? Json() : options);
}

void PGUI::JSWindow_setShareOptions(const Json& payload) {
  auto frame = streamWindow(omvi::core::Argument::element(payload, 0));
  if (!frame) return;
  const Json& options = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  frame->setShareOptions(options.is_null() ? Json() : options);
}

std::optional<std::string> PGUI::JSWindow_getFavoriteOptions(const Json& payload) {
  auto app = appContext();
  if (!app || !app->isStreamApp()) return std::nullopt;
  auto frame = streamWindow(omvi::core::Argument::element(payload, 0));
  if (!frame || frame->mFavoriteOptions().is_null()) return resultWithNull();
  return resultWithJSON(frame->mFavoriteOptions());
}

std::optional<std::string> PGUI::JSWindow_getShareOptions(const Json& payload) {
  auto app = appContext();
  if (!app || !app->isStreamApp()) return std::nullopt;
  auto frame = streamWindow(omvi::core::Argument::element(payload, 0));
  if (!frame || frame->mShareOptions().is_null()) return resultWithNull();
  return resultWithJSON(frame->mShareOptions());
}

void PGUI::JSWindow_setcallbackid(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto caller = JSFrameContext();
  if (!frame || !caller) return;
  const Json& args = omvi::core::Argument::element(payload, 1);
  if (auto callbackId = omvi::core::Argument::textAt(args, 0); callbackId && args.is_array()) {
    frame->callBackHash()[caller->frameID()] = *callbackId;
  } else {
    frame->callBackHash().erase(caller->frameID());
  }
}

// ---- layout, child views and groups

void PGUI::JSWindow_setOption(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  if (!frame || !app) return;
  const Json& styles = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  bool layoutChange = false;
  if (styles.is_object()) {
    layoutChange = H5WebviewStyleDiff::diffWithOldSytles(styles, frame->options()).hasLayoutChange;
    frame->setOptions(styles);
  }
  if (auto parent = frame->parent() ? window(Json(*frame->parent())) : nullptr) {
    const bool docking =
        styles.is_object() && (!styles.value(g_slx_string_position, Json()).is_null() ||
                               !styles.value(g_slx_string_dock, Json()).is_null());
    parent->setNViewSuperView(frame, docking);
    if (layoutChange) parent->layoutChildren();
    return;
  }
  if (H5WebviewStyleDiff::hasLayoutKey(styles)) {
    frame->NWindowShowSetOptionAnimationDestLayoutRect(app->appWindow()->view()->bounds());
  }
}

void PGUI::JSWindow_setSoftinputTemporary(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const Json& options = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  if (frame && options.is_object()) frame->setSoftinputTemporary(options);
}

void PGUI::JSWindow_updateSubNViews(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const Json& list = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  if (frame && list.is_array()) frame->updateSubNViews(list);
}

void PGUI::JSWindow_append(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto parent = window(payload[0]);
  auto app = appContext();
  const Json& args = payload[1];
  const auto childId = omvi::core::Argument::textAt(args, 1);
  if (!parent || !app || !childId) return;
  if (omvi::core::Argument::element(args, 0) == "WebviewGroup") {
    app->appWindow()->appendWebviewGroup(*childId, parent->frameID());
    return;
  }
  objc::Id child;
  std::shared_ptr<SLXCoreAppFrame> childWindow;
  if (auto view = m_pWindowAppendView.find(*childId); view != m_pWindowAppendView.end()) {
    child = view->second;
  } else if ((childWindow = window(Json(*childId)))) {
    child = childWindow;
  }
  auto view = SLXCoreAppFrame::viewOfNView(child);
  if (!view || childWindow == parent || parent->view()->isDescendantOfView(view.get())) return;
  if (view->rawSuperview()) {
    if (!childWindow || childWindow->parent()) return;
    app->appWindow()->removeFrameFromParent(childWindow);
  }
  parent->appendNView(child, *childId);
  if (view->rawSuperview()) parent->setNeedsLayout();
}

void PGUI::removeChild(const Json& payload, std::size_t position) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const auto id = omvi::core::Argument::textAt(omvi::core::Argument::element(payload, 1), position);
  if (frame && id && frame->removedNViewById(*id)) frame->layoutApplyOptions();
}

void PGUI::JSWindow_remove(const Json& payload) { removeChild(payload, 0); }

void PGUI::JSWindow_removeNativeView(const Json& payload) { removeChild(payload, 1); }

void PGUI::JSWindow_appendNativeView(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  auto frame = window(payload[0]);
  auto app = appContext();
  const auto nativeId = omvi::core::Argument::textAt(payload[1], 1);
  if (!frame || !app || !nativeId) return;
  auto native = app->appWindow()->getNativeViewById(*nativeId);
  if (!native)
    native = nativeViewOfFeature(omvi::core::Argument::element(payload[1], 0), *nativeId);
  if (!native) return;
  native->view()->removeFromSuperview();
  frame->appendNView(native, *nativeId);
  if (native->view()->rawSuperview()) frame->setNeedsLayout();
}

std::shared_ptr<PGNativeView> PGUI::nativeViewOfFeature(const Json& feature,
                                                        const std::string& nativeId) const {
  auto app = appContext();
  auto caller = JSFrameContext();
  if (!app || !caller || !feature.is_string()) return nullptr;
  auto className = app->featureList()->classNameForFeature(feature.get<std::string>());
  auto plugin = className ? caller->getPluginInstance(*className) : nullptr;
  // Only a plug-in that answers the question is asked.
  auto found = objc::send<objc::Id>(plugin, objc::Selector("__getNativeViewById:"), nativeId);
  return found ? std::dynamic_pointer_cast<PGNativeView>(*found) : nullptr;
}

void PGUI::JSWindow_removeFromParent(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame || !frame->parent()) return;
  if (auto parent = window(Json(*frame->parent()))) parent->removedNView(frame);
}

std::optional<std::string> PGUI::JSWindow_findViewById(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return std::nullopt;
  const auto id = omvi::core::Argument::textAt(payload[1], 0);
  if (!id) return std::nullopt;
  Json description = Json::object();
  if (auto view = m_pWindowAppendView.find(*id); view != m_pWindowAppendView.end()) {
    const auto& found = view->second;
    if (!found->identity().empty()) description["identity"] = found->identity();
    if (!found->viewUUID().empty()) description["uuid"] = found->viewUUID();
    description["option"] = found->options();
  } else if (auto frame = window(Json(*id))) {
    description["uuid"] = frame->frameID();
    description["option"] = frame->options();
  } else {
    return std::nullopt;
  }
  return resultWithJSON(description);
}

void PGUI::JSWindow_createGroup(const Json& payload) {
  auto app = appContext();
  const auto groupId = omvi::core::Argument::textAt(payload, 0);
  const Json& args = omvi::core::Argument::element(payload, 1);
  if (!app || !groupId || !args.is_array()) return;
  std::vector<std::shared_ptr<SLXCoreAppFrame>> members;
  if (const Json& specs = omvi::core::Argument::element(args, 0); specs.is_array()) {
    for (const Json& spec : specs) {
      if (auto member = createWindow(spec, false)) members.push_back(member);
    }
  }
  if (auto caller = JSFrameContext()) {
    if (auto callbackId = omvi::core::Argument::textAt(args, 2))
      caller->callBackHash()[*groupId] = *callbackId;
  }
  app->appWindow()->createWebviewGroup(omvi::core::Argument::element(args, 1), *groupId,
                                       std::move(members));
}

void PGUI::JSWindow_setSelectIndex(const Json& payload) {
  auto app = appContext();
  const auto groupId = omvi::core::Argument::textAt(payload, 0);
  const long index = PGPluginParamHelper::getIntValue(
      omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0), -1);
  if (!app || !groupId || index == -1) return;
  if (auto group = app->appWindow()->getWebviewGroupByID(*groupId)) {
    group->setSelectIndex(static_cast<int>(index));
  }
}

std::optional<std::string> PGUI::JSWindow_Sync_getSubNViews(const Json& payload) {
  Json list = Json::array();
  if (auto frame = window(omvi::core::Argument::element(payload, 0))) {
    for (const auto& child : frame->allSubNViews()) {
      if (auto native = std::dynamic_pointer_cast<PGNativeView>(child)) {
        list.push_back(
            warp(native->nativeId(),
                 native->jsId().empty() ? std::nullopt : std::optional<std::string>(native->jsId()),
                 Json::object()));
      }
    }
  }
  return resultWithArray(list);
}

// ---- title bar

void PGUI::titleNViewButtonCom(const Json& payload, int action) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame) return;
  switch (action) {
    case 1:
      frame->setTitleNViewButtonBadge(payload);
      break;
    case 2:
      frame->removeTitleNViewButtonBadge(payload);
      break;
    case 3:
      frame->showTitleNViewButtonRedDot(payload);
      break;
    case 4:
      frame->hideTitleNViewButtonRedDot(payload);
      break;
    case 5:
      frame->setTitleNViewButtonStyle(payload);
      break;
    default:
      break;
  }
}

void PGUI::JSWindow_setTitleNViewButtonStyle(const Json& payload) {
  titleNViewButtonCom(payload, 5);
}
void PGUI::JSWindow_setTitleNViewButtonBadge(const Json& payload) {
  titleNViewButtonCom(payload, 1);
}
void PGUI::JSWindow_removeTitleNViewButtonBadge(const Json& payload) {
  titleNViewButtonCom(payload, 2);
}
void PGUI::JSWindow_showTitleNViewButtonRedDot(const Json& payload) {
  titleNViewButtonCom(payload, 3);
}
void PGUI::JSWindow_hideTitleNViewButtonRedDot(const Json& payload) {
  titleNViewButtonCom(payload, 4);
}

void PGUI::JSWindow_setTitleNViewSearchInputFocus(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0)))
    frame->setTitleNViewSearchInputFocus(payload);
}

void PGUI::JSWindow_setTitleNViewSearchInputText(const Json& payload) {
  if (auto frame = window(omvi::core::Argument::element(payload, 0)))
    frame->setTitleNViewSearchInputText(payload);
}

std::optional<std::string> PGUI::JSWindow_Sync_getTitleNViewSearchInputText(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!frame) return std::nullopt;
  return resultWithString(frame->getTitleNViewSearchInputText(payload));
}

// ---- events

std::string PGUI::handlerSelector(const std::string& eventName) {
  return "handleWebviewEvent_" + eventName + ":";
}

const std::vector<PGUI::WindowEvent>& PGUI::eventTable() {
  using N = const ns::Notification&;
  using W = const SLXCoreAppFrame&;
  static const std::vector<WindowEvent> table = {
      {g_slx_string_close, {SLXCoreAppFrameDidCloseNotificationKey}},
      {g_slx_string_loaded, {SLXCoreAppFrameDidLoadNotificationKey}},
      {g_slx_string_titleUpdate,
       {SLXCoreAppFrameTitleUpdaedNotificationKey},
       Delivery::Generic,
       [](W window, N) {
         return Json{{g_slx_string_title, window.docTitle()}};
       }},
      {g_slx_string_loading, {SLXCoreAppFrameWillLoadNotificationKey}},
      {g_slx_string_failed, {SLXCoreAppFrameLoadFailedNotificationKey}},
      {g_slx_string_show, {SLXCoreAppFrameShowNotificationKey}},
      {g_slx_string_hide, {SLXCoreAppFrameHideNotificationKey}},
      {g_slx_string_popGesture,
       {SLXCoreAppFramePopGestureStartNotificationKey, SLXCoreAppFramePopGestureMoveNotificationKey,
        SLXCoreAppFramePopGestureEndNotificationKey},
       Delivery::Generic,
       [](W window, N note) {
         Json args = note.userInfo.is_object() ? note.userInfo : Json::object();
         args["private_args"] = window.descriptor();
         return args;
       }},
      {g_slx_string_maskClick, {SLXCoreAppFrameMaskClickNotificationKey}},
      {g_slx_string_recovery, {SLXCoreAppFrameRecoveryEventName}},
      {g_slx_string_slideBounce,
       {SLXCoreAppFrameSlideBounceNotificationKey},
       Delivery::Generic,
       [](W, N note) { return note.userInfo.is_object() ? note.userInfo : Json(); }},
      {g_slx_string_selectchanged, {H5CoreWebviewGroupSelectchanged}, Delivery::Selection},
      {g_slx_string_rendered, {SLXCoreAppFrameRenderedNotificationKey}},
      {g_slx_string_resize,
       {SLXCoreAppFrameResizeNotificationKey},
       Delivery::Generic,
       [](W window, N) {
         const cg::Rect frame = window.webEngine()->webview()->frame();
         return Json{{g_slx_string_width, frame.size.width},
                     {g_slx_string_height, frame.size.height}};
       }},
      {g_slx_string_rendering, {SLXCoreAppFrameRenderingNotificationKey}},
      {g_slx_string_progresschange,
       {SLXCoreAppFrameProgressChangeNotificationKey},
       Delivery::Progress},
      {g_slx_string_pullToRefresh, {SLXCoreAppFrameRefreshTableHeaderEndNotificationKey}},
      {g_slx_string_searchInputChanged,
       {SLXCoreAppFrameTitleNViewSearchInputChangedNotificationKey},
       Delivery::SearchInput},
      {g_slx_string_searchInputConfirmed,
       {SLXCoreAppFrameTitleNViewSearchInputConfirmedNotificationKey},
       Delivery::SearchInput},
      {g_slx_string_searchInputClicked,
       {SLXCoreAppFrameTitleNViewSearchInputClickedNotificationKey},
       Delivery::SearchInput},
      {g_slx_string_searchInputFocusChanged,
       {SLXCoreAppFrameTitleNViewSearchInputFocusChangedNotificationKey},
       Delivery::SearchInput},
  };
  return table;
}

namespace {

const PGUI::WindowEvent* eventNamed(const Json& name) {
  if (!name.is_string()) return nullptr;
  for (const auto& event : PGUI::eventTable()) {
    if (event.name == name.get<std::string>()) return &event;
  }
  return nullptr;
}

bool isKeyEvent(const Json& name) { return name == g_slx_string_back; }

}  // namespace

void PGUI::JSWindow_addEventListener(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& name = omvi::core::Argument::element(payload[1], 0);
  if (const WindowEvent* event = eventNamed(name)) {
    const auto id = omvi::core::Argument::text(payload[0]);
    if (!id) return;
    auto [list, created] = eventListeners_.try_emplace(event->name);
    list->second.push_back(*id);
    if (!created) return;
    std::weak_ptr<PGUI> weak = std::static_pointer_cast<PGUI>(shared_from_this());
    for (const auto& notification : event->notifications) {
      observers_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
          notification,
          [weak, event](const ns::Notification& note) {
            if (auto self = weak.lock()) self->handleWebviewEvent(*event, note);
          },
          this));
    }
    return;
  }
  if (isKeyEvent(name)) {
    auto page = JSFrameContext();
    if (!page) return;
    page->keyEventDelegate()->addDelegate(shared_from_this());
    if (page->isLoaded()) {
      keyEventCountsMade_ = true;
      ++keyEventCounts_[name.get<std::string>()];
    } else {
      addJsBackKeyHandleAfterLoad_ = true;
    }
  }
}

void PGUI::JSWindow_removeEventLisenter(const Json& payload) {
  if (!payload.is_array() || payload.size() < 2) return;
  const Json& name = omvi::core::Argument::element(payload[1], 0);
  if (!name.is_string()) return;
  if (isKeyEvent(name)) {
    if (auto count = keyEventCounts_.find(name.get<std::string>());
        count != keyEventCounts_.end()) {
      if (count->second <= 1) keyEventCounts_.erase(count);
      return;
    }
  }
  auto list = eventListeners_.find(name.get<std::string>());
  const auto id = omvi::core::Argument::text(payload[0]);
  if (list == eventListeners_.end() || !id) return;
  std::erase(list->second, *id);
}

void PGUI::sendEvent(const std::string& callbackId, const std::string& eventName,
                     const Json& args) {
  Json message = {{"evt", eventName}};
  if (!args.is_null() && !(args.is_object() && args.empty())) message["args"] = args;
  toSucessCallback_withJSON_keepCallback(callbackId, message, true);
}

void PGUI::handleWebviewEvent(const WindowEvent& event, const ns::Notification& notification) {
  auto listeners = eventListeners_.find(event.name);
  auto page = JSFrameContext();
  auto app = appContext();
  if (listeners == eventListeners_.end() || !page || !app) return;
  // A copy: a page's answer may change the list.
  const std::vector<std::string> ids = listeners->second;
  switch (event.delivery) {
    case Delivery::Selection: {
      const Json& info = notification.userInfo;
      const Json group = info.is_object() ? info.value(g_slx_string_id, Json()) : Json();
      if (!group.is_string()) return;
      const Json index = info.value("page", Json());
      for (const auto& id : ids) {
        if (id != group.get<std::string>()) continue;
        auto callback = page->callBackHash().find(id);
        if (callback == page->callBackHash().end()) continue;
        sendEvent(callback->second, event.name, Json{{"selectIndex", index}});
      }
      return;
    }
    case Delivery::SearchInput: {
      auto object = std::static_pointer_cast<Json>(notification.object);
      if (!object || !object->is_object()) return;
      const Json windowId = object->value("NwindowId", Json());
      auto window = windowId.is_string()
                        ? app->appWindow()->getFrameByID(windowId.get<std::string>())
                        : nullptr;
      if (!window) return;
      const bool focusEvent = event.name == g_slx_string_searchInputFocusChanged;
      const Json args = focusEvent ? Json{{"focus", object->value("focus", Json()) == "true"}}
                                   : Json{{g_slx_string_text, object->value("text", Json(""))}};
      for (const auto& id : ids) {
        if (id != window->frameID()) continue;
        auto callback = window->callBackHash().find(page->frameID());
        if (callback != window->callBackHash().end()) sendEvent(callback->second, event.name, args);
      }
      return;
    }
    case Delivery::Progress:
    case Delivery::Generic: {
      auto window = std::static_pointer_cast<SLXCoreAppFrame>(notification.object);
      // Only the windows of this page's own app.
      if (!window || window->appContext() != app) return;
      Json args;
      if (event.delivery == Delivery::Progress) {
        const Json progress = notification.userInfo.is_object()
                                  ? notification.userInfo.value("progress", Json())
                                  : Json();
        // Whole per cents stay whole: 0.42 arrives as 42.
        const double percent = progress.is_number() ? progress.get<double>() * 100 : 0;
        args = Json{{"progress", std::round(percent * 1e6) / 1e6}};
      } else if (event.args) {
        args = event.args(*window, notification);
      }
      for (const auto& id : ids) {
        if (id != window->frameID()) continue;
        auto callback = window->callBackHash().find(page->frameID());
        if (callback != window->callBackHash().end()) sendEvent(callback->second, event.name, args);
      }
      return;
    }
  }
}

bool PGUI::canHandleKeyEvent(const std::string& eventName) {
  auto count = keyEventCounts_.find(eventName);
  return (count != keyEventCounts_.end() && count->second > 0) || addJsBackKeyHandleAfterLoad_;
}

bool PGUI::handleKeyEvent(int keyType, const Json&) {
  if (!keyEventCountsMade_ || keyType != kKeyTypeBack) return false;
  if (!canHandleKeyEvent(g_slx_string_back)) return false;
  auto page = JSFrameContext();
  if (!page) return false;
  auto callback = page->callBackHash().find(page->frameID());
  if (callback != page->callBackHash().end()) {
    sendEvent(callback->second, g_slx_string_back,
              Json{{"keyType", g_slx_string_backbutton}, {"keyCode", ""}});
  }
  return true;
}

void PGUI::handleWebviewLoaded() {
  if (auto count = keyEventCounts_.find(g_slx_string_back); count != keyEventCounts_.end()) {
    count->second = 0;
  }
  if (addJsBackKeyHandleAfterLoad_) {
    keyEventCountsMade_ = true;
    ++keyEventCounts_[g_slx_string_back];
  }
  addJsBackKeyHandleAfterLoad_ = false;
}

std::optional<int> PGUI::keyEventCount(const std::string& eventName) const {
  auto count = keyEventCounts_.find(eventName);
  return count == keyEventCounts_.end() ? std::nullopt : std::optional<int>(count->second);
}

void PGUI::onAppFrameWillClose(const std::shared_ptr<SLXCoreAppFrame>& frame) {
  PGPlugin::onAppFrameWillClose(frame);
}

namespace {

// A notification as an object, for the event handlers' selectors.
class WindowEventNote : public objc::Object {
 public:
  explicit WindowEventNote(ns::Notification note) : notification(std::move(note)) {}
  ns::Notification notification;
};

}  // namespace

void PGUI::registerClass() {
  objc::ClassBuilder<PGUI> builder("PGUI");
  builder.superclass("PGPlugin")
      .method("execMethod:", &PGUI::execMethod)
      .method("syncExecMethod:", &PGUI::syncExecMethod)
      .method("NViewsyncExecMethod:", &PGUI::NViewsyncExecMethod)
      .method("drag_view:doAction:", [](PGUI& self, const objc::Id& view, int action) {
        if (auto frame = std::dynamic_pointer_cast<SLXCoreAppFrame>(view)) {
          self.drag_view_doAction(frame, action);
        } else {
          // Any other view that takes drag actions gets them itself.
          (void)objc::send(view, objc::Selector("drag_view:doAction:"), view, action);
        }
      });
  for (const auto& event : eventTable()) {
    builder.method(handlerSelector(event.name), [&event](PGUI& self, const objc::Id& note) {
      if (auto box = std::dynamic_pointer_cast<WindowEventNote>(note)) {
        self.handleWebviewEvent(event, box->notification);
      }
    });
  }
  builder.registerClass();
}
