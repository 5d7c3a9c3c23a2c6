/*
 * Holds one recogniser's state, tracked touches and targets, and routes state changes through the
 * shared EventDispatcher. Subclasses override the touch hooks and call setState. From Possible,
 * Began or Ended becomes a recognition request and Failed becomes a failure, both arbitrated by
 * the dispatcher before commitState changes state_ and fires targets. The dispatcher feeds touches
 * through the receive methods and calls resetToPossible between gestures.
 */
#include "platform/uikit/GestureRecognizer.h"

#include <algorithm>
#include <chrono>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainThread.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/EventDispatcher.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {

GestureRecognizer::GestureRecognizer() { DISPATCH_ASSERT_MAIN_THREAD(); }

GestureRecognizer::GestureRecognizer(Action action) : GestureRecognizer() {
  if (action) addTarget(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

double GestureRecognizer::now() {
  return std::chrono::duration<double>(base::Clock::now()).count();
}

// Tokens increase per recogniser, so removeTarget with a token removes only the target it was
// returned for.
int GestureRecognizer::addTarget(Action action) {
  int token = nextToken_++;
  targets_.push_back({token, std::move(action)});
  return token;
}

void GestureRecognizer::removeTarget(int token) {
  std::erase_if(targets_, [&](const Target& t) { return t.token == token; });
}

// Disabling mid-gesture acts like detaching from the view; enabling only flips the flag.
void GestureRecognizer::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled) return;
  if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed) {
    commitState(GestureRecognizerState::Cancelled);
    EventDispatcher::shared().recognizerChanged(*this);
  } else if (state_ == GestureRecognizerState::Possible && !touches_.empty()) {
    EventDispatcher::shared().fail(*this);
  }
}

std::shared_ptr<View> GestureRecognizer::view() const {
  if (!view_) return nullptr;
  return std::static_pointer_cast<View>(view_->weak_from_this().lock());
}

void GestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<GestureRecognizer>& other) {
  // Null and self are ignored; duplicates are allowed because the dispatcher deduplicates
  // dependencies.
  if (!other || other.get() == this) return;
  requiredToFail_.push_back(other);
}

// Centroid of the tracked touches in window coordinates; touches at (0,0) and (100,40) give
// (50,20). With no touches, the point saved at the last receive call is used, so it stays readable
// after the fingers lift.
cg::Point GestureRecognizer::locationInView(const View* view) const {
  cg::Point p = lastWindowLocation_;
  if (!touches_.empty()) {
    double x = 0;
    double y = 0;
    for (const auto& touch : touches_) {
      cg::Point q = touch->windowLocation();
      x += q.x;
      y += q.y;
    }
    p = {x / touches_.size(), y / touches_.size()};
  }
  if (!view) return p;
  Window* window = view->rawWindow();
  return view->convertPointFromView(p, window);
}

// Past the tracked touches it falls back to the locations saved at the last end, and beyond those
// to a default-constructed point.
cg::Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const {
  cg::Point p;
  if (index < touches_.size()) {
    p = touches_[index]->windowLocation();
  } else if (index < lastWindowLocations_.size()) {
    p = lastWindowLocations_[index];
  }
  if (!view) return p;
  return view->convertPointFromView(p, view->rawWindow());
}

bool GestureRecognizer::isTracking(const Touch* touch) const {
  return std::any_of(touches_.begin(), touches_.end(),
                     [&](const auto& t) { return t.get() == touch; });
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}
// Default handling: a running recogniser is cancelled and an undecided one fails.
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
  if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Cancelled);
  } else if (state_ == GestureRecognizerState::Possible) {
    setState(GestureRecognizerState::Failed);
  }
}

void GestureRecognizer::setState(GestureRecognizerState state) {
  if (state_ == GestureRecognizerState::Possible) {
    // While a request waits on dependencies, further changes from Possible are ignored.
    if (pendingState_) return;
    if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Ended) {
      EventDispatcher::shared().requestRecognition(*this, state);
      return;
    }
    if (state == GestureRecognizerState::Failed) {
      EventDispatcher::shared().fail(*this);
      return;
    }
    // Changed or Cancelled requested from Possible is dropped.
    return;
  }
  // A repeated Changed still fires the targets each time; other repeats are ignored.
  if (state == state_ && state != GestureRecognizerState::Changed) return;
  // Once decided, only the continuous states may follow.
  if (state_ == GestureRecognizerState::Ended || state_ == GestureRecognizerState::Cancelled ||
      state_ == GestureRecognizerState::Failed) {
    return;
  }
  commitState(state);
  // Changed alone does not make the dispatcher re-arbitrate.
  if (state != GestureRecognizerState::Changed) EventDispatcher::shared().recognizerChanged(*this);
}

void GestureRecognizer::commitState(GestureRecognizerState state) {
  state_ = state;
  // Failed and Possible fire no targets.
  if (state != GestureRecognizerState::Failed && state != GestureRecognizerState::Possible) {
    sendActions();
  }
}

void GestureRecognizer::sendActions() {
  auto keep = weak_from_this().lock();
  // Copies the targets so an action may add or remove targets, and holds itself so an action
  // dropping the last owner cannot destroy it mid-loop.
  auto targets = targets_;
  for (auto& target : targets) {
    if (target.action) target.action(*this);
  }
}

void GestureRecognizer::receiveBegan(const TouchSet& touches, const Event& event) {
  for (const auto& t : touches) {
    if (!isTracking(t.get())) touches_.push_back(t);
  }
  lastWindowLocation_ = locationInView(nullptr);
  touchesBegan(touches, event);
}

void GestureRecognizer::receiveMoved(const TouchSet& touches, const Event& event) {
  lastWindowLocation_ = locationInView(nullptr);
  touchesMoved(touches, event);
}

// Locations are saved before the subclass sees the end and the touches are removed after, so
// touchesEnded can still read them.
void GestureRecognizer::receiveEnded(const TouchSet& touches, const Event& event) {
  lastWindowLocation_ = locationInView(nullptr);
  lastWindowLocations_.clear();
  for (const auto& t : touches_) lastWindowLocations_.push_back(t->windowLocation());
  touchesEnded(touches, event);
  std::erase_if(touches_, [&](const auto& t) {
    return std::find(touches.begin(), touches.end(), t) != touches.end();
  });
}

void GestureRecognizer::receiveCancelled(const TouchSet& touches, const Event& event) {
  touchesCancelled(touches, event);
  std::erase_if(touches_, [&](const auto& t) {
    return std::find(touches.begin(), touches.end(), t) != touches.end();
  });
}

// Base state is cleared before the subclass's reset hook runs.
void GestureRecognizer::resetToPossible() {
  state_ = GestureRecognizerState::Possible;
  pendingState_.reset();
  touches_.clear();
  reset();
}

// A running recogniser is cancelled; an undecided one holding touches fails.
void GestureRecognizer::viewDidDetach() {
  if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed) {
    commitState(GestureRecognizerState::Cancelled);
    EventDispatcher::shared().recognizerChanged(*this);
  } else if (state_ == GestureRecognizerState::Possible && !touches_.empty()) {
    EventDispatcher::shared().fail(*this);
  }
}

}  // namespace ui
