// Window creation: new windows and the views pages create.
#include "plugins/window/PGUI.h"

#include "platform/objc/Class.h"
#include "platform/objc/Registry.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/H5CoreWebviewCreateOptins.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXNView.h"
#include "runtime/core/Strings.h"

// Does nothing when the core's run mode is 1. Otherwise it creates the window and loads it
// immediately, and the returned frame is discarded.
void PGUI::JSWindow_NWindow(const Json& payload) {
  if (auto core = SLXCore::Instance(); core && core->runMode() == 1) return;
  createWindow(payload, true);
}

// payload[0] is the new window's UUID. payload[1] holds the URL, the styles, the callback id, the
// opener page address and extras, in that order. Returns null on a short payload, a missing app or
// failed creation.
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
  // Extras are copied only when the fifth entry is an object, and their id key is removed before
  // they are stored as the frame's user data.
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
  // A missing URL is passed as an empty string rather than stopping creation.
  auto frame = app->createWebview(url.value_or(std::string()), options);
  if (!frame) return nullptr;
  frame->setUserData(extras);
  // The callback id is stored in the new frame, keyed by the opener's frame ID. Nothing is stored
  // without an opener.
  if (caller && callbackId) frame->callBackHash()[caller->frameID()] = *callbackId;
  return frame;
}

// Finds the class name for a view type in the "extends" object of the UI plugin's feature info. An
// empty type, a missing app or a missing entry gives nullopt.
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
  // The class is looked up by name at runtime. The view is kept in m_pWindowAppendView under its
  // UUID, so a second call with the same UUID replaces the earlier view.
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

// Reads __uuid__ from the capture entry of extras. It looks the view up by native id first and
// falls back to the JavaScript id.
std::shared_ptr<PGNativeView> PGUI::captureView(const Json& extras) const {
  auto app = appContext();
  if (!app || !extras.is_object()) return nullptr;
  const auto id =
      PGPluginParamHelper::getStringValueInDict(extras.value("capture", Json()), "__uuid__");
  if (!id) return nullptr;
  if (auto view = app->appWindow()->getNativeViewById(*id)) return view;
  return app->appWindow()->getNativeViewByJSId(*id);
}
