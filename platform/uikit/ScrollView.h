#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/GestureRecognizerDelegate.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/View.h"

namespace ui {

class Event;
class PanGestureRecognizer;
class PinchGestureRecognizer;

enum class ScrollViewContentInsetAdjustmentBehavior {
  Automatic = 0,
  ScrollableAxes = 1,
  Never = 2,
  Always = 3,
};

enum class ScrollViewKeyboardDismissMode { None = 0, OnDrag = 1, Interactive = 2 };

// A view whose bounds origin is a scrollable content offset over a content size, dragged by its
// pan recogniser (with bounce, deceleration and paging) and zoomed by its pinch recogniser or
// zoomToRect (a pinch past the limits springs back): the view for zooming gets a scale transform at
// the content's origin and the content takes its size. Model values change at once; animated
// changes report their end when the clock passes it. Delegate calls come in the device's order.
// The view is the delegate of its own pan and pinch recognisers: subclasses steer them by
// overriding the delegate methods. Main thread.
class ScrollView : public View, public GestureRecognizerDelegate {
 public:
  static constexpr double kDecelerationRateNormal = 0.998;
  static constexpr double kDecelerationRateFast = 0.99;
  // Seconds an animated scroll or zoom takes.
  static constexpr double kAnimationDuration = 0.3;

  explicit ScrollView(const cg::Rect& frame = {});
  ~ScrollView() override;

  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

