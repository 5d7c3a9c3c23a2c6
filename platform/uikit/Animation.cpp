#include "platform/uikit/Animation.h"

#include <chrono>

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

}  // namespace ca
