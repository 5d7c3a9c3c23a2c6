#pragma once

#include <optional>
#include <string_view>

namespace ui {

// How the device is held, as its motion sensors report it.
enum class DeviceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,  // home button (or bottom edge) on the right
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6,
};

// How the interface is drawn. The landscape values are the device's swapped: turning the device
// left turns the interface right.
enum class InterfaceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 4,
  LandscapeRight = 3,
};

// Sets of interface orientations, one bit per orientation value.
using InterfaceOrientationMask = unsigned;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskPortrait = 1u << 1;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskPortraitUpsideDown = 1u << 2;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskLandscapeRight = 1u << 3;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskLandscapeLeft = 1u << 4;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskLandscape =
    kInterfaceOrientationMaskLandscapeLeft | kInterfaceOrientationMaskLandscapeRight;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskAll =
    kInterfaceOrientationMaskPortrait | kInterfaceOrientationMaskPortraitUpsideDown |
    kInterfaceOrientationMaskLandscape;
inline constexpr InterfaceOrientationMask kInterfaceOrientationMaskAllButUpsideDown =
    kInterfaceOrientationMaskPortrait | kInterfaceOrientationMaskLandscape;

inline constexpr InterfaceOrientationMask maskForOrientation(InterfaceOrientation o) {
  return o == InterfaceOrientation::Unknown ? 0u : 1u << static_cast<unsigned>(o);
}

inline constexpr bool isLandscape(InterfaceOrientation o) {
  return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
inline constexpr bool isPortrait(InterfaceOrientation o) {
  return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
inline constexpr bool isLandscape(DeviceOrientation o) {
  return o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
}

// The interface orientation that follows a device orientation; Unknown for face up or down.
inline constexpr InterfaceOrientation interfaceOrientationFor(DeviceOrientation o) {
  switch (o) {
    case DeviceOrientation::Portrait:
      return InterfaceOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown:
      return InterfaceOrientation::PortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft:
      return InterfaceOrientation::LandscapeRight;
    case DeviceOrientation::LandscapeRight:
      return InterfaceOrientation::LandscapeLeft;
    default:
      return InterfaceOrientation::Unknown;
  }
}

inline constexpr DeviceOrientation deviceOrientationFor(InterfaceOrientation o) {
  switch (o) {
    case InterfaceOrientation::Portrait:
      return DeviceOrientation::Portrait;
    case InterfaceOrientation::PortraitUpsideDown:
      return DeviceOrientation::PortraitUpsideDown;
    case InterfaceOrientation::LandscapeLeft:
      return DeviceOrientation::LandscapeRight;
    case InterfaceOrientation::LandscapeRight:
      return DeviceOrientation::LandscapeLeft;
    default:
      return DeviceOrientation::Unknown;
  }
}

// The interface orientation a profile or a script names ("portrait", "portraitUpsideDown",
// "landscapeLeft", "landscapeRight"); nothing for another name. The names are the interface's, as
// pages read them: "landscapeLeft" has the device's bottom edge (its home button) on the left.
inline constexpr std::optional<InterfaceOrientation> interfaceOrientationNamed(
    std::string_view name) {
  if (name == "portrait") return InterfaceOrientation::Portrait;
  if (name == "portraitUpsideDown") return InterfaceOrientation::PortraitUpsideDown;
  if (name == "landscapeLeft") return InterfaceOrientation::LandscapeLeft;
  if (name == "landscapeRight") return InterfaceOrientation::LandscapeRight;
  return std::nullopt;
}

}  // namespace ui
