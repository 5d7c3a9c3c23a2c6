// Queries about windows, their relations, metrics and options; the caller's window callback.
#include "plugins/window/PGUI.h"

#include <algorithm>
#include <cstdlib>

#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/Strings.h"

std::optional<std::string> PGUI::JSWindow_Sync_getTopWebview(const Json&) {
  auto app = appContext();
  return descriptorOf(app ? app->appWindow()->getTopWebview() : nullptr);
}

std::optional<std::string> PGUI::JSWindow_Sync_enumWindow(const Json&) {
  auto app = appContext();
  Json list = Json::array();
  if (app) {
    for (const auto& frame : app->appWindow()->allFrames()) {
      // rfind at position 0 is a prefix test. "HideControl2" is skipped, while "xHideControl" is
      // listed.
      if (frame->frameID().rfind("HideControl", 0) == 0) continue;
      list.push_back(frame->descriptor());
    }
  }
  return resultWithArray(list);
}

std::optional<std::string> PGUI::JSWindow_Sync_getLaunchWebview(const Json&) {
  auto app = appContext();
  if (!app) return resultWithNull();
  // The first frame of launch kind wins.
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
  // The options are wrapped in an immediately-run function, so the page evaluates the text and
  // gets the object back.
  return "(function(){return " +
         frame->bulidJSOption().dump(-1, ' ', false, Json::error_handler_t::replace) + ";})();";
}

std::optional<std::string> PGUI::JSWindow_Sync_getUrl(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  // A missing window gives an empty string rather than null.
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
  // The name is payload[1][0]; a payload shorter than two entries gives null.
  return descriptorOf(windowNamed(omvi::core::Argument::element(payload[1], 0)));
}

std::optional<std::string> PGUI::JSWindow_Sync_opener(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  // A window whose belongTo is 4 reports no opener.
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
    // Each child lists its name (or null), its frame id, and its user data, which falls back to an
    // empty object.
    for (const auto& child : app->appWindow()->children(frame->frameID())) {
      list.push_back(Json{{g_slx_string_id, child->viewName() ? Json(*child->viewName()) : Json()},
                          {g_slx_string_uuid, child->frameID()},
                          {g_slx_string_extras,
                           child->userData().is_object() ? child->userData() : Json::object()}});
    }
  }
  return resultWithArray(list);
}

// Derives its result from state alone, so it can be called with any state. Device insets follow
// orientation and device type. Web insets measure how far the web frame reaches past the safe
// rect.
Json PGUI::safeAreaInsets(const SafeAreaState& state) {
  using ui::InterfaceOrientation;
  const ui::EdgeInsets& window = state.windowInsets;
  // A modern system with a bottom window inset is treated as notched.
  const bool notched = state.modernSystem && window.bottom > 0;
  const bool appendedBar = state.pad && state.appendsStatusbarHeight;
  ui::EdgeInsets device;
  bool known = true;
  switch (state.orientation) {
    case InterfaceOrientation::Portrait:
    case InterfaceOrientation::PortraitUpsideDown:
      // In portrait, a notched device takes the window insets; any other device takes 20 at the
      // top.
      device = notched ? window : ui::EdgeInsets{20, 0, 0, 0};
      break;
    case InterfaceOrientation::LandscapeLeft:
    case InterfaceOrientation::LandscapeRight:
      if (notched) {
        // In landscape, a notched device keeps the window insets only when the pad appends the
        // status bar height; otherwise the top inset is dropped. A device without a notch gets 20
        // at the top only when the bar is appended.
        device = appendedBar ? window : ui::EdgeInsets{0, window.left, window.bottom, window.right};
      } else {
        device = ui::EdgeInsets{appendedBar ? 20.0 : 0.0, 0, 0, 0};
      }
      break;
    default:
      // For an unknown orientation, both inset sets stay as default-constructed.
      known = false;
      break;
  }
  ui::EdgeInsets web;
  if (known) {
    // For example, take a 390 by 844 screen with a top inset of 44 and a bottom inset of 34. The
    // safe rect starts at y 44 and is 766 high. A web frame at y 0 and 844 high then gives top =
    // 44 and bottom = -44 + 844 - 766 = 34.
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

// If the window is not found, the web frame keeps its default. Its rect is converted to window
// coordinates so it can be compared with the screen bounds.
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
    // The core refreshes its safe area before orientation and insets are read, so the values are
    // current.
    core->updateSafeArea();
    state.orientation = core->statusBarOrientation();
    state.windowInsets = core->windowSafeAreaInsets();
  }
  const auto device = ui::Device::currentDevice();
  // atoi reads only the leading major number: "10.3" gives 10, which is not modern, and "11.0"
  // gives 11, which is.
  state.modernSystem = std::atoi(device->systemVersion().c_str()) >= 11;
  state.pad = device->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
  auto caller = JSFrameContext();
  state.appendsStatusbarHeight = caller && caller->isTitleNViewAppendStatusbarHeight();
  state.screenBounds = ui::Screen::mainScreen()->bounds();
  return resultWithJSON(safeAreaInsets(state));
}

std::optional<std::string> PGUI::JSWindow_Sync_isFullScreen(const Json&) {
  auto application = ui::Application::sharedApplication();
  // Full screen here means only that the status bar is hidden; a missing application gives false.
  return resultWithBool(application && application->isStatusBarHidden());
}

void PGUI::JSWindow_getMetrics(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  // The callback id is payload[1][0]. Without it, nothing is reported.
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
  // Only stream apps have these windows. Any other app, or a non-string id, gives null.
  if (!app || !app->isStreamApp() || !id.is_string()) return nullptr;
  return app->appWindow()->getFrameByID(id.get<std::string>());
}

void PGUI::JSWindow_setFavoriteOptions(const Json& payload) {
  auto frame = streamWindow(omvi::core::Argument::element(payload, 0));
  if (!frame) return;
  const Json& options = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  // A missing option becomes null, and the same holds for share options.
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
  // A non-stream app gives nullopt, while a stream window without stored options gives a null
  // result.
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
  // The callback id is stored in the target window's hash under the calling page's frame id, the
  // key that event delivery reads. A missing or non-text id clears that entry instead.
  if (auto callbackId = omvi::core::Argument::textAt(args, 0); callbackId && args.is_array()) {
    frame->callBackHash()[caller->frameID()] = *callbackId;
  } else {
    frame->callBackHash().erase(caller->frameID());
  }
}
