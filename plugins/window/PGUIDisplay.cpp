// Showing, hiding, closing and animating windows.
#include "plugins/window/PGUI.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/uikit/View.h"
#include "runtime/core/Argument.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/PGNativeView.h"
#include "runtime/core/PGPluginParamHelper.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXPluginResult.h"
#include "runtime/core/Strings.h"

namespace {

// Show falls back to this many seconds only when no options array arrives; once options are given,
// a missing duration falls back to the window's own duration instead.
constexpr double kDefaultShowDuration = 0.3;

// Milliseconds from the page, as a number or numeric text, as the seconds an animation lasts:
// NaN is refused, the rest kept between none and the longest wait a clock holds.
std::optional<double> seconds(const Json& value, bool textAllowed) {
  // Holds milliseconds until the final division, so 1500 from the page becomes 1.5 seconds.
  std::optional<double> ms;
  if (value.is_number()) ms = value.get<double>();
  // Text is read only for callers that allow it, so "300" yields 0.3 seconds for show but is
  // refused by hide and close.
  if (textAllowed && value.is_string()) {
    const std::string text = value.get<std::string>();
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod must consume every character, so "250ms" is refused. The empty check matters: on an
    // empty string the end pointer lands on the terminator, and "" would otherwise pass as zero.
    if (!text.empty() && end && *end == '\0') ms = parsed;
  }
  if (!ms || std::isnan(*ms)) return std::nullopt;
  // Negative values clamp to zero, so -500 gives 0 seconds. Infinity is not NaN, so it clamps to
  // the longest wait.
  return std::clamp(*ms / 1000, 0.0, omvi::core::Argument::kLongestSeconds);
}

}  // namespace

// Does nothing without an app context. The fifth showFrame argument stays null here. This plug-in
// is passed as delegate together with callbackId, so the page's callback can be routed back to it.
void PGUI::animatedShow(const std::shared_ptr<SLXCoreAppFrame>& frame, const std::string& anitype,
                        double duration, const std::shared_ptr<SLXCoreAppFrame>& assign,
                        const std::string& callbackId) {
  auto app = appContext();
  if (!app) return;
  app->appWindow()->showFrame(frame, anitype, duration, assign, nullptr, asDelegate(), callbackId);
}

// The options in payload[1] are read as [animation type, duration in ms, name of the window to
// assign, callback id, capture view id]. Windows whose belongTo is 4 are never shown here.
void PGUI::JSWindow_show(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  if (!frame || !app || frame->belongTo() == 4) return;
  const auto& view = frame->view();
  // Detaching a belongTo-0 view first makes it take the final detached branch below, so it is
  // re-shown with animation.
  if (view->rawSuperview() && frame->belongTo() == 0) view->removeFromSuperview();
  const Json& options = omvi::core::Argument::element(payload, 1);
  std::string anitype;
  double duration = kDefaultShowDuration;
  std::string callbackId;
  std::shared_ptr<SLXCoreAppFrame> assign;
  if (options.is_array()) {
    anitype = omvi::core::Argument::textAt(options, 0).value_or(std::string());
    // A missing or unreadable duration falls back to the window's duration, not to the 0.3 second
    // default.
    duration = seconds(omvi::core::Argument::element(options, 1), true).value_or(frame->duration());
    assign = windowNamed(omvi::core::Argument::element(options, 2));
    // The callback id is taken only when at least four options are present.
    if (options.size() >= 4)
      callbackId = omvi::core::Argument::text(options[3]).value_or(std::string());
    // The capture view is lifted off its stack, put inside the window's view if it has no parent,
    // and made visible.
    if (auto capture = captureView(omvi::core::Argument::element(options, 4))) {
      capture->removeFormUIStrack();
      if (!capture->view()->rawSuperview()) view->addSubview(capture->view());
      if (capture->view()->isHidden()) capture->view()->setHidden(false);
    }
  }
  // There are three cases. An attached hidden view is detached, unhidden and shown with animation.
  // An attached visible view is re-shown without animation. A detached view is unhidden and
  // animated.
  if (view->rawSuperview() && view->isHidden()) {
    view->removeFromSuperview();
    view->setHidden(false);
    animatedShow(frame, anitype, duration, assign, callbackId);
  } else if (view->rawSuperview()) {
    view->removeFromSuperview();
    // Re-showing without animation puts the already visible window back through showFrame's
    // default path.
    app->appWindow()->showFrame(frame);
    // When no delayed show is queued, the end is reported at once, so a page waiting on callbackId
    // still hears back.
    if (!app->appWindow()->delayShowFrame(frame, asDelegate(), callbackId)) {
      animationDidEnd(true, callbackId);
    }
  } else {
    view->setHidden(false);
    animatedShow(frame, anitype, duration, assign, callbackId);
  }
  // Reached in all three cases.
  frame->setNeedsDisplay();
}

void PGUI::JSWindow_showBehind(const Json& payload) {
  // The other window's id is payload[1][1]. Anything but a string ends the call before the window
  // is even looked up.
  const Json other = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 1);
  if (!other.is_string()) return;
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  if (!frame || !app) return;
  // An attached window is taken out of its parent first, so showFrame places it afresh.
  if (frame->view()->rawSuperview()) app->appWindow()->removeFrameFromParent(frame);
  // The window is shown with no animation and zero duration. The other window goes in the fifth
  // argument, where animatedShow passes null.
  app->appWindow()->showFrame(frame, g_slx_string_none, 0, nullptr, window(other), {},
                              std::string());
}

