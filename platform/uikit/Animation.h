#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"

namespace ca {

class Animation;

// Seconds on the process clock (base::Clock), the time base of every animation.
double currentMediaTime();

// Told when an animation starts and when it stops, finished or removed early.
class AnimationDelegate {
 public:
  virtual void animationDidStart(Animation& animation) { (void)animation; }
  virtual void animationDidStop(Animation& animation, bool finished) {
    (void)animation;
    (void)finished;
  }

 protected:
  ~AnimationDelegate() = default;
};

// A timed change of one layer property. Model values change at once (a layer always shows its
// model values); an animation only keeps time: it runs from its begin time for its duration
// (times its repeat count, twice when it autoreverses) and then stops finished, unless it is
// removed from its layer first, which stops it unfinished. Main thread.
class Animation : public objc::Object {
 public:
  static constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

  Animation() = default;
  explicit Animation(std::string keyPath) : keyPath_(std::move(keyPath)) {}

  const std::string& keyPath() const { return keyPath_; }
  void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
  // 0 means the default of 0.25 s.
  double duration() const { return duration_; }
  void setDuration(double duration) { duration_ = duration; }
  // Absolute media time; 0 means "when added".
  double beginTime() const { return beginTime_; }
  void setBeginTime(double time) { beginTime_ = time; }
  double repeatCount() const { return repeatCount_; }
  void setRepeatCount(double count) { repeatCount_ = count; }
  bool autoreverses() const { return autoreverses_; }
  void setAutoreverses(bool value) { autoreverses_ = value; }
  bool isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(bool value) { removedOnCompletion_ = value; }

  std::shared_ptr<AnimationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AnimationDelegate> delegate) { delegate_ = std::move(delegate); }
  // Called once when the animation stops, after the delegate; for UIKit's block animations.
  void setDidStop(std::function<void(bool finished)> didStop) { didStop_ = std::move(didStop); }

  // Total active time: duration times repeats (doubled when autoreversing); infinite when it
  // repeats forever.
  double activeDuration() const;
  bool isRunning() const { return running_; }

 private:
  friend class Layer;

  // Called by the layer: once when added, once when it stops.
  void start(double now);
  void stop(bool finished);
  void notifyStopped(bool finished);

  std::string keyPath_;
  double duration_ = 0;
  double beginTime_ = 0;
  double repeatCount_ = 0;
  bool autoreverses_ = false;
  bool removedOnCompletion_ = true;
  bool running_ = false;
  bool stopped_ = false;
  std::weak_ptr<AnimationDelegate> delegate_;
  std::function<void(bool)> didStop_;
};

// A value of an animated property: a number ("opacity", "cornerRadius"), a point ("position"), a
// rectangle ("bounds"), a transform ("transform") or a path ("path"); empty when unset.
using AnimationValue =
    std::variant<std::monostate, double, cg::Path, cg::Point, cg::Rect, cg::AffineTransform>;

// The value `t` of the way from `from` to `to` (t may leave 0 to 1, as a spring's does). Numbers,
// points and rectangles move component by component; transforms move in scale, shear, turn
// (the short way round) and translation. Paths move point by point when they are made of the
// same elements; otherwise, like unlike values, they jump to `to`.
AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t);
// `base` moved by the difference `value` − `reference` (how additive animations stack); `base`
// when the three are not of one interpolable kind.
AnimationValue offsetBy(const AnimationValue& base, const AnimationValue& value,
                        const AnimationValue& reference);

// How an animation's time maps onto its progress: a cubic Bézier curve from (0, 0) to (1, 1)
// through two control points, as the device's media timing functions.
struct TimingFunction {
  double x1 = 0, y1 = 0, x2 = 1, y2 = 1;

  static TimingFunction linear() { return {0, 0, 1, 1}; }
  static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
  static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
  static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }

  // The progress at time fraction `x` (0 to 1).
  double valueAt(double x) const;
};

// An animation from one value to another, evenly over its duration. While it runs the layer
// shows the value it has reached (an unset end stands for the model value); before it begins and
// once it has stopped the layer shows its model value again, also when it is kept after it
// completes.
class BasicAnimation : public Animation {
 public:
  BasicAnimation() = default;
  explicit BasicAnimation(std::string keyPath) : Animation(std::move(keyPath)) {}
  static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath) {
    return std::make_shared<BasicAnimation>(std::move(keyPath));
  }

  const AnimationValue& fromValue() const { return from_; }
  void setFromValue(AnimationValue value) { from_ = std::move(value); }
  const AnimationValue& toValue() const { return to_; }
  void setToValue(AnimationValue value) { to_ = std::move(value); }
  // Cumulative repeats of a number carry on from where the last one ended (a spinner's turns).
  bool isCumulative() const { return cumulative_; }
  void setCumulative(bool cumulative) { cumulative_ = cumulative; }
  // Unset means linear.
  const std::optional<TimingFunction>& timingFunction() const { return timing_; }
  void setTimingFunction(std::optional<TimingFunction> timing) { timing_ = timing; }
  // An additive animation moves the value below it by (its value − `toValue`) instead of
  // replacing it, so that overlapping changes of one property stack without a jump.
  bool isAdditive() const { return additive_; }
  void setAdditive(bool additive) { additive_ = additive; }

  // The fraction (0 to 1) of the current cycle at media time `now`, or nothing when the
  // animation does not run at that time.
  std::optional<double> progressAt(double now) const;
  // What the property shows at `now` for the model value `model`; `model` when not running.
  AnimationValue valueAt(double now, const AnimationValue& model) const;
  // The eased progress for the time fraction `fraction` of a cycle.
  virtual double progressForFraction(double fraction) const;
  // The number reached `elapsed` seconds after the start (linear, no autoreverse), from
  // `fromValue` or 0, counting cumulative repeats; held at the end once the animation is over.
  double valueAtTime(double elapsed) const;

 private:
  AnimationValue from_;
  AnimationValue to_;
  bool cumulative_ = false;
  bool additive_ = false;
  std::optional<TimingFunction> timing_;
};

// A from/to animation that follows a damped spring over its duration: a damping ratio of 1
// settles without overshooting, smaller ratios swing past the end and back. The initial velocity
// is in whole distances per second. The spring is stiff enough to have settled at the end.
class SpringAnimation : public BasicAnimation {
 public:
  SpringAnimation() = default;
  explicit SpringAnimation(std::string keyPath) : BasicAnimation(std::move(keyPath)) {}

  double dampingRatio() const { return dampingRatio_; }
  void setDampingRatio(double ratio) { dampingRatio_ = ratio; }
  double initialVelocity() const { return initialVelocity_; }
  void setInitialVelocity(double velocity) { initialVelocity_ = velocity; }

  double progressForFraction(double fraction) const override;

 private:
  double dampingRatio_ = 1;
  double initialVelocity_ = 0;
};

}  // namespace ca
