/*
 * Routes simulated touches through hit testing, gesture recognisers and view handlers, and
 * arbitrates which recogniser wins. Each phase call updates active_, builds an Event holding every
 * touch still down, and feeds the recognisers tracking those touches before the views. It then
 * ends with settle(), which releases held-back ends and resets finished recognisers once no touch
 * remains. Recognisers call back into requestRecognition, fail and recognizerChanged, where commit
 * enforces failure dependencies, exclusivity and cancelsTouchesInView. known_ persists across
 * calls until settle or the process reset hook clears it.
 */
#include "platform/uikit/EventDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/MainThread.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

// Seconds as a double on the process clock; touch timestamps and the 0.35 s double-tap window
// below use this scale.
double now() { return std::chrono::duration<double>(base::Clock::now()).count(); }

bool containsRecognizer(const std::vector<std::shared_ptr<GestureRecognizer>>& list,
                        const GestureRecognizer* recognizer) {
  return std::any_of(list.begin(), list.end(),
                     [&](const auto& r) { return r.get() == recognizer; });
}

// A recogniser takes new touches only while enabled, not parked behind a dependency, and still
// Possible, Began or Changed; for example, an Ended one gets nothing until settle resets it.
bool isActive(const GestureRecognizer& r) {
  if (!r.isEnabled() || r.isWaitingToRecognize()) return false;
  auto s = r.state();
  return s == GestureRecognizerState::Possible || s == GestureRecognizerState::Began ||
         s == GestureRecognizerState::Changed;
}

bool isTerminal(const GestureRecognizer& r) {
  auto s = r.state();
  return s == GestureRecognizerState::Ended || s == GestureRecognizerState::Cancelled ||
         s == GestureRecognizerState::Failed;
}

// Touches grouped by their view, in the order the views first appear.
std::vector<std::pair<std::shared_ptr<View>, TouchSet>> byView(const TouchSet& touches) {
  std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
  for (const auto& touch : touches) {
    auto view = touch->view();
    // A touch whose hit test found no view is dropped here, so no view handler ever sees it.
    if (!view) continue;
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == view; });
    if (it == groups.end()) {
      groups.push_back({view, {touch}});
    } else {
      it->second.push_back(touch);
    }
  }
  return groups;
}

// Whether every scroll view around `view` lets it have the touches, the innermost asked first.
bool scrollViewsHand(const TouchSet& touches, const Event& event, View& view) {
  for (View* v = view.rawSuperview(); v; v = v->rawSuperview()) {
    auto* scroll = dynamic_cast<ScrollView*>(v);
    // One refusal from any enclosing scroll view is enough to withhold the whole group from the
    // view.
    if (scroll && !scroll->handsTouchesTo(touches, &event, &view)) return false;
  }
  return true;
}

}  // namespace

// The hook is registered once, on first use, so a process reset clears the touch and recogniser
// bookkeeping of this single instance.
EventDispatcher& EventDispatcher::shared() {
  static EventDispatcher dispatcher;
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ui.EventDispatcher", [] { shared().reset(); });
  });
  return dispatcher;
}

// Forgets touches, held-back ends and known recognisers without touching the recognisers' own
// states.
void EventDispatcher::reset() {
  active_.clear();
  deferred_.clear();
  known_.clear();
  nextId_ = 1;
  lastTapTime_ = -1;
  lastTapCount_ = 0;
  settling_ = false;
}

std::shared_ptr<Touch> EventDispatcher::touch(int id) const {
  auto it = active_.find(id);
  return it == active_.end() ? nullptr : it->second.touch;
}

Event EventDispatcher::makeEvent() const {
  TouchSet all;
  for (const auto& [id, a] : active_) all.push_back(a.touch);
  return Event(std::move(all), now());
}

// The recogniser must be owned by a shared_ptr, or shared_from_this throws; holding the result
// keeps it alive through callbacks that may drop its last outside owner.
std::shared_ptr<GestureRecognizer> EventDispatcher::strong(GestureRecognizer& recognizer) {
  return std::static_pointer_cast<GestureRecognizer>(recognizer.shared_from_this());
}

void EventDispatcher::remember(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!containsRecognizer(known_, recognizer.get())) known_.push_back(recognizer);
}

