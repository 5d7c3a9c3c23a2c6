/*
 * Scrolls content by moving the view's bounds origin, which serves as the content offset. Its own
 * pan recogniser drives scrolling, and a pinch recogniser is added only while the minimum and
 * maximum zoom scales differ. Offsets are kept between minimumContentOffset, the negated adjusted
 * insets, and maximumContentOffset, which depends on the content size. Ends of animations,
 * deceleration and zoom bounces run later through `after`. Each call to `after` bumps a generation
 * counter, so a queued callback whose generation is no longer current does nothing. The delegate
 * hears about every scroll, drag, deceleration and zoom step. Recogniser delegate questions are
 * passed back to the scroll view itself.
 */
#include "platform/uikit/ScrollView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/PinchGestureRecognizer.h"
#include "platform/uikit/Touch.h"

namespace ui {
namespace {

// The scroll view's own pan, which remembers when each of its touches went down.
class ContentPan : public PanGestureRecognizer {
 public:
  using PanGestureRecognizer::PanGestureRecognizer;

  // The touches it tracks, with the time each went down.
  std::vector<std::pair<std::shared_ptr<Touch>, double>> heldTouches() const {
    // A touch with no recorded down time is given the current time, so it counts as just pressed.
    std::vector<std::pair<std::shared_ptr<Touch>, double>> out;
    for (const auto& touch : touches()) {
      auto it = downAt_.find(touch.get());
      out.push_back({touch, it == downAt_.end() ? now() : it->second});
    }
    return out;
  }
  // This exposes the recogniser's clock so the scroll view compares times on the same clock as
  // downAt_.
  static double clockNow() { return now(); }

 protected:
  void touchesBegan(const TouchSet& touches, const Event& event) override {
    // The down time of each new touch is recorded before the base pan sees it.
    for (const auto& touch : touches) downAt_[touch.get()] = now();
    PanGestureRecognizer::touchesBegan(touches, event);
  }
  void reset() override {
    downAt_.clear();
    PanGestureRecognizer::reset();
  }

 private:
  // Entries are keyed by touch address and stay until reset clears them.
  std::map<const Touch*, double> downAt_;
};

}  // namespace

class ScrollView::OwnRecognizerDelegate final : public GestureRecognizerDelegate {
 public:
  explicit OwnRecognizerDelegate(ScrollView* owner) : owner_(owner) {}
  // The owner is asked by the recogniser's view anyway.
  bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return true; }
  // Each of these forwards to the scroll view, so overrides on the scroll view decide for its own
  // recognisers.
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      GestureRecognizer& recognizer, GestureRecognizer& other) override {
    return owner_->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(recognizer,
                                                                                        other);
  }
  bool gestureRecognizer_shouldRequireFailureOfGestureRecognizer(
      GestureRecognizer& recognizer, GestureRecognizer& other) override {
    return owner_->gestureRecognizer_shouldRequireFailureOfGestureRecognizer(recognizer, other);
  }
  bool gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(
      GestureRecognizer& recognizer, GestureRecognizer& other) override {
    return owner_->gestureRecognizer_shouldBeRequiredToFailByGestureRecognizer(recognizer, other);
  }
  bool gestureRecognizer(GestureRecognizer& recognizer, const Touch& touch) override {
    return owner_->gestureRecognizer(recognizer, touch);
  }

 private:
  // The scroll view owns this object.
  ScrollView* owner_;
};

// The recogniser delegate is built in the initializer list so it exists before pan_ is given it.
ScrollView::ScrollView(const cg::Rect& frame)
    : View(frame), recognizerDelegate_(std::make_shared<OwnRecognizerDelegate>(this)) {
  setKitClassName("UIScrollView");
  setClipsToBounds(true);
  // The action acts only while the recogniser is attached to this view.
  pan_ = std::make_shared<ContentPan>([this](GestureRecognizer& g) {
    if (g.rawView() == this) handlePan(static_cast<PanGestureRecognizer&>(g));
  });
  pan_->setDelegate(recognizerDelegate_);
  attachGestureRecognizer(pan_);
}

