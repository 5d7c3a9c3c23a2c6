/*
 * Turns script lines into window events on a page. A table maps each script name to the
 * notification key the frame code listens for. post checks a name against that table and posts the
 * notification on the default center, with the frame as its object; back offers the back key to
 * the frame's key-event delegates. addWindowCommands registers "windowEvent", which
 * parseWindowEvent checks once and playWindowEvent later plays against the command's page, and the
 * "back" event, which playBack plays.
 */
#include "runtime/bridge/WindowEvents.h"

#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "runtime/bridge/Choices.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"
#include "runtime/core/KeyEventDelegate.h"
#include "runtime/core/Notifications.h"
#include "runtime/core/SLXCoreAppFrame.h"

namespace omvi::bridge {

namespace {

// Built once, on first use. Because std::map keeps its names sorted, the list of known names
// handed to nearestHint comes out in alphabetical order.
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

ns::Result<void> WindowEvents::post(SLXCoreAppFrame& frame, const std::string& name,
                                    const Json& userInfo) {
  auto it = notifications().find(name);
  if (it == notifications().end()) {
    std::vector<std::string> names;
    for (const auto& [known, note] : notifications()) names.push_back(known);
    return lineError("unknown window event " + Json(name).dump() + nearestHint(name, names));
  }
  // The notification's object is the frame's own shared pointer, recovered from its existing owner
  // rather than made anew, so the frame must already be held by a shared_ptr.
  auto object = std::static_pointer_cast<SLXCoreAppFrame>(frame.shared_from_this());
  // A missing userInfo (null) is posted as an empty object, so listeners of these posts always
  // receive an object.
  ns::NotificationCenter::defaultCenter().post(it->second, object,
                                               userInfo.is_null() ? Json::object() : userInfo);
  return {};
}

Json WindowEvents::back(SLXCoreAppFrame& frame) {
  // taken is true when one of the delegates accepted the key, and it is printed unchanged as the
  // answer.
  const bool taken =
      frame.offerKeyEvent(omvi::core::KeyEventDelegate::kKeyTypeBack, Json::object());
  return Json{{"event", "back"}, {"answer", taken}};
}

namespace {

ns::Result<void> playWindowEvent(PageBridge& bridge, const PageCommand& command,
                                 const std::string& name) {
  // When pageOf fails, its error is returned and nothing is posted.
  OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
  return WindowEvents::post(*frame, name, command.line.value("userInfo", Json()));
}

// "windowEvent": the event's name, and its "userInfo".
ns::Result<PlayStep> parseWindowEvent(const Json& line, const PageCommand&) {
  const Json& name = line["windowEvent"];
  auto userInfo = line.find("userInfo");
  // userInfo may be absent, but when present it must be an object. The event name is only checked
  // against the table at play time, in post.
  if (!name.is_string() || (userInfo != line.end() && !userInfo->is_object())) {
    return lineError("\"windowEvent\" is a text and \"userInfo\" an object");
  }
  return PlayStep(playWindowEvent, name.get<std::string>());
}

ns::Result<void> playBack(PageBridge& bridge, const PageCommand& command) {
  OMVI_TRY_ASSIGN(auto frame, bridge.pageOf(command));
  // The answer line goes out through the bridge. The step's own result only reports a failure to
  // find the page.
  bridge.emit(WindowEvents::back(*frame));
  return {};
}

}  // namespace

void addWindowCommands(CommandTable& table) {
  table.add(CommandEntry{"windowEvent", CommandTable::kPages, parseWindowEvent});
  table.addEvent({"back", nullptr, playBack});
}

}  // namespace omvi::bridge
