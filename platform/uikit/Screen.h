#pragma once

#include <memory>

#include "platform/graphics/EdgeInsets.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"
#include "platform/uikit/Orientation.h"
#include "platform/uikit/TraitCollection.h"

namespace ui {

// The device's screen. Its bounds follow the interface orientation (landscape swaps width and
// height), as windows and layouts see them. Main thread.
class Screen : public objc::Object {
 public:
  static std::shared_ptr<Screen> mainScreen();

  Screen();

  cg::Rect bounds() const;
  // Pixels of the upright screen.
  cg::Rect nativeBounds() const;
  double scale() const;
  double nativeScale() const { return scale(); }
  TraitCollection traitCollection() const;

  // The orientation the interface is drawn in; the application changes it when it rotates.
  InterfaceOrientation interfaceOrientation() const { return interfaceOrientation_; }
  void setInterfaceOrientation(InterfaceOrientation orientation);

  // The device's safe-area insets in the current interface orientation.
  EdgeInsets safeAreaInsets() const;

  UserInterfaceStyle userInterfaceStyle() const;

 private:
  InterfaceOrientation interfaceOrientation_ = InterfaceOrientation::Portrait;
};

}  // namespace ui