ScrollView::~ScrollView() = default;

void ScrollView::setContentSize(const cg::Size& size) {
  // An unchanged size skips the layout pass.
  if (size == contentSize_) return;
  contentSize_ = size;
  setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& insets) {
  if (insets == contentInset_) return;
  // Content resting at its top-left start stays there: the new inset shows above it.
  bool atStart = !dragging_ && !decelerating_ && contentOffset() == minimumContentOffset();
  contentInset_ = insets;
  if (auto d = delegate()) d->scrollViewDidChangeAdjustedContentInset(*this);
  if (atStart) moveTo(minimumContentOffset());
}

void ScrollView::setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior b) {
  insetBehavior_ = b;
}

// Example: with safe-area insets of top 47 and bottom 34 and vertical scrolling possible, the top
// inset grows by 47 and the bottom by 34. With Never, only contentInset is used.
EdgeInsets ScrollView::adjustedContentInset() const {
  EdgeInsets insets = contentInset_;
  if (insetBehavior_ == ScrollViewContentInsetAdjustmentBehavior::Never) return insets;
  EdgeInsets safe = safeAreaInsets();
  bool always = insetBehavior_ == ScrollViewContentInsetAdjustmentBehavior::Always;
  if (always || canScrollVertically()) {
    insets.top += safe.top;
    insets.bottom += safe.bottom;
  }
  if (always || canScrollHorizontally()) {
    insets.left += safe.left;
    insets.right += safe.right;
  }
  return insets;
}

bool ScrollView::canScrollHorizontally() const {
  // The visible size uses the plain contentInset, because adjustedContentInset calls these checks
  // and would otherwise call itself.
  double visible = bounds().width() - contentInset_.left - contentInset_.right;
  return alwaysBounceHorizontal_ || contentSize_.width > visible;
}

bool ScrollView::canScrollVertically() const {
  double visible = bounds().height() - contentInset_.top - contentInset_.bottom;
  return alwaysBounceVertical_ || contentSize_.height > visible;
}

cg::Point ScrollView::minimumContentOffset() const {
  EdgeInsets insets = adjustedContentInset();
  return {-insets.left, -insets.top};
}

cg::Point ScrollView::maximumContentOffset() const {
  EdgeInsets insets = adjustedContentInset();
  cg::Point min = minimumContentOffset();
  // The maximum never falls below the minimum, so short content rests at the start. Example:
  // content height 500, bounds height 800 and no insets give a maximum y of max(0, -300) = 0.
  return {std::max(min.x, contentSize_.width + insets.right - bounds().width()),
          std::max(min.y, contentSize_.height + insets.bottom - bounds().height())};
}

cg::Point ScrollView::clamped(const cg::Point& offset) const {
  cg::Point min = minimumContentOffset();
  cg::Point max = maximumContentOffset();
  return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void ScrollView::moveTo(const cg::Point& offset) {
  cg::Rect b = bounds();
  // When the origin is unchanged, there is no bounds change, no layout and no scrollViewDidScroll.
  if (b.origin == offset) return;
  b.origin = offset;
  setBounds(b);
  setNeedsLayout();
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(const cg::Point& offset) { moveTo(offset); }

void ScrollView::setContentOffset(const cg::Point& offset, bool animated) {
  cancelPending();
  if (!animated || offset == contentOffset()) {
    moveTo(offset);
    return;
  }
  // The offset changes at once; only scrollViewDidEndScrollingAnimation waits for
  // kAnimationDuration.
  moveTo(offset);
  after(kAnimationDuration, [](ScrollView& self) {
    if (auto d = self.delegate()) d->scrollViewDidEndScrollingAnimation(self);
  });
}

void ScrollView::scrollRectToVisible(const cg::Rect& rect, bool animated) {
  cg::Rect visible = bounds();
  cg::Point offset = visible.origin;
  // Each axis moves just enough to show the rect, and the far edge wins when the rect is larger
  // than the view. Example: visible (0,0,320,480) and a rect spanning y 600 to 650 give offset.y =
  // 650 - 480 = 170, which is then clamped.
  if (rect.minX() < visible.minX()) offset.x = rect.minX();
  if (rect.maxX() > visible.maxX()) offset.x = rect.maxX() - visible.width();
  if (rect.minY() < visible.minY()) offset.y = rect.minY();
  if (rect.maxY() > visible.maxY()) offset.y = rect.maxY() - visible.height();
  setContentOffset(clamped(offset), animated);
}

void ScrollView::setScrollEnabled(bool enabled) {
  scrollEnabled_ = enabled;
  // Turning scrolling off also disables the pan, so no drag starts.
  pan_->setEnabled(enabled);
}

void ScrollView::after(double seconds, std::function<void(ScrollView&)> done) {
  // Only the most recent `after` callback can run. A weak reference means a queued callback does
  // not keep the view alive, and it does nothing once the view is gone.
  int generation = ++generation_;
  std::weak_ptr<ScrollView> weak = sharedAs<ScrollView>();
  dispatch::MainQueue::shared()->after(
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)),
      [weak, generation, done = std::move(done)] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        done(*self);
      });
}

