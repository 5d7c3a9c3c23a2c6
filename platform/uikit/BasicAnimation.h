#pragma once

#include <optional>
#include <string>

#include "platform/uikit/Animation.h"

namespace ca {

// An animation of one key path from a value to a value, evenly over its duration: numbers
// ("transform.rotation.z", "opacity", ...) or paths ("path"). An unset end stands for the model
// value. While it runs the layer shows the value it has reached for "opacity" and "path"; before
// it begins and once it has stopped the layer shows its model value again, also when it is kept
// after it completes. Cumulative repeats carry on from where the last one ended. Main thread.
class BasicAnimation : public Animation {
 public:
  BasicAnimation() = default;
  explicit BasicAnimation(std::string keyPath) : Animation(std::move(keyPath)) {}
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath);

  const AnimationValue& fromValue() const { return from_; }
  void setFromValue(AnimationValue value) { from_ = std::move(value); }
  const AnimationValue& toValue() const { return to_; }
  void setToValue(AnimationValue value) { to_ = std::move(value); }
  bool isCumulative() const { return cumulative_; }
  void setCumulative(bool cumulative) { cumulative_ = cumulative; }

  // The number `elapsed` seconds after the start (linear timing), from `fromValue` or 0.
  double valueAtTime(double elapsed) const;
  // The fraction (0 to 1) of the current cycle at media time `now`, or nothing when the
  // animation does not run at that time.
  std::optional<double> progressAt(double now) const;
  // What the property shows at `now` for the model value `model`; `model` when not running.
  AnimationValue valueAt(double now, const AnimationValue& model) const;

 private:
  AnimationValue from_;
  AnimationValue to_;
  bool cumulative_ = false;
};

}  // namespace ca
