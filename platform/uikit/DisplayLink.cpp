/*
 * Drives display links with dispatch timers on the main queue. A process-wide set is the run
 * loop's strong hold on each added link. update() starts or stops a link's timer to match its
 * valid, added and paused flags, and fire re-checks those flags and the target before calling
 * back. A process reset invalidates every held link.
 */
#include "platform/uikit/DisplayLink.h"

#include <chrono>
#include <mutex>
#include <set>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"

namespace ca {
namespace {

// The main run loop's hold on the display links added to it.
std::set<std::shared_ptr<DisplayLink>>& runLoopLinks() {
  // Never destroyed: views still on screen invalidate their links when the app's windows go at
  // exit, after the other statics.
  static auto& links = *new std::set<std::shared_ptr<DisplayLink>>();
  // The reset hook is registered once. It moves the set out first, so the erase inside invalidate
  // never touches the set being walked, and the links are released when `held` goes.
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ca.DisplayLink", [] {
      auto held = std::move(links);
      links.clear();
      for (const auto& link : held) link->invalidate();
    });
  });
  return links;
}

// Clock duration to seconds as a double, for timestamps.
double seconds(base::Clock::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::shared_ptr<DisplayLink> DisplayLink::create(std::weak_ptr<const void> target,
                                                 Callback callback) {
  return std::make_shared<DisplayLink>(std::move(target), std::move(callback));
}

DisplayLink::DisplayLink(std::weak_ptr<const void> target, Callback callback)
    : target_(std::move(target)), callback_(std::move(callback)) {}

double DisplayLink::duration() const {
  // A preference of 0 means 60. 30 gives 1/30 s, and 120 is capped to 60, giving 1/60 s.
  long fps = preferredFramesPerSecond_ > 0
                 ? std::min(preferredFramesPerSecond_, kMaximumFramesPerSecond)
                 : kMaximumFramesPerSecond;
  return 1.0 / static_cast<double>(fps);
}

void DisplayLink::addToRunLoop() {
  DISPATCH_ASSERT_MAIN_THREAD();
  // An invalidated link cannot be added again.
  if (!valid_) return;
  added_ = true;
  runLoopLinks().insert(shared_from_this());
  update();
}

void DisplayLink::removeFromRunLoop() {
  DISPATCH_ASSERT_MAIN_THREAD();
  added_ = false;
  // Holds the link so that erasing the run loop's copy cannot destroy it while this method still
  // runs.
  auto keep = shared_from_this();
  runLoopLinks().erase(keep);
  update();
}

void DisplayLink::invalidate() {
  DISPATCH_ASSERT_MAIN_THREAD();
  valid_ = false;
  added_ = false;
  timer_.reset();
  // Dropping the callback releases whatever it captured.
  callback_ = nullptr;
  // The lock is empty when no shared_ptr owns the link, and such a link cannot be in the set.
  auto keep = weak_from_this().lock();
  if (keep) runLoopLinks().erase(keep);
}

void DisplayLink::setPaused(bool paused) {
  DISPATCH_ASSERT_MAIN_THREAD();
  paused_ = paused;
  update();
}

void DisplayLink::setPreferredFramesPerSecond(long framesPerSecond) {
  DISPATCH_ASSERT_MAIN_THREAD();
  long old = preferredFramesPerSecond_;
  preferredFramesPerSecond_ = std::max(0L, framesPerSecond);
  // Only a running timer is rebuilt. Without one, the next update picks up the new rate anyway.
  if (old != preferredFramesPerSecond_ && timer_) {
    timer_.reset();
    update();
  }
}

void DisplayLink::update() {
  bool running = valid_ && added_ && !paused_;
  if (!running) {
    timer_.reset();
    return;
  }
  // A running timer keeps its interval. Only setPreferredFramesPerSecond clears it to change the
  // rate.
  if (timer_) return;
  std::weak_ptr<DisplayLink> weak = weak_from_this();
  auto interval =
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(duration()));
  // The timer is owned by the link and captures it weakly, so the two never keep each other alive.
  timer_.emplace(dispatch::MainQueue::shared(), interval, [weak] {
    if (auto self = weak.lock()) self->fire();
  });
}

void DisplayLink::fire() {
  // Ignores a tick that was already queued before the link was paused, removed or invalidated.
  if (!valid_ || !added_ || paused_) return;
  if (target_.expired()) {
    invalidate();
    return;
  }
  timestamp_ = seconds(base::Clock::now());
  // Keeps the link alive while the callback runs, even if the callback removes or invalidates it.
  auto keep = shared_from_this();
  if (callback_) callback_(*this);
}

}  // namespace ca
