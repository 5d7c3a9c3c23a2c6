#include "platform/uikit/Animation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainQueue.h"

namespace ca {

double currentMediaTime() { return std::chrono::duration<double>(base::Clock::now()).count(); }

double Animation::activeDuration() const {
  double d = duration_ > 0 ? duration_ : 0.25;
  double repeats = repeatCount_ > 0 ? repeatCount_ : 1;
  if (repeats == kRepeatForever) return kRepeatForever;
  double total = d * repeats;
  return autoreverses_ ? total * 2 : total;
}

void Animation::start(double now) {
  if (beginTime_ <= 0) beginTime_ = now;
  running_ = true;
  if (auto d = delegate()) d->animationDidStart(*this);
}

void Animation::stop(bool finished) {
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
    auto didStop = std::move(didStop_);
    didStop_ = nullptr;
    didStop(finished);
  }
}

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t) {
  if (const auto* a = std::get_if<double>(&from)) {
    if (const auto* b = std::get_if<double>(&to)) return *a + (*b - *a) * t;
  }
  if (const auto* a = std::get_if<cg::Path>(&from)) {
    if (const auto* b = std::get_if<cg::Path>(&to)) {
      const auto& ea = a->elements();
      const auto& eb = b->elements();
      bool alike = ea.size() == eb.size();
      for (std::size_t i = 0; alike && i < ea.size(); ++i) alike = ea[i].type == eb[i].type;
      if (alike) {
        cg::Path path;
        for (std::size_t i = 0; i < ea.size(); ++i) {
          cg::Point p[3];
          for (int k = 0; k < 3; ++k) {
            p[k] = {ea[i].points[k].x + (eb[i].points[k].x - ea[i].points[k].x) * t,
                    ea[i].points[k].y + (eb[i].points[k].y - ea[i].points[k].y) * t};
          }
          switch (ea[i].type) {
            case cg::Path::ElementType::MoveToPoint: path.moveTo(p[0].x, p[0].y); break;
            case cg::Path::ElementType::AddLineToPoint: path.addLineTo(p[0].x, p[0].y); break;
            case cg::Path::ElementType::AddQuadCurveToPoint:
              path.addQuadCurveTo(p[0].x, p[0].y, p[1].x, p[1].y);
              break;
            case cg::Path::ElementType::AddCurveToPoint:
              path.addCurveTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
              break;
            case cg::Path::ElementType::CloseSubpath: path.closeSubpath(); break;
          }
        }
        return path;
      }
    }
  }
  return t <= 0 ? from : to;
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
  if (cumulative_ && std::holds_alternative<double>(from) && std::holds_alternative<double>(to)) {
    double d = duration() > 0 ? duration() : 0.25;
    double rounds = std::floor((now - beginTime()) / d);
    double a = std::get<double>(from), b = std::get<double>(to);
    return a + rounds * (b - a) + (b - a) * *t;
  }
  return interpolate(from, to, *t);
}

double BasicAnimation::valueAtTime(double elapsed) const {
  const double from = std::holds_alternative<double>(from_) ? std::get<double>(from_) : 0.0;
  const double to = std::holds_alternative<double>(to_) ? std::get<double>(to_) : from;
  const double d = duration() > 0 ? duration() : 0.25;
  const double active = activeDuration();
  const double t = std::isfinite(active) ? std::clamp(elapsed, 0.0, active) : std::max(elapsed, 0.0);
  double rounds = std::floor(t / d);
  double fraction = t / d - rounds;
  if (std::isfinite(active) && t >= active && active > 0) {
    rounds -= 1;
    fraction = 1;
  }
  const double base = cumulative_ ? rounds * (to - from) : 0;
  return from + base + (to - from) * fraction;
}

}  // namespace ca