  cg::Size contentSize() const { return contentSize_; }
  void setContentSize(const cg::Size& size);
  cg::Point contentOffset() const { return bounds().origin; }
  void setContentOffset(const cg::Point& offset);
  void setContentOffset(const cg::Point& offset, bool animated);
  EdgeInsets contentInset() const { return contentInset_; }
  // Content resting at its start (the minimum offset) moves to the new start.
  void setContentInset(const EdgeInsets& insets);
  // The content inset plus the safe-area insets the adjustment behaviour adds.
  EdgeInsets adjustedContentInset() const;
  ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const {
    return insetBehavior_;
  }
  void setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior behavior);
  EdgeInsets scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
  void setScrollIndicatorInsets(const EdgeInsets& insets) { scrollIndicatorInsets_ = insets; }
  bool automaticallyAdjustsScrollIndicatorInsets() const { return adjustsIndicatorInsets_; }
  void setAutomaticallyAdjustsScrollIndicatorInsets(bool v) { adjustsIndicatorInsets_ = v; }
  // The offsets the content may rest at.
  cg::Point minimumContentOffset() const;
  cg::Point maximumContentOffset() const;
  void scrollRectToVisible(const cg::Rect& rect, bool animated);

  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool enabled);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
  bool bounces() const { return bounces_; }
  void setBounces(bool bounces) { bounces_ = bounces; }
  bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
  void setAlwaysBounceVertical(bool value) { alwaysBounceVertical_ = value; }
  bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
  void setAlwaysBounceHorizontal(bool value) { alwaysBounceHorizontal_ = value; }
  bool isDirectionalLockEnabled() const { return directionalLock_; }
  void setDirectionalLockEnabled(bool value) { directionalLock_ = value; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool value) { scrollsToTop_ = value; }
  bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
  void setShowsHorizontalScrollIndicator(bool value) { showsHorizontalIndicator_ = value; }
  bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
  void setShowsVerticalScrollIndicator(bool value) { showsVerticalIndicator_ = value; }
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool value) { delaysContentTouches_ = value; }
  bool canCancelContentTouches() const { return canCancelContentTouches_; }
  void setCanCancelContentTouches(bool value) { canCancelContentTouches_ = value; }
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double rate) { decelerationRate_ = rate; }
  ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
  void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }
  void flashScrollIndicators() {}

  // Zooming.
  double zoomScale() const { return zoomScale_; }
  void setZoomScale(double scale);
  void setZoomScale(double scale, bool animated);
  double minimumZoomScale() const { return minimumZoomScale_; }
  void setMinimumZoomScale(double scale);
  double maximumZoomScale() const { return maximumZoomScale_; }
  void setMaximumZoomScale(double scale);
  bool bouncesZoom() const { return bouncesZoom_; }
  void setBouncesZoom(bool value) { bouncesZoom_ = value; }
  // `rect` in the zooming view's coordinates: the scale that shows all of it (within the limits)
  // and the offset that centres it.
  void zoomToRect(const cg::Rect& rect, bool animated);

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return zooming_; }
  bool isZoomBouncing() const { return zoomBouncing_; }

  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
  // Present while the zoom limits differ.
  std::shared_ptr<PinchGestureRecognizer> pinchGestureRecognizer() const;

  bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
  // GestureRecognizerDelegate, for the view's own recognisers: every touch by default.
  bool gestureRecognizer(GestureRecognizer& recognizer, const Touch& touch) override;
  // Whether touches that begin on `contentView` (inside the content) are handed to it; asked as
  // they begin. Touches refused stay with the recognisers. By default every view gets them.
  virtual bool touchesShouldBegin(const TouchSet& touches, const Event* event, View* contentView);
  // Whether a drag may begin although `view` (inside the content) already holds the touch; the
  // content holds a touch once it has stayed down kContentTouchDelay seconds (at once without
  // delaysContentTouches). By default controls keep their touches.
  virtual bool touchesShouldCancelInContentView(View* view);
  static constexpr double kContentTouchDelay = 0.15;
  // A pinch past the zoom limits springs back to them over this time.
  static constexpr double kZoomBounceDuration = 0.3;

  // For the event dispatcher: asks touchesShouldBegin and remembers the touches refused.
  bool handsTouchesTo(const TouchSet& touches, const Event* event, View* contentView);

 private:
  std::shared_ptr<View> zoomView();
  void applyZoom(double scale);
  void moveTo(const cg::Point& offset);
  cg::Point clamped(const cg::Point& offset) const;
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;
  void handlePan(PanGestureRecognizer& pan);
  void handlePinch(PinchGestureRecognizer& pinch);
  // Zooms to `scale` keeping the content point `anchor` (unzoomed) under `inView`.
  void zoomAround(double scale, const cg::Point& anchor, const cg::Point& inView);
  void bounceZoomStep(double from, double to, double startedAt, cg::Point inView);
  void updatePinch();
  // Runs `done` after `seconds` unless another scroll, zoom or drag starts first.
  void after(double seconds, std::function<void(ScrollView&)> done);
  void cancelPending() {
    ++generation_;
    zoomBouncing_ = false;
  }

  // Hands the own recognisers' delegate calls to the view (which the recognisers cannot hold
  // weakly while it is being made).
  class OwnRecognizerDelegate;
  std::shared_ptr<OwnRecognizerDelegate> recognizerDelegate_;

  std::weak_ptr<ScrollViewDelegate> delegate_;
  cg::Size contentSize_;
  EdgeInsets contentInset_;
  EdgeInsets scrollIndicatorInsets_;
  bool adjustsIndicatorInsets_ = true;
  ScrollViewContentInsetAdjustmentBehavior insetBehavior_ =
      ScrollViewContentInsetAdjustmentBehavior::Automatic;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool bounces_ = true;
  bool alwaysBounceVertical_ = false;
  bool alwaysBounceHorizontal_ = false;
  bool directionalLock_ = false;
  bool scrollsToTop_ = true;
  bool showsHorizontalIndicator_ = true;
  bool showsVerticalIndicator_ = true;
  bool delaysContentTouches_ = true;
  bool canCancelContentTouches_ = true;
  double decelerationRate_ = kDecelerationRateNormal;
  ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::None;
  double zoomScale_ = 1;
  double minimumZoomScale_ = 1;
  double maximumZoomScale_ = 1;
  bool bouncesZoom_ = true;
  bool tracking_ = false;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool zooming_ = false;
  bool zoomBouncing_ = false;
  int generation_ = 0;
  cg::Point dragStart_;
  double pinchStartScale_ = 1;
  cg::Point pinchAnchor_;
  cg::Point pinchInView_;
  std::vector<std::weak_ptr<Touch>> refusedTouches_;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<PinchGestureRecognizer> pinch_;
};

}  // namespace ui
