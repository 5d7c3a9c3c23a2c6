#include "runtime/bridge/DeviceInputs.h"

#include <cmath>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/sensors/SensorHardware.h"
#include "platform/uikit/DocumentPickerViewController.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

namespace {

bool isFiniteNumber(const Json& value) {
  return value.is_number() && std::isfinite(value.get<double>());
}

// {"x", "y", "z"} in g; missing axes are 0.
bool accelerationOf(const Json& json, sensors::Acceleration& out, std::string& error) {
  sensors::Acceleration value{0, 0, 0};
  double* axes[] = {&value.x, &value.y, &value.z};
  const char* names[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    auto it = json.find(names[i]);
    if (it == json.end()) continue;
    if (!isFiniteNumber(*it)) {
      error = std::string("\"") + names[i] + "\" is an acceleration in g";
      return false;
    }
    *axes[i] = it->get<double>();
  }
  out = value;
  return true;
}

// {"urls": [PATH or URL, ...]} or {"cancel": true}.
bool documentChoiceOf(const Json& json, ui::DocumentPickerViewController::UserChoice& out,
                      std::string& error) {
  ui::DocumentPickerViewController::UserChoice choice;
  if (json.value("cancel", Json()) == Json(true)) {
    choice.cancel = true;
    out = choice;
    return true;
  }
  auto urls = json.find("urls");
  bool ok = urls != json.end() && urls->is_array();
  for (const auto& url : ok ? *urls : Json::array()) {
    if (!url.is_string() || url.get<std::string>().empty()) {
      ok = false;
      break;
    }
    choice.documents.push_back(url.get<std::string>());
  }
  if (!ok) {
    error = "a document pick is {\"urls\": [paths or URLs]} or {\"cancel\": true}";
    return false;
  }
  out = choice;
  return true;
}

}  // namespace

namespace {

bool playEvent(const std::string& name, const Json& line, std::string& error) {
  if (name == "acceleration") {
    sensors::Acceleration value;
    if (!accelerationOf(line, value, error)) return false;
    sensors::AccelerometerHardware::shared().setAcceleration(value);
    return true;
  }
  if (name == "proximity") {
    auto near = line.find("near");
    if (near == line.end() || !near->is_boolean()) {
      error = "event \"proximity\" needs \"near\": true or false";
      return false;
    }
    sensors::ProximityHardware::shared().setNear(near->get<bool>());
    return true;
  }
  if (name == "pickDocuments") {
    ui::DocumentPickerViewController::UserChoice choice;
    if (!documentChoiceOf(line, choice, error)) return false;
    return ui::DocumentPickerViewController::chooseOnScreen(choice, error);
  }
  error = "unknown event \"" + name + "\"";
  return false;
}

}  // namespace

void addDeviceInputCommands(CommandTable& table) {
  auto play = [](PageBridge&, const PageCommand& command, std::string& error) {
    return playEvent(command.text, command.line, error);
  };
  table.addEvent({"acceleration",
                  [](const Json& line, std::string& error) {
                    for (const char* axis : {"x", "y", "z"}) {
                      if (line.contains(axis) && !line[axis].is_number()) {
                        error = std::string("\"") + axis + "\" is an acceleration in g";
                        return false;
                      }
                    }
                    return true;
                  },
                  play});
  table.addEvent({"proximity",
                  [](const Json& line, std::string& error) {
                    if (line.value("near", Json()).is_boolean()) return true;
                    error = "event \"proximity\" needs \"near\": true or false";
                    return false;
                  },
                  play});
  table.addEvent(
      {"pickDocuments",
       [](const Json& line, std::string& error) {
         if (line.value("cancel", Json()) == Json(true)) return true;
         auto urls = line.find("urls");
         if (urls != line.end() && urls->is_array()) return true;
         error = "event \"pickDocuments\" needs \"urls\": [paths or URLs] or \"cancel\": true";
         return false;
       },
       play});
}

bool DeviceInputs::applyProfile(const Json& profile, std::string& error) {
  if (auto cloud = profile.find("cloudDrive"); cloud != profile.end()) {
    if (!cloud->is_boolean()) {
      error = "\"cloudDrive\" is true or false";
      return false;
    }
    ns::FileManager::setCloudDriveAvailable(cloud->get<bool>());
  }
  if (auto picker = profile.find("documentPicker"); picker != profile.end()) {
    ui::DocumentPickerViewController::UserChoice choice;
    if (!picker->is_object() || !documentChoiceOf(*picker, choice, error)) {
      if (error.empty()) error = "\"documentPicker\" is {\"urls\": [...]} or {\"cancel\": true}";
      return false;
    }
    ui::DocumentPickerViewController::setPreparedChoice(choice);
  }
  auto group = profile.find("sensors");
  if (group == profile.end()) return true;
  if (!group->is_object()) {
    error = "\"sensors\" is an object";
    return false;
  }
  for (const char* key : {"accelerometer", "proximity"}) {
    auto it = group->find(key);
    if (it == group->end()) continue;
    if (!it->is_boolean()) {
      error = std::string("\"sensors\": \"") + key + "\" is true or false";
      return false;
    }
    if (std::string(key) == "accelerometer") {
      sensors::AccelerometerHardware::shared().setPresent(it->get<bool>());
    } else {
      sensors::ProximityHardware::shared().setPresence(it->get<bool>());
    }
  }
  if (auto acceleration = group->find("acceleration"); acceleration != group->end()) {
    sensors::Acceleration value;
    if (!acceleration->is_object() || !accelerationOf(*acceleration, value, error)) {
      if (error.empty()) error = "\"acceleration\" is {\"x\", \"y\", \"z\"} in g";
      return false;
    }
    sensors::AccelerometerHardware::shared().setAcceleration(value);
  }
  return true;
}

}  // namespace omvi::bridge