std::vector<int> EventDispatcher::touchesBegan(const std::shared_ptr<Window>& window,
                                               const std::vector<cg::Point>& points) {
  DISPATCH_ASSERT_MAIN_THREAD();
  std::vector<int> ids;
  if (!window || points.empty()) return ids;
  double t = now();
  TouchSet batch;
  std::vector<std::shared_ptr<GestureRecognizer>> order;
  for (const cg::Point& p : points) {
    auto touch = std::make_shared<Touch>(window, p, t);
    std::shared_ptr<View> hit = window->hitTest(p, nullptr);
    touch->setView(hit);
    // Double tap: a touch within 0.35 s and 45 points of the last lifted touch counts one more.
    // For example, a lift at t=10.0 at (100,100) with count 1, then a touch at t=10.2 at
    // (120,130), about 36 apart, gives count 2.
    if (lastTapTime_ >= 0 && t - lastTapTime_ <= 0.35 &&
        std::hypot(p.x - lastTapPoint_.x, p.y - lastTapPoint_.y) <= 45) {
      touch->setTapCount(lastTapCount_ + 1);
    }
    Active a;
    a.touch = touch;
    std::vector<std::weak_ptr<GestureRecognizer>> weak;
    // Walks from the hit view out to the root, innermost recognisers first; a delegate may refuse
    // this particular touch. order keeps each recogniser once for the whole batch, so it gets a
    // single receiveBegan with all its new touches.
    for (View* v = hit.get(); v; v = v->rawSuperview()) {
      auto recognizers = v->gestureRecognizers();
      for (auto& r : recognizers) {
        if (!isActive(*r)) continue;
        if (auto d = r->delegate(); d && !d->gestureRecognizer(*r, *touch)) continue;
        a.recognizers.push_back(r);
        weak.push_back(r);
        remember(r);
        if (!containsRecognizer(order, r.get())) order.push_back(r);
      }
    }
    touch->setGestureRecognizers(std::move(weak));
    int id = nextId_++;
    ids.push_back(id);
    active_[id] = std::move(a);
    batch.push_back(touch);
  }
  Event event = makeEvent();
  for (auto& r : order) {
    // Checked again because an earlier recogniser's receiveBegan may already have committed and
    // failed this one.
    if (!isActive(*r)) continue;
    TouchSet mine;
    for (const auto& touch : batch) {
      for (const auto& [id, a] : active_) {
        if (a.touch == touch && containsRecognizer(a.recognizers, r.get())) mine.push_back(touch);
      }
    }
    if (!mine.empty()) r->receiveBegan(mine, event);
  }
  TouchSet toViews;
  for (int id : ids) {
    auto& a = active_[id];
    // Already set when a recogniser committed during receiveBegan above and cancelled its view
    // touches.
    if (a.viewCancelled) continue;
    // A touch held back by an undecided recogniser that delays begins never gets viewBegan, so
    // nothing later hands it to the view: moves and ends skip it.
    bool delayed = std::any_of(a.recognizers.begin(), a.recognizers.end(), [](const auto& r) {
      return r->delaysTouchesBegan() && r->isUndecided();
    });
    if (delayed) continue;
    a.viewBegan = true;
    toViews.push_back(a.touch);
  }
  for (auto& [view, touches] : byView(toViews)) {
    // A refused touch is marked cancelled for views, so its later moves and ends are skipped too.
    if (!scrollViewsHand(touches, event, *view)) {
      for (int id : ids) {
        auto& a = active_[id];
        if (std::find(touches.begin(), touches.end(), a.touch) != touches.end()) {
          a.viewBegan = false;
          a.viewCancelled = true;
        }
      }
      continue;
    }
    view->touchesBegan(touches, &event);
  }
  settle();
  return ids;
}

