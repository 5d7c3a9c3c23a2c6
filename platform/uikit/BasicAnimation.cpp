#include "platform/uikit/BasicAnimation.h"

#include <cmath>

namespace ca {

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath) {
  return std::make_shared<BasicAnimation>(std::move(keyPath));
}

double BasicAnimation::valueAtTime(double elapsed) const {
  const double from = fromValue_.value_or(0);
  const double to = toValue_.value_or(from);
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

}  // namespace ca
