#pragma once

#include <memory>

#include "platform/uikit/View.h"

namespace ui {

class PanGestureRecognizer;
class ViewController;

// The card that holds a controller presented as a sheet. Its pan recogniser (added through the
// exchangeable addGestureRecognizer, as the device does) lets the user swipe the sheet down to
// dismiss it, unless the controller is modal in presentation. Main thread.
class DropShadowView : public View {
 public:
  explicit DropShadowView(const cg::Rect& frame = {});

  // Call once the view is owned: adds the dismiss pan for `controller`.
  void installDismissGesture(const std::shared_ptr<ViewController>& controller);
  const std::shared_ptr<PanGestureRecognizer>& dismissPanGestureRecognizer() const { return pan_; }

 private:
  std::shared_ptr<PanGestureRecognizer> pan_;
};

}  // namespace ui
