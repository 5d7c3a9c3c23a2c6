#pragma once

namespace ui {

enum class UserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };
enum class UserInterfaceStyle { Unspecified = 0, Light = 1, Dark = 2 };
enum class UserInterfaceSizeClass { Unspecified = 0, Compact = 1, Regular = 2 };

// The environment a view or controller is shown in: device kind, scale, light or dark style,
// and the size classes of the current orientation. Plain value.
struct TraitCollection {
  UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Unspecified;
  UserInterfaceStyle userInterfaceStyle = UserInterfaceStyle::Unspecified;
  UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Unspecified;
  UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Unspecified;
  double displayScale = 0;

  bool operator==(const TraitCollection& other) const = default;
};

}  // namespace ui
