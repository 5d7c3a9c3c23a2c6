/*
 * Supplies the timing and interpolation math behind layer animations. Animation tracks start and
 * stop and reports them to its delegate and to a one-shot didStop block. BasicAnimation turns
 * media time into a cycle fraction with progressAt, eases it with progressForFraction (which
 * SpringAnimation replaces with a damped spring) and passes it to interpolate. interpolate and
 * offsetBy break values into numeric components, with transforms split into scale, shear, turn and
 * translation so that turns blend as angles, while paths blend point by point. valueAtTime is a
 * separate, number-only calculation without easing or autoreverse.
 */
#include "platform/uikit/Animation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainQueue.h"

namespace ca {

// Converts the clock's time since its epoch into seconds as a double.
double currentMediaTime() { return std::chrono::duration<double>(base::Clock::now()).count(); }

double Animation::activeDuration() const {
  // With duration 0.5, repeatCount 3 and autoreverse this gives 0.5 × 3 × 2 = 3 s; a zero or
  // negative repeat count counts as one pass.
  double d = duration_ > 0 ? duration_ : 0.25;
  double repeats = repeatCount_ > 0 ? repeatCount_ : 1;
  if (repeats == kRepeatForever) return kRepeatForever;
  double total = d * repeats;
  return autoreverses_ ? total * 2 : total;
}

void Animation::start(double now) {
  // A begin time set beforehand is kept, so an animation can start later than it is added; only an
  // unset (zero or negative) one takes now.
  if (beginTime_ <= 0) beginTime_ = now;
  running_ = true;
  if (auto d = delegate()) d->animationDidStart(*this);
}

void Animation::stop(bool finished) {
  // Guards against a second stop, so the delegate and the didStop block hear about the stop at
  // most once.
  if (stopped_) return;
  stopped_ = true;
  running_ = false;
  if (finished) {
    notifyStopped(true);
    return;
  }
  // An animation removed early hears about it on the next turn of the main loop, as on the
  // device: the code that removed it finishes first.
  auto self = std::static_pointer_cast<Animation>(shared_from_this());
  dispatch::MainQueue::shared()->async([self] { self->notifyStopped(false); });
}

void Animation::notifyStopped(bool finished) {
  if (auto d = delegate()) d->animationDidStop(*this, finished);
  if (didStop_) {
    // The block is moved out and cleared before it runs, so it cannot run again if running it
    // leads to another notification.
    auto didStop = std::move(didStop_);
    didStop_ = nullptr;
    didStop(finished);
  }
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// An interpolable value as numbers; `turn` is the index of an angle, if any.
struct Components {
  std::vector<double> values;
  // -1 when no component is an angle; only transforms set it, to 3.
  int turn = -1;
};

std::optional<Components> componentsOf(const AnimationValue& value) {
  if (const auto* n = std::get_if<double>(&value)) return Components{{*n}};
  if (const auto* p = std::get_if<cg::Point>(&value)) return Components{{p->x, p->y}};
  if (const auto* r = std::get_if<cg::Rect>(&value)) {
    return Components{{r->origin.x, r->origin.y, r->size.width, r->size.height}};
  }
  if (const auto* t = std::get_if<cg::AffineTransform>(&value)) {
    // Turn first, then the upper-triangular rest: [a c; b d] = R(turn) [sx k; 0 sy].
    double sx = std::hypot(t->a, t->b);
    double turn = sx > 0 ? std::atan2(t->b, t->a) : 0;
    double co = std::cos(turn), si = std::sin(turn);
    double k = t->c * co + t->d * si;
    double sy = -t->c * si + t->d * co;
    return Components{{sx, sy, k, turn, t->tx, t->ty}, 3};
  }
  return std::nullopt;
}

AnimationValue valueOf(const AnimationValue& like, const std::vector<double>& v) {
  if (std::holds_alternative<double>(like)) return v[0];
  if (std::holds_alternative<cg::Point>(like)) return cg::Point{v[0], v[1]};
  if (std::holds_alternative<cg::Rect>(like)) return cg::Rect{{v[0], v[1]}, {v[2], v[3]}};
  // Rebuilds the transform as R(turn) times [sx k; 0 sy], undoing the split made in componentsOf.
  double sx = v[0], sy = v[1], k = v[2], co = std::cos(v[3]), si = std::sin(v[3]);
  return cg::AffineTransform{sx * co, sx * si, k * co - sy * si, k * si + sy * co, v[4], v[5]};
}

// `to` − `from` component by component, a turn taken the short way round.
std::optional<std::vector<double>> difference(const AnimationValue& to,
                                              const AnimationValue& from) {
  // Values of different kinds, or of kinds without components such as paths or the empty value,
  // have no difference.
  if (to.index() != from.index()) return std::nullopt;
  auto a = componentsOf(to);
  auto b = componentsOf(from);
  if (!a || !b) return std::nullopt;
  std::vector<double> d(a->values.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = a->values[i] - b->values[i];
  if (a->turn >= 0) {
    double& turn = d[static_cast<std::size_t>(a->turn)];
    // std::remainder brings the angle difference into [-π, π], so going from 350° to 10° turns
    // +20° rather than -340°.
    turn = std::remainder(turn, 2 * kPi);
    // Half a turn either way: keep the sign the angles gave.
    if (std::abs(std::abs(turn) - kPi) < 1e-12)
      turn = std::copysign(kPi, a->values[3] - b->values[3]);
  }
  return d;
}

AnimationValue moved(const AnimationValue& base, const std::vector<double>& by, double t) {
  auto c = componentsOf(base);
  // Callers reach this only after difference succeeded for a value of the same kind as base, so
  // the components exist.
  std::vector<double> v = c->values;
  for (std::size_t i = 0; i < v.size(); ++i) v[i] += by[i] * t;
  return valueOf(base, v);
}

AnimationValue interpolatePaths(const cg::Path& a, const cg::Path& b, double t) {
  const auto& ea = a.elements();
  const auto& eb = b.elements();
  bool alike = ea.size() == eb.size();
  for (std::size_t i = 0; alike && i < ea.size(); ++i) alike = ea[i].type == eb[i].type;
  // Paths that differ in element count or in any element's type cannot be matched: they show a at
  // t ≤ 0 and b for any t above 0.
  if (!alike) return t <= 0 ? a : b;
  cg::Path path;
  for (std::size_t i = 0; i < ea.size(); ++i) {
    cg::Point p[3];
    // All three points are blended for every element; the switch below uses only as many as the
    // element type needs.
    for (int k = 0; k < 3; ++k) {
      p[k] = {ea[i].points[k].x + (eb[i].points[k].x - ea[i].points[k].x) * t,
              ea[i].points[k].y + (eb[i].points[k].y - ea[i].points[k].y) * t};
    }
    switch (ea[i].type) {
      case cg::Path::ElementType::MoveToPoint:
        path.moveTo(p[0].x, p[0].y);
        break;
      case cg::Path::ElementType::AddLineToPoint:
        path.addLineTo(p[0].x, p[0].y);
        break;
      case cg::Path::ElementType::AddQuadCurveToPoint:
        path.addQuadCurveTo(p[0].x, p[0].y, p[1].x, p[1].y);
        break;
      case cg::Path::ElementType::AddCurveToPoint:
        path.addCurveTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
      case cg::Path::ElementType::CloseSubpath:
        path.closeSubpath();
        break;
    }
  }
  return path;
}

}  // namespace

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t) {
  if (const auto* a = std::get_if<cg::Path>(&from)) {
    if (const auto* b = std::get_if<cg::Path>(&to)) return interpolatePaths(*a, *b, t);
  }
  if (auto d = difference(to, from)) return moved(from, *d, t);
  // Unlike or empty values jump: from only at t ≤ 0, to for any t above 0.
  return t <= 0 ? from : to;
}

AnimationValue offsetBy(const AnimationValue& base, const AnimationValue& value,
                        const AnimationValue& reference) {
  if (base.index() != value.index()) return base;
  // With base 10, value 3 and reference 5 the difference is -2, so the result is 8.
  auto d = difference(value, reference);
  if (!d) return base;
  return moved(base, *d, 1);
}

double TimingFunction::valueAt(double x) const {
  // Fractions outside 0 to 1 are clamped, so the curve is never extrapolated.
  x = std::clamp(x, 0.0, 1.0);
  // The curve's x is monotonic in its parameter: find the parameter by bisection.
  auto bezier = [](double p1, double p2, double s) {
    double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
  };
  double lo = 0, hi = 1, s = x;
  // Sixty halvings narrow the parameter bracket to 2^-60; the progress is the curve's y at that
  // parameter. For easeInEaseOut, x = 0.5 finds s = 0.5 and gives progress 0.5.
  for (int i = 0; i < 60; ++i) {
    s = (lo + hi) / 2;
    if (bezier(x1, x2, s) < x) {
      lo = s;
    } else {
      hi = s;
    }
  }
  return bezier(y1, y2, (lo + hi) / 2);
}

std::optional<double> BasicAnimation::progressAt(double now) const {
  if (!isRunning()) return std::nullopt;
  double elapsed = now - beginTime();
  // Before the begin time, or once the active span is over, there is no progress, so valueAt shows
  // the model value.
  if (elapsed < 0 || elapsed >= activeDuration()) return std::nullopt;
  double d = duration() > 0 ? duration() : 0.25;
  if (autoreverses()) {
    // With duration 1 and autoreverse, elapsed 1.5 gives phase 1.5 and progress 0.5 on the way
    // back.
    double phase = std::fmod(elapsed, 2 * d) / d;
    return phase <= 1 ? phase : 2 - phase;
  }
  return std::fmod(elapsed, d) / d;
}

AnimationValue BasicAnimation::valueAt(double now, const AnimationValue& model) const {
  auto t = progressAt(now);
  if (!t) return model;
  // An unset end stands for the model value, so an animation with only one end runs from or to
  // what the layer holds.
  const AnimationValue& from = std::holds_alternative<std::monostate>(from_) ? model : from_;
  const AnimationValue& to = std::holds_alternative<std::monostate>(to_) ? model : to_;
  if (cumulative_ && std::holds_alternative<double>(from) && std::holds_alternative<double>(to)) {
    double d = duration() > 0 ? duration() : 0.25;
    // Each completed cycle adds one whole from-to span, and no easing is applied: from 0 to 1 with
    // duration 1, 2.5 s after the begin time gives 2 + 0.5 = 2.5.
    double rounds = std::floor((now - beginTime()) / d);
    double a = std::get<double>(from), b = std::get<double>(to);
    return a + rounds * (b - a) + (b - a) * *t;
  }
  return interpolate(from, to, progressForFraction(*t));
}

double BasicAnimation::progressForFraction(double fraction) const {
  return timing_ ? timing_->valueAt(fraction) : fraction;
}

double SpringAnimation::progressForFraction(double fraction) const {
  // At or past the end the spring counts as settled, so the final value lands exactly on the end
  // value.
  if (fraction >= 1) return 1;
  const double d = duration() > 0 ? duration() : 0.25;
  const double t = std::max(fraction, 0.0) * d;
  // A zero or negative ratio counts as barely damped rather than undamped, so the swing still
  // decays.
  const double zeta = dampingRatio_ > 0 ? dampingRatio_ : 1e-3;
  // Stiff enough that what is left of the distance has fallen to a ten-thousandth at the end.
  const double omega = std::log(10000.0) / (std::min(zeta, 1.0) * d);
  const double v0 = initialVelocity_;
  // u is the distance still to go, starting at 1 and moving at −v0.
  double u = 0;
  // Below 1 the distance swings at the damped frequency wd inside a decaying envelope; the sine
  // term makes its starting slope −v0.
  if (zeta < 1) {
    double wd = omega * std::sqrt(1 - zeta * zeta);
    u = std::exp(-zeta * omega * t) *
        (std::cos(wd * t) + (zeta * omega - v0) / wd * std::sin(wd * t));
  } else if (zeta == 1) {
    u = (1 + (omega - v0) * t) * std::exp(-omega * t);
  } else {
    double root = omega * std::sqrt(zeta * zeta - 1);
    double r1 = -zeta * omega + root, r2 = -zeta * omega - root;
    // The two real roots are weighted so that u starts at 1 with slope −v0: (1 − c2)·r1 + c2·r2 =
    // −v0.
    double c2 = (-v0 - r1) / (r2 - r1);
    u = (1 - c2) * std::exp(r1 * t) + c2 * std::exp(r2 * t);
  }
  // With v0 = 0, ζ = 1 and fraction 0.5 of 1 s, ω ≈ 9.21 and u ≈ (1 + 4.61)·e^(−4.61) ≈ 0.056,
  // giving progress 0.944.
  return 1 - u;
}

double BasicAnimation::valueAtTime(double elapsed) const {
  // An end that is not a number falls back: from becomes 0 and to becomes from, so a missing
  // toValue gives a constant.
  const double from = std::holds_alternative<double>(from_) ? std::get<double>(from_) : 0.0;
  const double to = std::holds_alternative<double>(to_) ? std::get<double>(to_) : from;
  const double d = duration() > 0 ? duration() : 0.25;
  const double active = activeDuration();
  const double t =
      std::isfinite(active) ? std::clamp(elapsed, 0.0, active) : std::max(elapsed, 0.0);
  double rounds = std::floor(t / d);
  double fraction = t / d - rounds;
  // At the very end t/d is a whole number, which would read as fraction 0 of a new round; stepping
  // back one round with fraction 1 holds the final value. Duration 1, repeatCount 2 and cumulative
  // from 0 to 1 give, at t = 2, rounds 1, fraction 1 and value 2.
  if (std::isfinite(active) && t >= active && active > 0) {
    rounds -= 1;
    fraction = 1;
  }
  const double base = cumulative_ ? rounds * (to - from) : 0;
  return from + base + (to - from) * fraction;
}

}  // namespace ca
