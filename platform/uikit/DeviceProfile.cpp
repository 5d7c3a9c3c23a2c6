/*
 * Builds a DeviceProfile from a JSON object by laying the keys it recognizes over the defaults.
 * The read helpers change a field only when its key exists and holds the expected kind of value.
 * The per-orientation accessors then pick a safe area, a status bar height or a keyboard height
 * for an interface orientation.
 */
#include "platform/uikit/DeviceProfile.h"

#include <cstdlib>

#include "platform/foundation/Json.h"

namespace ui {
namespace {

// A missing key or a non-number leaves `out` as it was.
void readNumber(const Json& json, const char* key, double& out) {
  auto it = json.find(key);
  if (it != json.end() && it->is_number()) out = it->get<double>();
}

void readString(const Json& json, const char* key, std::string& out) {
  auto it = json.find(key);
  if (it != json.end() && it->is_string()) out = it->get<std::string>();
}

// Each of the four sides is optional, so {"top": 20} changes only the top inset.
void readInsets(const Json& json, const char* key, EdgeInsets& out) {
  auto it = json.find(key);
  if (it == json.end() || !it->is_object()) return;
  readNumber(*it, "top", out.top);
  readNumber(*it, "left", out.left);
  readNumber(*it, "bottom", out.bottom);
  readNumber(*it, "right", out.right);
}

// Expects an object such as {"portrait": 44, "landscape": 0}. Either half may be left out.
void readPair(const Json& json, const char* key, double& portrait, double& landscape) {
  auto it = json.find(key);
  if (it == json.end() || !it->is_object()) return;
  readNumber(*it, "portrait", portrait);
  readNumber(*it, "landscape", landscape);
}

}  // namespace

DeviceProfile DeviceProfile::fromJson(const Json& json) {
  DeviceProfile p;
  // Anything but an object yields the default profile.
  if (!json.is_object()) return p;
  if (auto it = json.find("screen"); it != json.end() && it->is_object()) {
    readNumber(*it, "width", p.screenSize.width);
    readNumber(*it, "height", p.screenSize.height);
    readNumber(*it, "scale", p.scale);
  }
  std::string text;
  readString(json, "idiom", text);
  // Idiom text other than "pad" or "phone" leaves the default idiom.
  if (text == "pad") p.idiom = UserInterfaceIdiom::Pad;
  if (text == "phone") p.idiom = UserInterfaceIdiom::Phone;
  // A pad is an iPad unless the profile names its model.
  if (p.idiom == UserInterfaceIdiom::Pad) p.model = p.name = "iPad";
  // Read after the pad default, so an explicit model or name in the profile replaces "iPad".
  readString(json, "systemName", p.systemName);
  readString(json, "systemVersion", p.systemVersion);
  readString(json, "model", p.model);
  readString(json, "name", p.name);
  // Cleared so that a missing key cannot compare against the text left by the previous key.
  text.clear();
  readString(json, "interfaceStyle", text);
  if (text == "dark") p.interfaceStyle = UserInterfaceStyle::Dark;
  if (text == "light") p.interfaceStyle = UserInterfaceStyle::Light;
  text.clear();
  readString(json, "orientation", text);
  // The profile names how the interface starts; the device is held so that it shows so.
  if (auto named = interfaceOrientationNamed(text)) p.orientation = deviceOrientationFor(*named);
  if (auto it = json.find("safeAreaInsets"); it != json.end() && it->is_object()) {
    readInsets(*it, "portrait", p.safeAreaPortrait);
    readInsets(*it, "portraitUpsideDown", p.safeAreaPortraitUpsideDown);
    readInsets(*it, "landscapeLeft", p.safeAreaLandscapeLeft);
    readInsets(*it, "landscapeRight", p.safeAreaLandscapeRight);
  }
  readPair(json, "statusBarHeight", p.statusBarHeightPortrait, p.statusBarHeightLandscape);
  readPair(json, "keyboardHeight", p.keyboardHeightPortrait, p.keyboardHeightLandscape);
  // Only integers are accepted, so 16.0 leaves deviceType empty.
  if (auto it = json.find("deviceType"); it != json.end() && it->is_number_integer()) {
    p.deviceType = it->get<int>();
  }
  // A scale of 0 or below, from the defaults or from JSON, becomes 1.
  if (p.scale <= 0) p.scale = 1;
  return p;
}

EdgeInsets DeviceProfile::safeAreaInsets(InterfaceOrientation orientation) const {
  switch (orientation) {
    case InterfaceOrientation::PortraitUpsideDown:
      return safeAreaPortraitUpsideDown;
    case InterfaceOrientation::LandscapeLeft:
      return safeAreaLandscapeLeft;
    case InterfaceOrientation::LandscapeRight:
      return safeAreaLandscapeRight;
    default:
      // Portrait and any other value, such as an unknown orientation, use the portrait insets.
      return safeAreaPortrait;
  }
}

double DeviceProfile::statusBarHeight(InterfaceOrientation orientation) const {
  return isLandscape(orientation) ? statusBarHeightLandscape : statusBarHeightPortrait;
}

double DeviceProfile::keyboardHeight(InterfaceOrientation orientation) const {
  return isLandscape(orientation) ? keyboardHeightLandscape : keyboardHeightPortrait;
}

// atoi reads the leading digits: "15.0" gives 15, and text that starts with no digit gives 0.
int DeviceProfile::majorSystemVersion() const { return std::atoi(systemVersion.c_str()); }

}  // namespace ui
