/*
 * Provides one shared Screen per process, created lazily and discarded by a process reset hook.
 * The only state it keeps is the interface orientation. Every other value is read from the current
 * device profile on each call, so it follows profile changes without a refresh. Orientation
 * affects bounds, size classes and safe-area insets, but not nativeBounds or scale.
 */
#include "platform/uikit/Screen.h"

#include <mutex>

#include "platform/base/ProcessState.h"
#include "platform/uikit/Device.h"

namespace ui {
namespace {

// The slot is separate from mainScreen so the reset hook can clear it; the next call to mainScreen
// then builds a fresh Screen.
std::shared_ptr<Screen>& screenSlot() {
  static std::shared_ptr<Screen> screen;
  return screen;
}

}  // namespace

std::shared_ptr<Screen> Screen::mainScreen() {
  static std::once_flag once;
  std::call_once(
      once, [] { base::ProcessState::addResetHook("ui.Screen", [] { screenSlot().reset(); }); });
  // A Screen is created on the first call and again after each reset.
  if (!screenSlot()) screenSlot() = std::make_shared<Screen>();
  return screenSlot();
}

Screen::Screen() {
  // The screen starts in the device's current orientation. If that maps to Unknown, the Portrait
  // default stays.
  InterfaceOrientation o = interfaceOrientationFor(Device::currentDevice()->orientation());
  if (o != InterfaceOrientation::Unknown) interfaceOrientation_ = o;
}

cg::Rect Screen::bounds() const {
  cg::Size size = Device::currentDevice()->profile().screenSize;
  // Example: a 390x844 profile in landscape gives bounds of 844x390.
  if (isLandscape(interfaceOrientation_)) std::swap(size.width, size.height);
  return {{0, 0}, size};
}

cg::Rect Screen::nativeBounds() const {
  const DeviceProfile& p = Device::currentDevice()->profile();
  // Points are multiplied by the scale and never swapped, so 390x844 at scale 3 gives 1170x2532 in
  // any orientation.
  return {{0, 0}, {p.screenSize.width * p.scale, p.screenSize.height * p.scale}};
}

double Screen::scale() const { return Device::currentDevice()->profile().scale; }

TraitCollection Screen::traitCollection() const {
  const DeviceProfile& p = Device::currentDevice()->profile();
  TraitCollection t;
  t.userInterfaceIdiom = p.idiom;
  t.userInterfaceStyle = p.interfaceStyle;
  t.displayScale = p.scale;
  // A Pad is Regular in both directions. Any other idiom is Compact/Compact in landscape and
  // Compact width with Regular height otherwise.
  if (p.idiom == UserInterfaceIdiom::Pad) {
    t.horizontalSizeClass = UserInterfaceSizeClass::Regular;
    t.verticalSizeClass = UserInterfaceSizeClass::Regular;
  } else if (isLandscape(interfaceOrientation_)) {
    t.horizontalSizeClass = UserInterfaceSizeClass::Compact;
    t.verticalSizeClass = UserInterfaceSizeClass::Compact;
  } else {
    t.horizontalSizeClass = UserInterfaceSizeClass::Compact;
    t.verticalSizeClass = UserInterfaceSizeClass::Regular;
  }
  return t;
}

void Screen::setInterfaceOrientation(InterfaceOrientation orientation) {
  // Unknown is ignored, so the previous orientation is kept.
  if (orientation != InterfaceOrientation::Unknown) interfaceOrientation_ = orientation;
}

EdgeInsets Screen::safeAreaInsets() const {
  return Device::currentDevice()->profile().safeAreaInsets(interfaceOrientation_);
}

UserInterfaceStyle Screen::userInterfaceStyle() const {
  return Device::currentDevice()->profile().interfaceStyle;
}

}  // namespace ui
