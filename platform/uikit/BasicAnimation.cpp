/*
 * Computes a basic animation's number at a time since it began, repeating the from-to span each
 * duration and, when cumulative, adding one span per finished round.
 */
#include "platform/uikit/BasicAnimation.h"

#include <algorithm>
#include <cmath>

namespace ca {

double BasicAnimation::valueAtTime(double elapsed) const {
  const double* fromNumber = std::get_if<double>(&fromValue());
  const double* toNumber = std::get_if<double>(&toValue());
  const double from = fromNumber ? *fromNumber : 0;
  const double to = toNumber ? *toNumber : from;
  const double duration = this->duration() > 0 ? this->duration() : 0.25;
  const double active = activeDuration();
  const double t = std::isfinite(active) ? std::min(std::max(elapsed, 0.0), active)
                                         : std::max(elapsed, 0.0);
  double rounds = std::floor(t / duration);
  double fraction = t / duration - rounds;
  // At the end of a finite active time the last round reads as finished: with from 0, to 10,
  // duration 1, active 2 and elapsed 2, floor gives round 2 at fraction 0, which would read 0;
  // this makes it round 1 at fraction 1, giving 10.
  if (std::isfinite(active) && t >= active && active > 0) {
    rounds -= 1;
    fraction = 1;
  }
  const double base = isCumulative() ? rounds * (to - from) : 0;
  return from + base + (to - from) * fraction;
}

}  // namespace ca
