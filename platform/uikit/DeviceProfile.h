#pragma once

#include <optional>
#include <string>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Size.h"
#include "platform/uikit/Orientation.h"
#include "platform/uikit/TraitCollection.h"

namespace ui {

// The simulated device: screen, kind, system version, safe areas and the bars and keyboard of
// each orientation. The defaults are a notched phone; a JSON profile overrides any of them (its
// keys and values: docs/reference.md, "The device profile").
// Plain value.
struct DeviceProfile {
  cg::Size screenSize{375, 812};  // points, held upright
  double scale = 3;
  UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
  std::string systemName = "iOS";
  std::string systemVersion = "15.0";
  std::string model = "iPhone";
  std::string name = "iPhone";
  UserInterfaceStyle interfaceStyle = UserInterfaceStyle::Light;
  DeviceOrientation orientation = DeviceOrientation::Portrait;
  EdgeInsets safeAreaPortrait{44, 0, 34, 0};
  EdgeInsets safeAreaPortraitUpsideDown{44, 0, 34, 0};
  EdgeInsets safeAreaLandscapeLeft{0, 44, 21, 44};
  EdgeInsets safeAreaLandscapeRight{0, 44, 21, 44};
  double statusBarHeightPortrait = 44;
  double statusBarHeightLandscape = 0;
  double keyboardHeightPortrait = 336;
  double keyboardHeightLandscape = 209;
  // The page runtime's model number of the device (16 to 30: the notched phones); nothing lets
  // the runtime tell it from the safe areas.
  std::optional<int> deviceType;

  // Keys missing from `json` keep their defaults; values of the wrong kind are ignored.
  static DeviceProfile fromJson(const Json& json);

  EdgeInsets safeAreaInsets(InterfaceOrientation orientation) const;
  double statusBarHeight(InterfaceOrientation orientation) const;
  double keyboardHeight(InterfaceOrientation orientation) const;
  // The system version's major number ("13.4" gives 13).
  int majorSystemVersion() const;
};

}  // namespace ui
