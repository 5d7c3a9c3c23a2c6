/*
 * Registers the "acceleration", "proximity" and "pickDocuments" events, and applies the profile's
 * sensor, cloud drive and document picker fields to the shared platform singletons. The event
 * checks are looser than the helpers used at play time: checkAcceleration accepts any number,
 * while accelerationOf also requires a finite one, and checkPickDocuments does not look inside
 * "urls". So a line that passed its check can still fail when it plays. applyProfile stops at the
 * first unusable value and keeps what it set before it.
 */
#include "runtime/bridge/DeviceInputs.h"

#include <cmath>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/sensors/SensorHardware.h"
#include "platform/uikit/DocumentPickerViewController.h"
#include "runtime/bridge/CommandTable.h"
#include "runtime/bridge/LineFields.h"
#include "runtime/bridge/PageBridge.h"
#include "runtime/bridge/PageCommand.h"

namespace omvi::bridge {

namespace {

// std::isfinite rejects infinities and NaN that a JSON number may hold.
bool isFiniteNumber(const Json& value) {
  return value.is_number() && std::isfinite(value.get<double>());
}

// {"x", "y", "z"} in g; missing axes are 0.
ns::Result<void> accelerationOf(const Json& json, sensors::Acceleration& out) {
  // Axes start at zero, so {"x": 1} gives (1, 0, 0).
  sensors::Acceleration value{0, 0, 0};
  double* axes[] = {&value.x, &value.y, &value.z};
  const char* names[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    auto it = json.find(names[i]);
    if (it == json.end()) continue;
    if (!isFiniteNumber(*it)) {
      return lineError(std::string("\"") + names[i] + "\" is an acceleration in g");
    }
    *axes[i] = it->get<double>();
  }
  // `out` is written only when every present axis is usable.
  out = value;
  return {};
}

// {"urls": [PATH or URL, ...]} or {"cancel": true}.
ns::Result<void> documentChoiceOf(const Json& json,
                                  ui::DocumentPickerViewController::UserChoice& out) {
  ui::DocumentPickerViewController::UserChoice choice;
  // Only a literal true cancels; "cancel": false falls through to the "urls" check.
  if (json.value("cancel", Json()) == Json(true)) {
    choice.cancel = true;
    out = choice;
    return {};
  }
  auto urls = json.find("urls");
  bool ok = urls != json.end() && urls->is_array();
  // When "urls" is missing or not an array, the loop runs over an empty array and `ok` stays
  // false. An empty array passes and picks no documents.
  for (const auto& url : ok ? *urls : Json::array()) {
    if (!url.is_string() || url.get<std::string>().empty()) {
      ok = false;
      break;
    }
    choice.documents.push_back(url.get<std::string>());
  }
  if (!ok) {
    return lineError("a document pick is {\"urls\": [paths or URLs]} or {\"cancel\": true}");
  }
  out = choice;
  return {};
}

}  // namespace

namespace {

ns::Result<void> checkAcceleration(const Json& line) {
  for (const char* axis : {"x", "y", "z"}) {
    if (line.contains(axis) && !line[axis].is_number()) {
      return lineError(std::string("\"") + axis + "\" is an acceleration in g");
    }
  }
  return {};
}

// accelerationOf checks again and rejects non-finite axes that checkAcceleration let through.
ns::Result<void> playAcceleration(PageBridge&, const PageCommand& command) {
  sensors::Acceleration value;
  OMVI_TRY(accelerationOf(command.line, value));
  sensors::AccelerometerHardware::shared().setAcceleration(value);
  return {};
}

ns::Result<void> checkProximity(const Json& line) {
  if (line.value("near", Json()).is_boolean()) return {};
  return lineError("event \"proximity\" needs \"near\": true or false");
}

// Rechecks "near" so the play function never reads a missing or non-boolean value.
ns::Result<void> playProximity(PageBridge&, const PageCommand& command) {
  const Json& line = command.line;
  auto near = line.find("near");
  if (near == line.end() || !near->is_boolean()) {
    return lineError("event \"proximity\" needs \"near\": true or false");
  }
  sensors::ProximityHardware::shared().setNear(near->get<bool>());
  return {};
}

ns::Result<void> checkPickDocuments(const Json& line) {
  if (line.value("cancel", Json()) == Json(true)) return {};
  auto urls = line.find("urls");
  if (urls != line.end() && urls->is_array()) return {};
  return lineError("event \"pickDocuments\" needs \"urls\": [paths or URLs] or \"cancel\": true");
}

ns::Result<void> playPickDocuments(PageBridge&, const PageCommand& command) {
  ui::DocumentPickerViewController::UserChoice choice;
  OMVI_TRY(documentChoiceOf(command.line, choice));
  // The event's result is whatever chooseOnScreen answers.
  return ui::DocumentPickerViewController::chooseOnScreen(choice);
}

}  // namespace

void addDeviceInputCommands(CommandTable& table) {
  table.addEvents({
      {"acceleration", checkAcceleration, playAcceleration},
      {"proximity", checkProximity, playProximity},
      {"pickDocuments", checkPickDocuments, playPickDocuments},
  });
}

// Applies "cloudDrive", then "documentPicker", then "sensors", returning at the first unusable
// value.
ns::Result<void> DeviceInputs::applyProfile(const Json& profile) {
  if (auto cloud = profile.find("cloudDrive"); cloud != profile.end()) {
    if (!cloud->is_boolean()) {
      return lineError("\"cloudDrive\" is true or false");
    }
    ns::FileManager::setCloudDriveAvailable(cloud->get<bool>());
  }
  if (auto picker = profile.find("documentPicker"); picker != profile.end()) {
    ui::DocumentPickerViewController::UserChoice choice;
    if (!picker->is_object()) {
      return lineError("\"documentPicker\" is {\"urls\": [...]} or {\"cancel\": true}");
    }
    OMVI_TRY(documentChoiceOf(*picker, choice));
    ui::DocumentPickerViewController::setPreparedChoice(choice);
  }
  // Without "sensors" the profile succeeds once the cloud drive and picker are applied.
  auto group = profile.find("sensors");
  if (group == profile.end()) return {};
  if (!group->is_object()) {
    return lineError("\"sensors\" is an object");
  }
  // The presence flags are applied before "acceleration", whatever order the profile writes them
  // in.
  for (const char* key : {"accelerometer", "proximity"}) {
    auto it = group->find(key);
    if (it == group->end()) continue;
    if (!it->is_boolean()) {
      return lineError(std::string("\"sensors\": \"") + key + "\" is true or false");
    }
    if (std::string(key) == "accelerometer") {
      sensors::AccelerometerHardware::shared().setPresent(it->get<bool>());
    } else {
      sensors::ProximityHardware::shared().setPresence(it->get<bool>());
    }
  }
  // The reading is applied even when the profile marks the accelerometer absent.
  if (auto acceleration = group->find("acceleration"); acceleration != group->end()) {
    sensors::Acceleration value;
    if (!acceleration->is_object()) {
      return lineError("\"acceleration\" is {\"x\", \"y\", \"z\"} in g");
    }
    OMVI_TRY(accelerationOf(*acceleration, value));
    sensors::AccelerometerHardware::shared().setAcceleration(value);
  }
  return {};
}

}  // namespace omvi::bridge
