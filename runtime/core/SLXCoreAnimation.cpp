/*
 * Runs show and hide animations on a view and tells weakly held delegates when each one ends.
 * animate first adds the delegate to the mutex-guarded tracked list, sets the view's starting
 * state and animates it to its end state. On completion it puts back the original frame and alpha,
 * runs the caller's callback and then calls tell. tell calls a delegate only while it is alive and
 * still listed, so unTrackDelegate silences any animation still in flight.
 */
#include "runtime/core/SLXCoreAnimation.h"

#include <algorithm>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/View.h"

SLXCoreAnimation& SLXCoreAnimation::Instance() {
  static SLXCoreAnimation instance;
  return instance;
}

namespace {

// owner_before compares control blocks, so two weak pointers to one object still match here after
// that object has expired.
bool same(const std::weak_ptr<SLXCoreAnimationDelegate>& a,
          const std::weak_ptr<SLXCoreAnimationDelegate>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void SLXCoreAnimation::trackDelegate(const std::weak_ptr<SLXCoreAnimationDelegate>& delegate) {
  if (delegate.expired()) return;
  base::MutexLock lock(mutex_);
  // Dead entries are pruned on each add, and a delegate that is already listed is not added a
  // second time.
  std::erase_if(tracked_, [](const auto& each) { return each.expired(); });
  for (const auto& each : tracked_) {
    if (same(each, delegate)) return;
  }
  tracked_.push_back(delegate);
}

void SLXCoreAnimation::unTrackDelegate(const SLXCoreAnimationDelegate* delegate) {
  base::MutexLock lock(mutex_);
  std::erase_if(tracked_, [delegate](const auto& each) {
    auto target = each.lock();
    // Matching by address lets a caller untrack itself with a raw pointer; expired entries are
    // removed in the same pass.
    return !target || target.get() == delegate;
  });
}

bool SLXCoreAnimation::isTracked(const std::weak_ptr<SLXCoreAnimationDelegate>& delegate) {
  base::MutexLock lock(mutex_);
  for (const auto& each : tracked_) {
    if (same(each, delegate)) return true;
  }
  return false;
}

void SLXCoreAnimation::tell(const std::weak_ptr<SLXCoreAnimationDelegate>& delegate, bool finished,
                            const std::string& context) {
  auto target = delegate.lock();
  if (!target || !isTracked(delegate)) return;
  target->animationDidEnd(finished, context);
}

void SLXCoreAnimation::animate(const std::shared_ptr<ui::View>& view, const std::string& type,
                               double seconds, bool showing,
                               std::weak_ptr<SLXCoreAnimationDelegate> delegate,
                               const std::string& context,
                               ns::OnceFunction<void(bool finished)> done) {
  trackDelegate(delegate);
  auto finish = [this, delegate = std::move(delegate), context,
                 done = std::move(done)](bool finished) mutable {
    if (done) std::move(done)(finished);
    tell(delegate, finished, context);
  };
  const bool fade = type == "fade-in" || type == "fade-out";
  const bool slide = type == "slide-in-right" || type == "slide-out-right";
  // A missing view, a non-positive duration or a name such as "none" skips the animation but still
  // finishes on the main queue with finished true, so the callback never runs before animate
  // returns.
  if (!view || seconds <= 0 || (!fade && !slide)) {
    dispatch::MainQueue::shared()->async([finish = std::move(finish)]() mutable { finish(true); });
    return;
  }
  const cg::Rect rest = view->frame();
  const double alpha = view->alpha();
  cg::Rect away = rest;
  // away is the resting frame shifted right by its own width: x 0 with width 320 gives x 320.
  away.origin.x += rest.size.width;
  if (showing) {
    if (fade) view->setAlpha(0);
    if (slide) view->setFrame(away);
  }
  std::weak_ptr<ui::View> weakView = view;
  ui::View::animateWithDuration(
      seconds,
      [view, showing, fade, slide, rest, away, alpha] {
        if (fade) view->setAlpha(showing ? alpha : 0);
        if (slide) view->setFrame(showing ? rest : away);
      },
      [weakView, rest, alpha, finish = std::move(finish)](bool finished) mutable {
        if (auto v = weakView.lock()) {
          v->setFrame(rest);
          v->setAlpha(alpha);
        }
        finish(finished);
      });
}
