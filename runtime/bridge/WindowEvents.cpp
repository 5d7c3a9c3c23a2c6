#include "runtime/bridge/WindowEvents.h"

#include <map>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXKeyEventDelegate.h"
#include "runtime/core/SLXNotifications.h"

namespace omvi::bridge {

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

bool WindowEvents::isWindowEvent(const std::string& name) {
  return notifications().count(name) > 0;
}

bool WindowEvents::post(SLXCoreAppFrame& frame, const std::string& name, const Json& userInfo,
                        std::string& error) {
  auto it = notifications().find(name);
  if (it == notifications().end()) {
    error = "unknown window event \"" + name + "\"";
    return false;
  }
  auto object = std::static_pointer_cast<SLXCoreAppFrame>(frame.shared_from_this());
  ns::NotificationCenter::defaultCenter().post(it->second, object,
                                               userInfo.is_null() ? Json::object() : userInfo);
  return true;
}

Json WindowEvents::back(SLXCoreAppFrame& frame) {
  const bool taken = frame.offerKeyEvent(SLXKeyEventDelegate::kKeyTypeBack, Json::object());
  return Json{{"event", "back"}, {"answer", taken}};
}

void addWindowCommands(CommandTable& table) {
  table.add(CommandEntry{
      "windowEvent", CommandTable::kPages,
      [](const Json& line, PageCommand& command, std::string& error) {
        const Json& name = line["windowEvent"];
        auto userInfo = line.find("userInfo");
        if (!name.is_string() || (userInfo != line.end() && !userInfo->is_object())) {
          error = "\"windowEvent\" is a text and \"userInfo\" an object";
          return false;
        }
        command.text = name.get<std::string>();
        return true;
      },
      [](PageBridge& bridge, const PageCommand& command, std::string& error) {
        auto frame = bridge.pageOf(command, error);
        return frame && WindowEvents::post(*frame, command.text,
                                           command.line.value("userInfo", Json()), error);
      }});
  table.addEvent(
      {"back", nullptr, [](PageBridge& bridge, const PageCommand& command, std::string& error) {
         auto frame = bridge.pageOf(command, error);
         if (!frame) return false;
         bridge.emit(WindowEvents::back(*frame));
         return true;
       }});
}

}  // namespace omvi::bridge
