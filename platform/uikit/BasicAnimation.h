#pragma once

#include <optional>
#include <string>

#include "platform/uikit/Animation.h"

namespace ca {

// An animation of one number-valued key path ("transform.rotation.z", "opacity", ...) from a
// value to a value; cumulative repeats carry on from where the last one ended. It keeps time as
// every Animation does; the value it reaches at a moment is valueAtTime. Main thread.
class BasicAnimation : public Animation {
 public:
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath);
  explicit BasicAnimation(std::string keyPath) : Animation(std::move(keyPath)) {}

  std::optional<double> fromValue() const { return fromValue_; }
  void setFromValue(std::optional<double> value) { fromValue_ = value; }
  std::optional<double> toValue() const { return toValue_; }
  void setToValue(std::optional<double> value) { toValue_ = value; }
  bool isCumulative() const { return cumulative_; }
  void setCumulative(bool cumulative) { cumulative_ = cumulative; }

  // The value `elapsed` seconds after the start (linear timing), from `fromValue` or 0.
  double valueAtTime(double elapsed) const;

 private:
  std::optional<double> fromValue_;
  std::optional<double> toValue_;
  bool cumulative_ = false;
};

}  // namespace ca
