// The "event" command, which plays the system events the devices register, and the
// application's own events: lifecycle, openURL, rotate, shortcut, userActivity, permission,
// network.

#include <set>
#include <string>
#include <vector>

#include "platform/foundation/JsonBoxing.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Driver.h"
#include "platform/uikit/Orientation.h"
#include "runtime/bridge/AudioDevice.h"
#include "runtime/bridge/CameraDevice.h"
#include "runtime/bridge/Choices.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/NotificationDevice.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"
#include "runtime/core/SLXCore.h"

namespace omvi::bridge {
namespace {

// The line's text `key` is one of `known`; `what` names it in the error.
EventEntry::Check applicationOneOf(const char* key, std::set<std::string> known, std::string what) {
  // The check captures key, known and what by value, so it outlives the call that built it.
  // requireText first demands text under key and names the line's event in its error.
  return [key, known, what](const Json& line) -> ns::Result<void> {
    OMVI_TRY(requireText(line, key, line["event"].get<std::string>()));
    const std::string value = line[key].get<std::string>();
    // An empty `what` builds a generic message from the key and the quoted value. Either way,
    // nearestHint's suggestion from the known set is appended. For example, network type "wif"
    // gives the fixed text plus a hint drawn from none, wifi and cellular.
    if (!known.count(value)) {
      return lineError(
          (what.empty() ? "unknown " + std::string(key) + " " + Json(value).dump() : what) +
          nearestHint(value, {known.begin(), known.end()}));
    }
    return {};
  };
}

// The line's text `key`.
EventEntry::Check applicationText(const char* key) {
  // Only demands text under key; the value itself is not limited to any set.
  return [key](const Json& line) -> ns::Result<void> {
    return requireText(line, key, line["event"].get<std::string>());
  };
}

// An event of the application that needs nothing but its name.
EventEntry plain(const char* name, std::function<void(ui::Application&)> act) {
  // No check is attached (nullptr), so parseEvent accepts the line on its name alone. Playing
  // calls act on the shared application and always succeeds.
  return EventEntry{name, nullptr, [act](PageBridge&, const PageCommand&) -> ns::Result<void> {
                      act(*ui::Application::sharedApplication());
                      return {};
                    }};
}

ns::Result<void> checkPermission(const Json& line) {
  static const std::set<std::string> states = {"authorized", "denied", "notDetermined",
                                               "restricted"};
  // named records whether at least one of the three services appears; keys for any other service
  // are skipped silently.
  bool named = false;
  for (const char* service : {"microphone", "camera", "notifications"}) {
    auto status = line.find(service);
    if (status == line.end()) continue;
    named = true;
    // Only notifications also accept "provisional". Comparing a non-text value with that string is
    // false, so such values fall to the is_string test below.
    const bool provisional = std::string(service) == "notifications" && *status == "provisional";
    // For example, {"camera":"provisional"} fails, and its error lists the four states. For
    // notifications, "provisional" is added to the list of valid values.
    if (!status->is_string() || (!states.count(status->get<std::string>()) && !provisional)) {
      std::vector<std::string> valid(states.begin(), states.end());
      if (std::string(service) == "notifications") valid.push_back("provisional");
      return lineError(notOneOf(Json(service).dump(), *status, valid));
    }
  }
  // A line naming none of the three services is refused, whatever other keys it holds.
  if (!named) return lineError("event \"permission\" names no service it knows");
  return {};
}

ns::Result<void> playOpenURL(PageBridge& bridge, const PageCommand& command) {
  const Json& line = command.line;
  Json options = line.value("options", Json::object());
  // Options default to an empty object when absent. The application's boolean answer goes back to
  // the page as an openURL event.
  bool answer = ui::Application::sharedApplication()->openURLFromOutside(
      line["url"].get<std::string>(), options);
  bridge.emit(Json{{"event", "openURL"}, {"answer", answer}});
  return {};
}

ns::Result<void> playDeviceRotation(PageBridge&, const PageCommand& command) {
  // The line names the interface's orientation, as the profile does; the device turns to show it.
  const auto named = ui::interfaceOrientationNamed(command.line["orientation"].get<std::string>());
  // If interfaceOrientationNamed yields nothing, the device is turned to portrait.
  ui::Driver().rotateDevice(
      ui::deviceOrientationFor(named.value_or(ui::InterfaceOrientation::Portrait)));
  return {};
}

ns::Result<void> playShortcut(PageBridge& bridge, const PageCommand& command) {
  const Json& line = command.line;
  // The title is optional and becomes empty text when absent.
  ui::ApplicationShortcutItem item{line["type"].get<std::string>(),
                                   line.value("title", std::string())};
  // The completion captures the bridge by reference, so the bridge must still exist whenever the
  // application calls it.
  ui::Application::sharedApplication()->performShortcutItem(item, [&bridge](bool answer) {
    bridge.emit(Json{{"event", "shortcut"}, {"answer", answer}});
  });
  return {};
}

ns::Result<void> playUserActivity(PageBridge& bridge, const PageCommand& command) {
  const Json& line = command.line;
  // webpageURL defaults to null and userInfo to an empty object; applicationText has already made
  // activityType text.
  Json activity = Json{{"activityType", line["activityType"]},
                       {"webpageURL", line.value("webpageURL", Json())},
                       {"userInfo", line.value("userInfo", Json::object())}};
  bool restored = false;
  // restored is read right after this call, so it reports only a handler call made before
  // continueUserActivity returns.
  bool answer = ui::Application::sharedApplication()->continueUserActivity(
      ns::boxJson(activity), [&restored](const std::vector<objc::Id>&) { restored = true; });
  bridge.emit(Json{{"event", "userActivity"}, {"answer", answer}, {"restored", restored}});
  return {};
}

// Each device takes its own service's permission.
ns::Result<void> playPermission(PageBridge&, const PageCommand& command) {
  const Json& line = command.line;
  // Services apply in the order camera, notifications, microphone. The first failure stops the
  // rest, so earlier services may already have been set.
  if (line.contains("camera")) {
    OMVI_TRY(CameraDevice::playPermission(line));
  }
  if (line.contains("notifications")) {
    OMVI_TRY(NotificationDevice::setPermission(line["notifications"]));
  }
  if (!line.contains("microphone")) return {};
  return AudioDevice::playPermission(line);
}

ns::Result<void> playNetwork(PageBridge&, const PageCommand& command) {
  // The dereference relies on the parse-time check having limited type to none, wifi or cellular.
  SLXCore::netInfo().setNetType(
      *SLXCore::NetInfo::typeNamed(command.line["type"].get<std::string>()));
  return {};
}

ns::Result<void> playEvent(PageBridge& bridge, const PageCommand& command,
                           const EventEntry* const& event) {
  // An entry without a play function passes parsing but is refused here, when the step plays.
  if (!event->play) {
    return lineError("unknown event \"" + event->name + "\"");
  }
  return event->play(bridge, command);
}

// "event": the name of a registered event, with the fields it checks.
ns::Result<PlayStep> parseEvent(const Json& line, const PageCommand&) {
  const Json& event = line["event"];
  if (!event.is_string()) {
    return lineError("\"event\" is not text");
  }
  const std::string name = event.get<std::string>();
  // An unknown name gets a hint drawn from every event name the standard table holds.
  const EventEntry* entry = CommandTable::standard().event(name);
  if (!entry) {
    return lineError("unknown event " + Json(name).dump() +
                     nearestHint(name, CommandTable::standard().events()));
  }
  // The entry's own check runs at parse time, so a bad field stops the line before anything plays.
  // Entries without a check pass straight through.
  if (entry->check) OMVI_TRY(entry->check(line));
  // The step keeps the entry pointer, and playEvent later receives it and calls its play function.
  return PlayStep(playEvent, entry);
}

}  // namespace

void addApplicationEvents(CommandTable& table) {
  // The "event" command is added first, then the events it dispatches to by name, each with an
  // optional check and a play function.
  table.add(CommandEntry{"event", CommandTable::kEvents, parseEvent});
  table.addEvents({
      plain("background", [](ui::Application& app) { app.enterBackground(); }),
      plain("foreground", [](ui::Application& app) { app.enterForeground(); }),
      plain("resignActive", [](ui::Application& app) { app.resignActive(); }),
      plain("becomeActive", [](ui::Application& app) { app.becomeActive(); }),
      plain("memoryWarning", [](ui::Application& app) { app.receiveMemoryWarning(); }),
      plain("terminate", [](ui::Application& app) { app.terminate(); }),
      {"openURL", applicationText("url"), playOpenURL},
      {"rotate",
       applicationOneOf("orientation",
                        {"portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight"}, ""),
       playDeviceRotation},
      {"shortcut", applicationText("type"), playShortcut},
      {"userActivity", applicationText("activityType"), playUserActivity},
      {"permission", checkPermission, playPermission},
      {"network",
       applicationOneOf("type", {"none", "wifi", "cellular"},
                        "a network \"type\" is \"none\", \"wifi\" or \"cellular\""),
       playNetwork},
  });
}

}  // namespace omvi::bridge
