#pragma once

#include <map>
#include <memory>
#include <optional>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/Control.h"

namespace ui {

// A value between a minimum and a maximum chosen by dragging the thumb along a track; sends
// value-changed while dragging (or once at the end when not continuous). Keeps horizontal drags
// from the pan recognisers of the views around it. Main thread.
class Slider : public Control {
 public:
  static constexpr double kThumbSize = 28;

  explicit Slider(const cg::Rect& frame = {});

  double value() const { return value_; }
  void setValue(double value, bool animated = false);
  double minimumValue() const { return minimum_; }
  void setMinimumValue(double value);
  double maximumValue() const { return maximum_; }
  void setMaximumValue(double value);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool continuous) { continuous_ = continuous; }
  std::optional<Color> minimumTrackTintColor() const { return minimumTrackTint_; }
  void setMinimumTrackTintColor(std::optional<Color> color);
  std::optional<Color> maximumTrackTintColor() const { return maximumTrackTint_; }
  void setMaximumTrackTintColor(std::optional<Color> color);
  std::optional<Color> thumbTintColor() const { return thumbTint_; }
  void setThumbTintColor(std::optional<Color> color);
  void setThumbImage(std::shared_ptr<Image> image, ControlState state);
  std::shared_ptr<Image> thumbImageForState(ControlState state) const;

  // Geometry of the parts, in the slider's coordinates.
  cg::Rect trackRect() const;
  cg::Rect thumbRect() const;

  bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
  bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
  void endTrackingWithTouch(const Touch& touch, const Event* event) override;
  bool blocksGestureRecognizerOfAncestor(const GestureRecognizer& recognizer) const override;
  cg::Size sizeThatFits(const cg::Size& size) const override;
  void drawRect(const cg::Rect& rect) override;

 private:
  double valueAt(double x) const;

  double value_ = 0;
  double minimum_ = 0;
  double maximum_ = 1;
  bool continuous_ = true;
  std::optional<Color> minimumTrackTint_;
  std::optional<Color> maximumTrackTint_;
  std::optional<Color> thumbTint_;
  std::map<ControlState, std::shared_ptr<Image>> thumbImages_;
  double grabOffset_ = 0;
  bool thumbTracking_ = false;
  bool changedWhileTracking_ = false;
};

}  // namespace ui