void EventDispatcher::touchesMoved(const std::vector<std::pair<int, cg::Point>>& moves) {
  DISPATCH_ASSERT_MAIN_THREAD();
  double t = now();
  TouchSet moved;
  for (const auto& [id, p] : moves) {
    auto it = active_.find(id);
    // Unknown ids, such as touches already ended, are ignored.
    if (it == active_.end()) continue;
    it->second.touch->moveTo(p, t);
    it->second.touch->setPhase(TouchPhase::Moved);
    moved.push_back(it->second.touch);
  }
  if (moved.empty()) return;
  Event event = makeEvent();
  // Iterates a copy because recogniser callbacks can add to known_ through commits and failures.
  auto recognizers = known_;
  for (auto& r : recognizers) {
    if (!isActive(*r)) continue;
    TouchSet mine;
    for (const auto& touch : moved) {
      if (r->isTracking(touch.get())) mine.push_back(touch);
    }
    if (!mine.empty()) r->receiveMoved(mine, event);
  }
  TouchSet toViews;
  for (const auto& [id, p] : moves) {
    auto it = active_.find(id);
    // Views get moves only for touches they began and that no recogniser has cancelled.
    if (it == active_.end() || !it->second.viewBegan || it->second.viewCancelled) continue;
    toViews.push_back(it->second.touch);
  }
  for (auto& [view, touches] : byView(toViews)) view->touchesMoved(touches, &event);
  settle();
}

void EventDispatcher::touchesEnded(const std::vector<int>& ids) {
  DISPATCH_ASSERT_MAIN_THREAD();
  double t = now();
  TouchSet ended;
  for (int id : ids) {
    auto it = active_.find(id);
    if (it == active_.end()) continue;
    it->second.touch->setPhase(TouchPhase::Ended);
    ended.push_back(it->second.touch);
    // When several touches end together, the last one in `ids` becomes the double-tap reference.
    lastTapPoint_ = it->second.touch->windowLocation();
    lastTapTime_ = t;
    lastTapCount_ = it->second.touch->tapCount();
  }
  if (ended.empty()) return;
  Event event = makeEvent();
  auto recognizers = known_;
  for (auto& r : recognizers) {
    TouchSet mine;
    for (const auto& touch : ended) {
      if (r->isTracking(touch.get())) mine.push_back(touch);
    }
    if (mine.empty()) continue;
    if (isActive(*r)) {
      r->receiveEnded(mine, event);
    } else {
      std::erase_if(r->touches_, [&](const auto& t) {
        return std::find(mine.begin(), mine.end(), t) != mine.end();
      });
    }
  }
  TouchSet toViews;
  for (int id : ids) {
    auto it = active_.find(id);
    if (it == active_.end()) continue;
    // The touch leaves active_ even when its end is held back; deferred_ then owns it.
    Active a = std::move(it->second);
    active_.erase(it);
    if (!a.viewBegan || a.viewCancelled) continue;
    // Held while an enabled recogniser that delays ends is still undecided; settle later sends the
    // end, or a cancel if that recogniser took the gesture.
    bool hold = std::any_of(a.recognizers.begin(), a.recognizers.end(), [](const auto& r) {
      return r->delaysTouchesEnded() && r->isUndecided() && r->isEnabled();
    });
    if (hold) {
      deferred_.push_back({a.touch, a.recognizers});
    } else {
      toViews.push_back(a.touch);
    }
  }
  for (auto& [view, touches] : byView(toViews)) view->touchesEnded(touches, &event);
  settle();
}

void EventDispatcher::touchesCancelled(const std::vector<int>& ids) {
  DISPATCH_ASSERT_MAIN_THREAD();
  TouchSet cancelled;
  for (int id : ids) {
    auto it = active_.find(id);
    if (it == active_.end()) continue;
    it->second.touch->setPhase(TouchPhase::Cancelled);
    cancelled.push_back(it->second.touch);
  }
  if (cancelled.empty()) return;
  Event event = makeEvent();
  auto recognizers = known_;
  for (auto& r : recognizers) {
    TouchSet mine;
    for (const auto& touch : cancelled) {
      if (r->isTracking(touch.get())) mine.push_back(touch);
    }
    if (!mine.empty()) r->receiveCancelled(mine, event);
  }
  TouchSet toViews;
  for (int id : ids) {
    auto it = active_.find(id);
    if (it == active_.end()) continue;
    Active a = std::move(it->second);
    active_.erase(it);
    // Only touches the view began and still owns are cancelled at the view.
    if (a.viewBegan && !a.viewCancelled) toViews.push_back(a.touch);
  }
  for (auto& [view, touches] : byView(toViews)) view->touchesCancelled(touches, &event);
  settle();
}