std::shared_ptr<View> ScrollView::zoomView() {
  auto d = delegate();
  if (!d) return nullptr;
  auto view = d->viewForZoomingInScrollView(*this);
  // Only a direct subview can be zoomed; for any other view the zoom calls do nothing.
  if (view && view->rawSuperview() != this) return nullptr;
  return view;
}

void ScrollView::setMinimumZoomScale(double scale) {
  minimumZoomScale_ = scale;
  updatePinch();
}

void ScrollView::setMaximumZoomScale(double scale) {
  maximumZoomScale_ = scale;
  updatePinch();
}

std::shared_ptr<PinchGestureRecognizer> ScrollView::pinchGestureRecognizer() const {
  // The pinch recogniser is reported only while zooming is possible, even though it is kept after
  // the limits become equal.
  return minimumZoomScale_ != maximumZoomScale_ ? pinch_ : nullptr;
}

void ScrollView::updatePinch() {
  // The pinch recogniser is made once and then attached or removed whenever the limits switch
  // between equal and different.
  bool wanted = minimumZoomScale_ != maximumZoomScale_;
  if (wanted && !pinch_) {
    pinch_ = std::make_shared<PinchGestureRecognizer>([this](GestureRecognizer& g) {
      if (g.rawView() == this) handlePinch(static_cast<PinchGestureRecognizer&>(g));
    });
    pinch_->setDelegate(recognizerDelegate_);
  }
  if (!pinch_) return;
  bool attached = std::find(gestureRecognizers().begin(), gestureRecognizers().end(), pinch_) !=
                  gestureRecognizers().end();
  if (wanted && !attached) attachGestureRecognizer(pinch_);
  if (!wanted && attached) removeGestureRecognizer(pinch_);
}

void ScrollView::applyZoom(double scale) {
  auto view = zoomView();
  if (!view) return;
  zoomScale_ = scale;
  // Example: view bounds of 200x100, scale 2 and anchor (0.5,0.5) give a content size of 400x200
  // and a center of (200,100), so the scaled frame starts at the content origin.
  view->setTransform(cg::AffineTransform::makeScale(scale, scale));
  cg::Size base = view->bounds().size;
  cg::Size size{base.width * scale, base.height * scale};
  cg::Point anchor = view->layer()->anchorPoint();
  view->setCenter({size.width * anchor.x, size.height * anchor.y});
  // contentSize_ is assigned directly, so the layout request below replaces the one setContentSize
  // would make.
  contentSize_ = size;
  setNeedsLayout();
}

void ScrollView::setZoomScale(double scale) { setZoomScale(scale, false); }

