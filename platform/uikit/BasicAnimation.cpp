#include "platform/uikit/BasicAnimation.h"

#include <algorithm>
#include <cmath>

namespace ca {

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath) {
  return std::make_shared<BasicAnimation>(std::move(keyPath));
}

double BasicAnimation::valueAtTime(double elapsed) const {
  const double* fromNumber = std::get_if<double>(&from_);
  const double* toNumber = std::get_if<double>(&to_);
  const double from = fromNumber ? *fromNumber : 0;
  const double to = toNumber ? *toNumber : from;
  const double duration = this->duration() > 0 ? this->duration() : 0.25;
  const double active = activeDuration();
  const double t = std::isfinite(active) ? std::min(std::max(elapsed, 0.0), active)
                                         : std::max(elapsed, 0.0);
  double rounds = std::floor(t / duration);
  double fraction = t / duration - rounds;
  if (std::isfinite(active) && t >= active && active > 0) {
    rounds -= 1;
    fraction = 1;
  }
  const double base = cumulative_ ? rounds * (to - from) : 0;
  return from + base + (to - from) * fraction;
}

std::optional<double> BasicAnimation::progressAt(double now) const {
  if (!isRunning()) return std::nullopt;
  double elapsed = now - beginTime();
  if (elapsed < 0 || elapsed >= activeDuration()) return std::nullopt;
  double d = duration() > 0 ? duration() : 0.25;
  if (autoreverses()) {
    double phase = std::fmod(elapsed, 2 * d) / d;
    return phase <= 1 ? phase : 2 - phase;
  }
  return std::fmod(elapsed, d) / d;
}

AnimationValue BasicAnimation::valueAt(double now, const AnimationValue& model) const {
  auto t = progressAt(now);
  if (!t) return model;
  const AnimationValue& from = std::holds_alternative<std::monostate>(from_) ? model : from_;
  const AnimationValue& to = std::holds_alternative<std::monostate>(to_) ? model : to_;
  return interpolate(from, to, *t);
}

}  // namespace ca