// Combines explicit requireGestureRecognizerToFail links with both delegates' answers, counting
// only recognisers in known_, so a dependency that has seen no touches never holds anything back.
// Expired weak links are skipped and each dependency appears once.
std::vector<std::shared_ptr<GestureRecognizer>> EventDispatcher::dependencies(
    GestureRecognizer& recognizer) {
  std::vector<std::shared_ptr<GestureRecognizer>> deps;
  for (const auto& weak : recognizer.requiredToFail_) {
    auto other = weak.lock();
    if (other && containsRecognizer(known_, other.get()) &&
        !containsRecognizer(deps, other.get())) {
      deps.push_back(other);
    }
  }
  auto delegate = recognizer.delegate();
  for (auto& other : known_) {
    if (other.get() == &recognizer || containsRecognizer(deps, other.get())) continue;
    bool required = delegate && delegate->gestureRecognizer_shouldRequireFailureOfGestureRecognizer(
                                    recognizer, *other);
    if (!required) {
      auto otherDelegate = other->delegate();
      required = otherDelegate &&
                 otherDelegate->gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(
                     *other, recognizer);
    }
    if (required) deps.push_back(other);
  }
  return deps;
}

// Either delegate agreeing is enough; without delegates two recognisers are exclusive.
bool EventDispatcher::simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
  if (auto d = a.delegate();
      d && d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(a, b)) {
    return true;
  }
  if (auto d = b.delegate();
      d && d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(b, a)) {
    return true;
  }
  return false;
}

bool EventDispatcher::shouldBegin(GestureRecognizer& recognizer) {
  if (auto d = recognizer.delegate(); d && !d->gestureRecognizerShouldBegin(recognizer)) {
    return false;
  }
  // The owning view is asked first; a recogniser detached from its view cannot begin.
  View* owner = recognizer.view_;
  if (!owner) return false;
  if (!owner->gestureRecognizerShouldBegin(recognizer)) return false;
  // The touched view is asked too, for the recognisers of the views around it.
  std::vector<View*> asked;
  for (const auto& touch : recognizer.touches_) {
    View* touched = touch->view().get();
    if (!touched || touched == owner || !touched->isDescendantOfView(owner)) continue;
    if (std::find(asked.begin(), asked.end(), touched) != asked.end()) continue;
    asked.push_back(touched);
    if (!touched->gestureRecognizerShouldBegin(recognizer)) return false;
  }
  // Controls keep their own taps (and drags for the ones that slide) from the recognisers of
  // the views around them.
  for (const auto& touch : recognizer.touches_) {
    for (View* v = touch->view().get(); v && v != owner; v = v->rawSuperview()) {
      if (v->blocksGestureRecognizerOfAncestor(recognizer)) return false;
    }
  }
  return true;
}

// If any dependency already recognised, this one fails. If any is still undecided, the requested
// state is parked in pendingState_ for recognizerChanged to commit later. Otherwise it commits
// now.
void EventDispatcher::requestRecognition(GestureRecognizer& recognizer,
                                         GestureRecognizerState state) {
  auto keep = strong(recognizer);
  remember(keep);
  auto deps = dependencies(recognizer);
  for (auto& dep : deps) {
    if (dep->hasRecognized()) {
      fail(recognizer);
      return;
    }
  }
  for (auto& dep : deps) {
    if (dep->isUndecided()) {
      recognizer.pendingState_ = state;
      return;
    }
  }
  commit(recognizer, state);
}

void EventDispatcher::commit(GestureRecognizer& recognizer, GestureRecognizerState state) {
  auto keep = strong(recognizer);
  recognizer.pendingState_.reset();
  // A veto from a delegate or a view turns the request into a failure.
  if (!shouldBegin(recognizer)) {
    fail(recognizer);
    return;
  }
  // Another recogniser already in Began or Changed blocks this one unless the two may run
  // together; an Ended one no longer blocks.
  for (auto& other : known_) {
    if (other.get() == &recognizer) continue;
    bool running = other->state() == GestureRecognizerState::Began ||
                   other->state() == GestureRecognizerState::Changed;
    if (running && !simultaneous(recognizer, *other)) {
      fail(recognizer);
      return;
    }
  }
  // Targets fire before view touches are cancelled and rival recognisers are failed.
  recognizer.commitState(state);
  if (recognizer.cancelsTouchesInView()) cancelViewTouches(recognizer);
  auto others = known_;
  for (auto& other : others) {
    if (other.get() == &recognizer) continue;
    // Rivals still in Possible, including ones parked with a pending state, fail unless
    // simultaneous.
    if (other->state() == GestureRecognizerState::Possible && !simultaneous(recognizer, *other)) {
      fail(*other);
    }
  }
  recognizerChanged(recognizer);
}