void ScrollView::setZoomScale(double scale, bool animated) {
  auto view = zoomView();
  if (!view) return;
  cancelPending();
  // Using max() keeps the upper bound at or above the lower one, which std::clamp requires even
  // when maximumZoomScale_ is below minimumZoomScale_.
  scale = std::clamp(scale, minimumZoomScale_, std::max(minimumZoomScale_, maximumZoomScale_));
  // The point at the middle of the visible area stays there.
  cg::Rect b = bounds();
  // A zero zoom scale counts as 1 so the division below cannot be by zero.
  double old = zoomScale_ > 0 ? zoomScale_ : 1;
  // Example: bounds (100,0,320,480) at zoom 2 give a middle of (130,120) in unscaled content. At
  // scale 3 the new offset is (390-160, 360-240) = (230,120).
  cg::Point middle{(b.minX() + b.width() / 2) / old, (b.minY() + b.height() / 2) / old};
  applyZoom(scale);
  cg::Point offset = clamped({middle.x * scale - b.width() / 2, middle.y * scale - b.height() / 2});
  if (auto d = delegate()) d->scrollViewDidZoom(*this);
  moveTo(offset);
  if (animated) {
    after(kAnimationDuration, [](ScrollView& self) {
      auto view = self.zoomView();
      if (auto d = self.delegate()) d->scrollViewDidEndZooming(self, view.get(), self.zoomScale_);
    });
  }
}

void ScrollView::zoomToRect(const cg::Rect& rect, bool animated) {
  auto view = zoomView();
  if (!view) return;
  cancelPending();
  cg::Rect b = bounds();
  cg::Rect r = rect.standardized();
  double maxScale = std::max(minimumZoomScale_, maximumZoomScale_);
  double scale = maxScale;
  if (r.width() > 0 && r.height() > 0) {
    // The scale is the largest one at which the whole rect fits. Example: bounds 320x480 and a
    // rect of 160x120 give min(2,4) = 2. An empty rect zooms to the maximum.
    scale = std::min(b.width() / r.width(), b.height() / r.height());
  }
  scale = std::clamp(scale, minimumZoomScale_, maxScale);
  applyZoom(scale);
  if (auto d = delegate()) d->scrollViewDidZoom(*this);
  moveTo(clamped({r.midX() * scale - b.width() / 2, r.midY() * scale - b.height() / 2}));
  if (animated) {
    after(kAnimationDuration, [](ScrollView& self) {
      auto view = self.zoomView();
      if (auto d = self.delegate()) d->scrollViewDidEndZooming(self, view.get(), self.zoomScale_);
    });
  }
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
  if (&recognizer == pan_.get()) {
    // The pan never begins when scrolling is off or the content fits in both directions.
    if (!scrollEnabled_ || !(canScrollHorizontally() || canScrollVertically())) return false;
    const double now = ContentPan::clockNow();
    // This looks at each touch resting on a content subview. Touches the content refused, and
    // touches still inside the delay, do not block the pan. A touch the content already holds lets
    // the pan begin only if that touch may be cancelled.
    for (const auto& [touch, downAt] : static_cast<ContentPan&>(*pan_).heldTouches()) {
      auto view = touch->view();
      if (!view || view.get() == this || !view->isDescendantOfView(this)) continue;
      bool refused = std::any_of(refusedTouches_.begin(), refusedTouches_.end(),
                                 [&held = touch](const auto& weak) { return weak.lock() == held; });
      if (refused) continue;
      // The 1e-9 margin makes a touch held for exactly kContentTouchDelay count as held.
      bool held = !delaysContentTouches_ || now - downAt >= kContentTouchDelay - 1e-9;
      if (!held) continue;
      if (!canCancelContentTouches_ || !touchesShouldCancelInContentView(view.get())) return false;
    }
    return true;
  }
  // The pinch begins only when the delegate supplies a zoomable subview.
  if (pinch_ && &recognizer == pinch_.get()) return static_cast<bool>(zoomView());
  return View::gestureRecognizerShouldBegin(recognizer);
}

bool ScrollView::gestureRecognizer(GestureRecognizer&, const Touch&) { return true; }

bool ScrollView::touchesShouldBegin(const TouchSet&, const Event*, View*) { return true; }

bool ScrollView::handsTouchesTo(const TouchSet& touches, const Event* event, View* contentView) {
  // Expired entries are pruned first, so the list holds only touches that are still alive.
  std::erase_if(refusedTouches_, [](const auto& weak) { return weak.expired(); });
  if (touchesShouldBegin(touches, event, contentView)) return true;
  // Refused touches are remembered so gestureRecognizerShouldBegin does not let them stop the pan.
  for (const auto& touch : touches) refusedTouches_.push_back(touch);
  return false;
}