void PGUI::hideOrClose(const Json& payload, bool close) {
  // Both hide and close need exactly two payload entries; a third entry makes the call a no-op.
  if (!payload.is_array() || payload.size() != 2) return;
  auto frame = window(payload[0]);
  auto app = appContext();
  if (!frame || !app || frame->belongTo() == 4) return;
  std::string anitype;
  double duration = frame->duration();
  if (const Json& options = payload[1]; options.is_array()) {
    anitype = omvi::core::Argument::textAt(options, 0).value_or(std::string());
    // Text durations are refused here, so "300" falls back to the window's duration while 300
    // gives 0.3 seconds.
    duration =
        seconds(omvi::core::Argument::element(options, 1), false).value_or(frame->duration());
    // The capture view is attached to the window's view but, unlike in show, is not unhidden.
    if (auto capture = captureView(omvi::core::Argument::element(options, 2))) {
      capture->removeFormUIStrack();
      if (!capture->view()->rawSuperview()) frame->view()->addSubview(capture->view());
    }
  }
  if (close) {
    // Layout is blocked before closing starts, so the window is not laid out again during its
    // close.
    frame->setPreventLayout(true);
    app->appWindow()->closeFrame(frame, anitype, duration);
  } else {
    app->appWindow()->hideFrame(frame, anitype, duration);
  }
}

void PGUI::JSWindow_hide(const Json& payload) { hideOrClose(payload, false); }

void PGUI::JSWindow_close(const Json& payload) { hideOrClose(payload, true); }

// The flag is payload[1][0] and must be a real boolean; "true" as text is ignored. Visibility
// changes without animation.
void PGUI::JSWindow_setVisible(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  auto app = appContext();
  const Json& visible = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  if (!frame || !app || !visible.is_boolean()) return;
  app->appWindow()->setFrameVisiable(frame, visible.get<bool>());
}

// Only the web view is hidden or shown; the window's own view and its children keep their state.
void PGUI::JSWindow_setContentVisible(const Json& payload) {
  auto frame = window(omvi::core::Argument::element(payload, 0));
  const Json& visible = omvi::core::Argument::element(omvi::core::Argument::element(payload, 1), 0);
  if (!frame || !visible.is_boolean()) return;
  frame->webEngine()->webview()->setHidden(!visible.get<bool>());
}

void PGUI::JSWindow_clear(const Json& payload) {
  // The second entry must be present even though it is unused. The web view is rebuilt with empty
  // options.
  if (!payload.is_array() || payload.size() < 2) return;
  if (auto frame = window(payload[0])) frame->rebulidWebViewWithOptions(Json());
}

void PGUI::JSWindow_startAnimation(const Json& payload) {
  auto app = appContext();
  const Json& args = omvi::core::Argument::element(payload, 1);
  if (!app || !args.is_array()) return;
  // args[0] and args[1] pass through unchecked. args[2] is skipped. args[3] becomes the callback
  // id, which is empty when not a string.
  app->appWindow()->animationWithWebview(
      omvi::core::Argument::element(args, 0), omvi::core::Argument::element(args, 1), asDelegate(),
      PGPluginParamHelper::getStringValue(omvi::core::Argument::element(args, 3), std::string()));
}

void PGUI::JSWindow_drag(const Json& payload) {
  auto app = appContext();
  auto frame = window(omvi::core::Argument::element(payload, 0));
  if (!app || !frame) return;
  const Json& args = omvi::core::Argument::element(payload, 1);
  // args[2] becomes empty text when missing, while args[3] passes on as an optional and may be
  // absent.
  app->appWindow()->dragWebview(frame, omvi::core::Argument::element(args, 0),
                                omvi::core::Argument::element(args, 1),
                                omvi::core::Argument::textAt(args, 2).value_or(std::string()),
                                omvi::core::Argument::textAt(args, 3),
                                std::static_pointer_cast<PGPlugin>(shared_from_this()));
}

std::optional<std::string> PGUI::JSWindow_Sync_isVisible(const Json& payload) {
  const Json& id = omvi::core::Argument::element(payload, 0);
  // A non-string id gives a null result rather than false.
  if (!id.is_string()) return resultWithNull();
  auto frame = window(id);
  // A window counts as invisible when it is detached or its belongTo is 0, whatever its hidden
  // flag says.
  if (!frame || !frame->view()->rawSuperview() || frame->belongTo() == 0) {
    return resultWithBool(false);
  }
  return resultWithBool(!frame->view()->isHidden());
}

void PGUI::animationDidEnd(bool, const std::string& context) {
  // An empty context means no page asked for a callback. The finished flag is ignored, so OK is
  // sent either way.
  if (context.empty()) return;
  toCallback(context,
             SLXPluginResult::resultWithStatus(omvi::core::CommandStatus::OK)->toJSONString());
}

void PGUI::webViewAnimationDidEnd(const std::string& webviewId, const std::string& viewUUID, bool,
                                  const std::string& context) {
  if (context.empty()) return;
  // The callback is kept alive, so a page can receive several end notices on one id. Each notice
  // carries {id, target: {uuid}}.
  toSucessCallback_withJSON_keepCallback(
      context,
      Json{{g_slx_string_id, webviewId}, {g_slx_string_target, {{g_slx_string_uuid, viewUUID}}}},
      true);
}

void PGUI::drag_view_doAction(const std::shared_ptr<SLXCoreAppFrame>& view, int action) {
  auto app = appContext();
  if (!view || !app) return;
  // Action 2 shows the window: it is unhidden, detached and passed back through showFrame. Action
  // 3 hides and action 4 closes, both with no animation. Every other value is ignored.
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