// Marks every active touch this recogniser tracks as cancelled for views. touchesCancelled goes
// only to views that had begun them, while touches still delayed are just marked so they never
// reach a view.
void EventDispatcher::cancelViewTouches(GestureRecognizer& recognizer) {
  Event event = makeEvent();
  TouchSet cancel;
  for (auto& [id, a] : active_) {
    if (!containsRecognizer(a.recognizers, &recognizer)) continue;
    if (a.viewBegan && !a.viewCancelled) cancel.push_back(a.touch);
    a.viewCancelled = true;
  }
  for (auto& [view, touches] : byView(cancel)) view->touchesCancelled(touches, &event);
}

void EventDispatcher::fail(GestureRecognizer& recognizer) {
  auto keep = strong(recognizer);
  recognizer.pendingState_.reset();
  // Only Possible moves to Failed; a decided recogniser keeps its state, but any parked request is
  // dropped either way.
  if (recognizer.state() != GestureRecognizerState::Possible) return;
  recognizer.commitState(GestureRecognizerState::Failed);
  recognizerChanged(recognizer);
}

// Re-examines each recogniser parked behind this one. If any of its dependencies recognised, it
// fails; once none is undecided, its parked state is committed. For example, a tap parked behind a
// double tap commits its Ended when the double tap fails.
void EventDispatcher::recognizerChanged(GestureRecognizer& recognizer) {
  auto keep = strong(recognizer);
  auto waiting = known_;
  for (auto& other : waiting) {
    if (other.get() == &recognizer || !other->isWaitingToRecognize()) continue;
    auto deps = dependencies(*other);
    if (!containsRecognizer(deps, &recognizer)) continue;
    if (recognizer.hasRecognized()) {
      fail(*other);
      continue;
    }
    bool undecided =
        std::any_of(deps.begin(), deps.end(), [](const auto& d) { return d->isUndecided(); });
    bool recognized =
        std::any_of(deps.begin(), deps.end(), [](const auto& d) { return d->hasRecognized(); });
    if (recognized) {
      fail(*other);
    } else if (!undecided) {
      auto state = *other->pendingState_;
      commit(*other, state);
    }
  }
  settle();
}

// settling_ stops re-entry, since view handlers and commits called from here lead back into
// settle.
void EventDispatcher::settle() {
  if (settling_) return;
  settling_ = true;
  // Ends held back for undecided recognisers go out once every one of them has decided.
  for (auto it = deferred_.begin(); it != deferred_.end();) {
    bool undecided = std::any_of(it->recognizers.begin(), it->recognizers.end(), [](const auto& r) {
      // A recogniser that is disabled or detached from its view no longer holds the touch back.
      return r->isUndecided() && r->isEnabled() && r->rawView();
    });
    if (undecided) {
      ++it;
      continue;
    }
    Deferred d = std::move(*it);
    it = deferred_.erase(it);
    auto view = d.touch->view();
    if (!view) continue;
    bool taken = std::any_of(d.recognizers.begin(), d.recognizers.end(), [](const auto& r) {
      return r->hasRecognized() && r->cancelsTouchesInView();
    });
    Event event(TouchSet{d.touch}, now());
    if (taken) {
      view->touchesCancelled({d.touch}, &event);
    } else {
      view->touchesEnded({d.touch}, &event);
    }
    // Starts over because delivering the end can run code that changes deferred_, invalidating the
    // iterator.
    it = deferred_.begin();
  }
  // Resets happen only between gestures, once every finger is up.
  if (active_.empty()) {
    // Recognisers that are done start again from possible for the next gesture.
    auto recognizers = known_;
    for (auto& r : recognizers) {
      // Recognisers detached from their view are reset too, unless still parked behind a
      // dependency.
      if (isTerminal(*r) || (!r->rawView() && !r->isWaitingToRecognize())) {
        r->resetToPossible();
        std::erase_if(known_, [&](const auto& k) { return k == r; });
      }
    }
  }
  settling_ = false;
}

}  // namespace ui