bool ScrollView::touchesShouldCancelInContentView(View* view) {
  // Controls keep their touches once a drag starts, while touches in any other view may be
  // cancelled.
  return dynamic_cast<Control*>(view) == nullptr;
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
  // This keeps the view alive while delegate callbacks run.
  auto keep = weak_from_this().lock();
  switch (pan.state()) {
    case GestureRecognizerState::Began: {
      cancelPending();
      if (decelerating_) {
        decelerating_ = false;
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
      }
      tracking_ = true;
      dragging_ = true;
      dragStart_ = contentOffset();
      if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
      // The fallthrough applies the first translation in the same call as Began.
      [[fallthrough]];
    }
    case GestureRecognizerState::Changed: {
      // A vector: the moving bounds origin does not change it.
      cg::Point t = pan.translationInView(this);
      // The translation on an axis that cannot scroll is ignored.
      cg::Point wanted{dragStart_.x - (canScrollHorizontally() ? t.x : 0),
                       dragStart_.y - (canScrollVertically() ? t.y : 0)};
      cg::Point limit = clamped(wanted);
      if (bounces_) {
        // Past the edge the content follows the finger at half speed.
        wanted = {limit.x + (wanted.x - limit.x) / 2, limit.y + (wanted.y - limit.y) / 2};
      } else {
        wanted = limit;
      }
      moveTo(wanted);
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
      tracking_ = false;
      cg::Point v = pan.velocityInView(this);
      if (!canScrollHorizontally()) v.x = 0;
      if (!canScrollVertically()) v.y = 0;
      // Scrolling runs against the finger; the delegate hears points per millisecond.
      cg::Point velocity{-v.x / 1000, -v.y / 1000};
      cg::Point offset = contentOffset();
      cg::Point target = offset;
      if (pan.state() == GestureRecognizerState::Ended) {
        // Example: a rate of 0.998 gives k = 499, so a velocity of 1.5 aims 748.5 points further
        // on. A cancelled drag keeps the current offset as its target, and only the clamp can move
        // it back within the limits.
        double k = decelerationRate_ / (1 - decelerationRate_);
        target = {offset.x + velocity.x * k, offset.y + velocity.y * k};
      }
      if (pagingEnabled_) {
        cg::Rect b = bounds();
        // Example: with width 320, a drag starting at 0 and now at 200 has moved 0.625 pages, so
        // it snaps to 320. A speed above 0.3 points per millisecond also turns the page.
        auto page = [](double start, double current, double speed, double size) {
          if (size <= 0) return current;
          double base = std::round(start / size);
          double moved = (current - start) / size;
          if (speed > 0.3 || moved > 0.5) return (base + 1) * size;
          if (speed < -0.3 || moved < -0.5) return (base - 1) * size;
          return base * size;
        };
        target = {page(dragStart_.x, offset.x, velocity.x, b.width()),
                  page(dragStart_.y, offset.y, velocity.y, b.height())};
      }
      target = clamped(target);
      // The delegate may change the target through the pointer before the decision below.
      if (auto d = delegate()) d->scrollViewWillEndDragging(*this, velocity, &target);
      // Deceleration happens only when the target differs from the current offset.
      bool decelerate = target != offset;
      dragging_ = false;
      if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
      if (!decelerate) break;
      decelerating_ = true;
      if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
      double speed = std::hypot(velocity.x, velocity.y);
      double seconds = 0.3;
      if (!pagingEnabled_ && speed > 0.01) {
        // This is the time for the speed to fall to 0.01 points per millisecond at the given rate
        // per millisecond. Example: 1.5 at 0.998 gives about 2.5 seconds. The result is kept
        // within 0.3 to 3 seconds, and paging always uses 0.3.
        seconds = std::clamp(std::log(0.01 / speed) / std::log(decelerationRate_) / 1000, 0.3, 3.0);
      }
      // The offset jumps to the target at once; the delayed callback only ends the decelerating
      // state.
      moveTo(target);
      after(seconds, [](ScrollView& self) {
        self.decelerating_ = false;
        if (auto d = self.delegate()) d->scrollViewDidEndDecelerating(self);
      });
      break;
    }
    default:
      break;
  }
}

