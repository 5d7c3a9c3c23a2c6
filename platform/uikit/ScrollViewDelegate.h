#pragma once

#include <memory>

#include "platform/graphics/Point.h"

namespace ui {

class ScrollView;
class View;

// Told as a scroll view scrolls, is dragged, decelerates and zooms. Every method is optional;
// a scroll view zooms only when the delegate names a view for zooming. Scroll views hold their
// delegate weakly.
class ScrollViewDelegate {
 public:
  virtual void scrollViewDidScroll(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidZoom(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewWillBeginDragging(ScrollView& scrollView) { (void)scrollView; }
  // Points per millisecond; the target may be changed.
  virtual void scrollViewWillEndDragging(ScrollView& scrollView, cg::Point velocity,
                                         cg::Point* targetContentOffset) {
    (void)scrollView;
    (void)velocity;
    (void)targetContentOffset;
  }
  virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool decelerate) {
    (void)scrollView;
    (void)decelerate;
  }
  virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) { (void)scrollView; }
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& scrollView) {
    (void)scrollView;
    return nullptr;
  }
  virtual void scrollViewWillBeginZooming(ScrollView& scrollView, View* view) {
    (void)scrollView;
    (void)view;
  }
  virtual void scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {
    (void)scrollView;
    (void)view;
    (void)scale;
  }
  virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) {
    (void)scrollView;
    return true;
  }
  virtual void scrollViewDidScrollToTop(ScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidChangeAdjustedContentInset(ScrollView& scrollView) { (void)scrollView; }

 protected:
  ~ScrollViewDelegate() = default;
};

}  // namespace ui
