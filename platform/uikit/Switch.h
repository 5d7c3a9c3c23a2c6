#pragma once

#include <optional>

#include "platform/uikit/Control.h"

namespace ui {

// An on/off control of the device's fixed size (51 x 31 points); a tap flips it and sends
// value-changed. Setting the value from code sends nothing. Main thread.
class Switch : public Control {
 public:
  static constexpr double kWidth = 51;
  static constexpr double kHeight = 31;

  explicit Switch(const cg::Rect& frame = {});

  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::optional<Color> onTintColor() const { return onTint_; }
  void setOnTintColor(std::optional<Color> color);
  std::optional<Color> thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::optional<Color> color);

  void endTrackingWithTouch(const Touch& touch, const Event* event) override;
  bool blocksGestureRecognizerOfAncestor(const GestureRecognizer& recognizer) const override;
  cg::Size sizeThatFits(const cg::Size& size) const override;
  void drawRect(const cg::Rect& rect) override;

 private:
  bool on_ = false;
  std::optional<Color> onTint_;
  std::optional<Color> thumbTint_;
};

}  // namespace ui