// The anchor is in unscaled content coordinates and inView is its position within the visible
// area. The offset places anchor times scale at that position.
void ScrollView::zoomAround(double scale, const cg::Point& anchor, const cg::Point& inView) {
  applyZoom(scale);
  if (auto d = delegate()) d->scrollViewDidZoom(*this);
  moveTo(clamped({anchor.x * scale - inView.x, anchor.y * scale - inView.y}));
}

void ScrollView::handlePinch(PinchGestureRecognizer& pinch) {
  auto keep = weak_from_this().lock();
  auto view = zoomView();
  if (!view) return;
  const double low = minimumZoomScale_;
  const double high = std::max(minimumZoomScale_, maximumZoomScale_);
  switch (pinch.state()) {
    case GestureRecognizerState::Began: {
      cancelPending();
      zooming_ = true;
      pinchStartScale_ = zoomScale_;
      cg::Point p = pinch.locationInView(this);
      double s = zoomScale_ > 0 ? zoomScale_ : 1;
      // Example: a finger at content point (200,300) at zoom 2 gives an anchor of (100,150).
      pinchAnchor_ = {p.x / s, p.y / s};
      if (auto d = delegate()) d->scrollViewWillBeginZooming(*this, view.get());
      [[fallthrough]];
    }
    case GestureRecognizerState::Changed: {
      double wanted = pinchStartScale_ * pinch.scale();
      double scale = std::clamp(wanted, low, high);
      if (bouncesZoom_ && wanted > 0 && wanted != scale) {
        // Past a limit the content follows the fingers ever more stiffly.
        scale *= std::sqrt(wanted / scale);
      }
      zoomBouncing_ = scale < low || scale > high;
      // The content point under the fingers stays under them.
      cg::Point finger = pinch.locationInView(this);
      cg::Point offset = contentOffset();
      // This is the finger's position within the visible area, which is where the anchor should
      // stay.
      pinchInView_ = {finger.x - offset.x, finger.y - offset.y};
      zoomAround(scale, pinchAnchor_, pinchInView_);
      break;
    }
    case GestureRecognizerState::Ended:
    case GestureRecognizerState::Cancelled: {
      zooming_ = false;
      if (zoomBouncing_) {
        // The end of the zoom is told once the content is back within the limits.
        double target = std::clamp(zoomScale_, low, high);
        // The bounce keeps the fingers' last position in the view as its fixed point.
        bounceZoomStep(zoomScale_, target, ca::currentMediaTime(), pinchInView_);
        break;
      }
      if (auto d = delegate()) d->scrollViewDidEndZooming(*this, view.get(), zoomScale_);
      break;
    }
    default:
      break;
  }
}

void ScrollView::bounceZoomStep(double from, double to, double startedAt, cg::Point inView) {
  const double fraction =
      std::clamp((ca::currentMediaTime() - startedAt) / kZoomBounceDuration, 0.0, 1.0);
  // The ease-out curve is applied to the fraction of kZoomBounceDuration that has passed.
  const double scale = from + (to - from) * ca::TimingFunction::easeOut().valueAt(fraction);
  zoomBouncing_ = fraction < 1;
  // The last step lands exactly on the target instead of the computed scale.
  zoomAround(fraction < 1 ? scale : to, pinchAnchor_, inView);
  if (fraction >= 1) {
    if (auto d = delegate()) d->scrollViewDidEndZooming(*this, zoomView().get(), zoomScale_);
    return;
  }
  // One step a frame; `after` drops the rest when a scroll, zoom or drag starts.
  after(1.0 / 60, [from, to, startedAt, inView](ScrollView& self) {
    self.zoomBouncing_ = true;
    self.bounceZoomStep(from, to, startedAt, inView);
  });
}

}  // namespace ui
