/*
 * Checks a device-profile JSON object against fixed key lists and value shapes, returning the
 * first problem as a message or nothing. unknownKey checks the top-level names first, then the
 * names inside "permissions" and "permissionAnswers". badScreenValue checks the values of the
 * screen and system keys in the object's iteration order and stops at the first bad one. The
 * messages quote keys as JSON strings and, for unknown names, add the nearest known name through
 * omvi::bridge::nearestHint.
 */
#include "app/HostProfileKeys.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Json.h"
#include "runtime/bridge/Choices.h"

namespace HostProfileKeys {

namespace {

bool known(const std::string& key, const std::vector<std::string>& keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Dumping a Json string gives its quoted, escaped form: width becomes "width".
std::string quoted(const std::string& text) { return Json(text).dump(); }

std::string unknown(const std::string& where, const std::string& key,
                    const std::vector<std::string>& keys) {
  // When where is not empty it ends with a space, so the message reads like: unknown key "screen"
  // "widht".
  return "unknown key " + where + quoted(key) +
         omvi::bridge::nearestHint(key, keys, "; the nearest known key is ");
}

// `"key": VALUE is not VALID`.
std::string wrong(const std::string& key, const Json& value, const std::string& valid) {
  return quoted(key) + ": " + value.dump() + " is not " + valid;
}

bool isSize(const Json& value) {
  // NaN and infinities are refused, negatives are refused, and 0 is accepted.
  return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0;
}

// An object whose keys are among `keys` and whose values are sizes (points, 0 or more).
std::optional<std::string> sizes(const std::string& key, const Json& value,
                                 const std::vector<std::string>& keys) {
  const std::string valid =
      "an object of " + omvi::bridge::eitherOf(keys) + ", each a number of 0 or more";
  if (!value.is_object()) return wrong(key, value, valid);
  // The entries are checked in the object's iteration order, and the first unknown or bad one is
  // reported.
  for (const auto& [name, size] : value.items()) {
    if (!known(name, keys)) return unknown(quoted(key) + " ", name, keys);
    // The message names the dotted path: "screen.width": -1 is not a number of 0 or more.
    if (!isSize(size)) return wrong(key + "." + name, size, "a number of 0 or more");
  }
  return std::nullopt;
}

std::optional<std::string> oneOf(const std::string& key, const Json& value,
                                 const std::vector<std::string>& values) {
  // A value that is not a string gets the same message as an unlisted string.
  if (value.is_string() && known(value.get<std::string>(), values)) return std::nullopt;
  return wrong(key, value, omvi::bridge::eitherOf(values));
}

const std::vector<std::string> kOrientations = {"portrait", "portraitUpsideDown", "landscapeLeft",
                                                "landscapeRight"};

}  // namespace

const std::vector<std::string>& topKeys() {
  // The screen and system (ui::DeviceProfile), then what hostapp and the simulated devices read.
  static const std::vector<std::string> keys = {"screen",
                                                "idiom",
                                                "systemName",
                                                "systemVersion",
                                                "model",
                                                "name",
                                                "interfaceStyle",
                                                "orientation",
                                                "safeAreaInsets",
                                                "statusBarHeight",
                                                "keyboardHeight",
                                                "deviceType",
                                                "trustedCertificates",
                                                "permissions",
                                                "permissionAnswers",
                                                "photoLibrary",
                                                "musicLibrary",
                                                "network",
                                                "camera",
                                                "microphone",
                                                "audioOutput",
                                                "streamApp",
                                                "sensors",
                                                "cloudDrive",
                                                "documentPicker",
                                                "coachMarks"};
  return keys;
}

const std::vector<std::string>& services() {
  static const std::vector<std::string> names = {"photos",     "assetsLibrary", "camera",
                                                 "microphone", "notifications", "tracking"};
  return names;
}

const std::vector<std::string>& answeringServices() {
  static const std::vector<std::string> names = {"photos", "camera", "microphone", "notifications"};
  return names;
}

std::optional<std::string> unknownKey(const Json& profile) {
  for (const auto& [key, value] : profile.items()) {
    // Every top-level name is checked before any group, so an unknown top-level key is reported
    // even when a group also has one.
    if (!known(key, topKeys())) return unknown("", key, topKeys());
  }
  for (const char* group : {"permissions", "permissionAnswers"}) {
    auto names = profile.find(group);
    // A missing group, or one that is not an object, is skipped here. This function does not check
    // the group's own type.
    if (names == profile.end() || !names->is_object()) continue;
    // "permissions" takes every service, while "permissionAnswers" takes only the services that
    // ask the user.
    const auto& keys = std::string(group) == "permissions" ? services() : answeringServices();
    for (const auto& [key, value] : names->items()) {
      if (known(key, keys)) continue;
      // A real service that cannot be answered, such as "tracking" in "permissionAnswers", gets
      // its own explanation instead of a nearest-key hint.
      if (known(key, services())) {
        return quoted(group) + " has no " + quoted(key) + ": the user is never asked for it; it " +
               "takes " + omvi::bridge::eitherOf(keys);
      }
      return unknown(quoted(group) + " ", key, keys);
    }
  }
  return std::nullopt;
}

std::optional<std::string> badScreenValue(const Json& profile) {
  for (const auto& [key, value] : profile.items()) {
    std::optional<std::string> problem;
    if (key == "screen") {
      problem = sizes(key, value, {"width", "height", "scale"});
      // Once sizes has passed, scale is a number of 0 or more, so reading it as a double works
      // here. Only 0 still fails: {"scale": 0} passes sizes and is caught by this check.
      if (!problem && value.contains("scale") && value["scale"].get<double>() <= 0) {
        problem = wrong("screen.scale", value["scale"], "a number above 0");
      }
    } else if (key == "idiom") {
      problem = oneOf(key, value, {"phone", "pad"});
    } else if (key == "interfaceStyle") {
      problem = oneOf(key, value, {"light", "dark"});
    } else if (key == "orientation") {
      problem = oneOf(key, value, kOrientations);
    } else if (key == "systemName" || key == "systemVersion" || key == "model" || key == "name") {
      // Only the type is checked; any text is accepted.
      if (!value.is_string()) problem = wrong(key, value, "a text");
    } else if (key == "safeAreaInsets") {
      if (!value.is_object()) {
        problem = wrong(key, value, "an object of orientations, each with its insets");
      } else {
        for (const auto& [orientation, insets] : value.items()) {
          // Every orientation name must be one of the four, and its value must be an object of
          // top, left, bottom and right sizes.
          problem = known(orientation, kOrientations)
                        ? sizes(key + "." + orientation, insets, {"top", "left", "bottom", "right"})
                        : unknown(quoted(key) + " ", orientation, kOrientations);
          if (problem) break;
        }
      }
    } else if (key == "statusBarHeight" || key == "keyboardHeight") {
      problem = sizes(key, value, {"portrait", "landscape"});
    } else if (key == "deviceType") {
      // A value such as 2.5 fails; a whole number passes.
      if (!value.is_number_integer()) problem = wrong(key, value, "a whole number");
    }
    // Keys not named in the branches above pass this check untouched.
    if (problem) return problem;
  }
  return std::nullopt;
}

}  // namespace HostProfileKeys
