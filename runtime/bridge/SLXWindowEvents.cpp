/*
 * Maps the window event names a script may use to the app frame's notification keys, posts those
 * notifications, and offers the back key to a frame. isWindowEvent and post read the same table,
 * which is built once on first use. post sends the notification through the default notification
 * center with the frame itself as its object, and passes an empty object when userInfo is null.
 * back returns whether the frame took the key, as {"event": "back", "answer": true or false}.
 */
#include "runtime/bridge/SLXWindowEvents.h"

#include <map>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXKeyEventDelegate.h"
#include "runtime/core/SLXNotifications.h"

namespace {

const std::map<std::string, const char*>& notifications() {
  static const std::map<std::string, const char*> names = {
      {"popGestureStart", SLXCoreAppFramePopGestureStartNotificationKey},
      {"popGestureMove", SLXCoreAppFramePopGestureMoveNotificationKey},
      {"popGestureEnd", SLXCoreAppFramePopGestureEndNotificationKey},
      {"maskClick", SLXCoreAppFrameMaskClickNotificationKey},
      {"recovery", SLXCoreAppFrameRecoveryEventName},
      {"slideBounce", SLXCoreAppFrameSlideBounceNotificationKey},
  };
  return names;
}

}  // namespace

bool SLXWindowEvents::isWindowEvent(const std::string& name) {
  return notifications().count(name) > 0;
}

bool SLXWindowEvents::post(SLXCoreAppFrame& frame, const std::string& name, const Json& userInfo,
                           std::string& error) {
  auto it = notifications().find(name);
  if (it == notifications().end()) {
    error = "unknown window event \"" + name + "\"";
    return false;
  }
  // The frame must already be owned by a shared_ptr for shared_from_this to give a pointer; the
  // frame is the notification's object.
  auto object = std::static_pointer_cast<SLXCoreAppFrame>(frame.shared_from_this());
  ns::NotificationCenter::defaultCenter().post(it->second, object,
                                               userInfo.is_null() ? Json::object() : userInfo);
  return true;
}

Json SLXWindowEvents::back(SLXCoreAppFrame& frame) {
  const bool taken = frame.offerKeyEvent(SLXKeyEventDelegate::kKeyTypeBack, Json::object());
  return Json{{"event", "back"}, {"answer", taken}};
}
