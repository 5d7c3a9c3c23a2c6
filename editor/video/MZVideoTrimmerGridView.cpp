/*
 * Draws the trimmer's selection and turns handle drags into a new selection rectangle. Each drag
 * begins by saving gridRect_ as initialRect_. Every move then rebuilds the rectangle from
 * initialRect_ plus the handle's horizontal translation, clamped to the width limits and the
 * view's width. setGridRect pushes the result to the top outline and the dimming mask and asks for
 * layout. layoutSubviews then centres the end handles on the selection's edges and stretches the
 * middle control between them. hitTest narrows input to the touched handle until the drag ends.
 */
#include "editor/video/MZVideoTrimmerGridView.h"

#include <algorithm>

#include "editor/toolkit/MZGridMaskLayer.h"
#include "editor/video/MZResizeImageControl.h"
#include "editor/video/MZVideoTrimmerGridLayer.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/Screen.h"

namespace {

// Handles are centred on the selection's edges, so 12.5 points of each hang outside it.
constexpr double kHandleWidth = 25;

// Each outline layer covers the whole view and draws at screen scale; which rectangle it outlines
// is set separately.
std::shared_ptr<MZVideoTrimmerGridLayer> gridLayerIn(const cg::Rect& bounds) {
  auto layer = std::make_shared<MZVideoTrimmerGridLayer>();
  layer->setFrame(bounds);
  layer->setLineWidth(2);
  layer->setBgColor(ui::Color::clearColor());
  layer->setContentsScale(ui::Screen::mainScreen()->scale());
  return layer;
}

}  // namespace

MZVideoTrimmerGridView::MZVideoTrimmerGridView(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZVideoTrimmerGridView");
  const cg::Rect bounds = this->bounds();
  const double h = bounds.height();

  // Two points wide and full height; setProgress moves only its x.
  slider_ = std::make_shared<ui::View>(cg::Rect::make(0, 0, 2, h));
  slider_->setBackgroundColor(ui::Color::colorWithWhite(1, 0.8));
  slider_->setUserInteractionEnabled(false);
  addSubview(slider_);

  // Sublayer order puts this half-white full-bounds outline under the dimming mask and gridLayer_
  // above both; it is only unhidden while a drag lasts.
  bgGridLayer_ = gridLayerIn(bounds);
  bgGridLayer_->setGridColor(ui::Color::colorWithWhite(1, 0.5));
  bgGridLayer_->setGridRect(bounds);
  bgGridLayer_->setHidden(true);
  layer()->addSublayer(bgGridLayer_);

  gridMaskLayer_ = std::make_shared<MZGridMaskLayer>();
  gridMaskLayer_->setFrame(bounds);
  gridMaskLayer_->setMaskColor(ui::Color::colorWithWhite(0, 0.5));
  layer()->addSublayer(gridMaskLayer_);

  gridLayer_ = gridLayerIn(bounds);
  gridLayer_->setGridColor(ui::Color::whiteColor());
  layer()->addSublayer(gridLayer_);

  // Aliasing pointer: it owns only lifetime_'s int and points at this view, so handing it out
  // never deletes the view.
  std::shared_ptr<mz_resizeConrolDelegate> self(lifetime_,
                                                static_cast<mz_resizeConrolDelegate*>(this));
  auto makeEnd = [&] {
    auto handle =
        std::make_shared<MZResizeImageControl>(cg::Rect::make(0, -1, kHandleWidth, h + 2));
    handle->setColor(ui::Color::whiteColor());
    // A 10-point image at x 7.5 centres the drawn bar in the 25-point handle: 7.5 + 10 + 7.5 = 25.
    handle->setImageRect(cg::Rect::make(7.5, 0, 10, handle->frame().height()));
    handle->setDelegate(self);
    addSubview(handle);
    return handle;
  };
  leftCornerView_ = makeEnd();
  rightCornerView_ = makeEnd();
  // Starts over the whole bounds; layoutSubviews narrows it to the gap between the end handles.
  centerCornerView_ = std::make_shared<MZResizeControl>(bounds);
  centerCornerView_->setDelegate(self);
  centerCornerView_->setBackgroundColor(ui::Color::clearColor());
  addSubview(centerCornerView_);

  setGridRect(bounds);
  // A third of the width; 0.33f widened to double is slightly above 0.33, so a 300-point strip
  // gets a minimum just over 99 and a maximum of 300.
  controlMinWidth_ = bounds.width() * static_cast<double>(0.33f);
  controlMaxWidth_ = bounds.width();
}

void MZVideoTrimmerGridView::setGridRect(const cg::Rect& rect, bool animated) {
  if (rect == gridRect_) return;
  gridRect_ = rect;
  gridLayer_->setGridRect(rect, animated);
  gridMaskLayer_->setMaskRect(rect);
  // Handles are only repositioned on the next layout pass, not here.
  setNeedsLayout();
}

// These switches are user interaction, separate from the setEnabled flag that enableHandles sets
// during drags.
bool MZVideoTrimmerGridView::isEnabledLeftCorner() const {
  return leftCornerView_->isUserInteractionEnabled();
}
void MZVideoTrimmerGridView::setEnabledLeftCorner(bool enabled) {
  leftCornerView_->setUserInteractionEnabled(enabled);
}
bool MZVideoTrimmerGridView::isEnabledRightCorner() const {
  return rightCornerView_->isUserInteractionEnabled();
}
void MZVideoTrimmerGridView::setEnabledRightCorner(bool enabled) {
  rightCornerView_->setUserInteractionEnabled(enabled);
}

void MZVideoTrimmerGridView::setProgress(double progress) {
  // Negated so NaN, for which >= is false, fails too.
  if (!(progress >= 0)) return;
  progress_ = progress;
  cg::Rect f = slider_->frame();
  // A fraction of the width: 0.5 on a 300-point view puts the bar at x 150; values above 1 go past
  // the right edge.
  f.origin.x = bounds().width() * progress;
  slider_->setFrame(f);
}

void MZVideoTrimmerGridView::setHiddenProgress(bool hidden) { slider_->setHidden(hidden); }

void MZVideoTrimmerGridView::layoutSubviews() {
  ui::View::layoutSubviews();
  const cg::Rect b = bounds();
  bgGridLayer_->setFrame(b);
  gridMaskLayer_->setFrame(b);
  gridLayer_->setFrame(b);
  const cg::Rect s = gridRect_;
  auto place = [&](MZResizeControl& handle, double edge) {
    const cg::Size size = handle.frame().size;
    // Example: selection x 50 to 200 and 40 tall, handle 25 by 42 gives the left handle x 37.5 and
    // y -1.
    handle.setFrame(cg::Rect::make(edge - size.width * 0.5, (s.height() - size.height) * 0.5,
                                   size.width, size.height));
  };
  place(*leftCornerView_, s.minX());
  place(*rightCornerView_, s.maxX());
  const cg::Rect left = leftCornerView_->frame(), right = rightCornerView_->frame();
  // Spans from the left handle's right side to the right handle's left side: 62.5 to 187.5 in that
  // example, width 125; floored at 0 when the handles overlap.
  centerCornerView_->setFrame(cg::Rect::make(
      left.maxX(), left.minY(), std::max(0.0, right.minX() - left.maxX()), left.height()));
}

// A null argument enables all three handles; otherwise only the given one stays enabled.
void MZVideoTrimmerGridView::enableHandles(const MZResizeControl* only) {
  for (MZResizeControl* handle :
       {static_cast<MZResizeControl*>(leftCornerView_.get()),
        static_cast<MZResizeControl*>(rightCornerView_.get()), centerCornerView_.get()}) {
    handle->setEnabled(!only || handle == only);
  }
}

std::shared_ptr<ui::View> MZVideoTrimmerGridView::hitTest(const cg::Point& point,
                                                          const ui::Event* event) {
  auto hit = ui::View::hitTest(point, event);
  // Only the touched handle drags. It is switched on as well, so a touch that never became a
  // drag does not leave every handle off.
  if (!dragging_ &&
      (hit == leftCornerView_ || hit == rightCornerView_ || hit == centerCornerView_)) {
    enableHandles(static_cast<const MZResizeControl*>(hit.get()));
  }
  return hit;
}

// Handles overhang the bounds, so touches on their outer parts are still accepted here.
bool MZVideoTrimmerGridView::pointInside(const cg::Point& point, const ui::Event* event) const {
  if (ui::View::pointInside(point, event)) return true;
  for (const ui::View* handle : {static_cast<const ui::View*>(leftCornerView_.get()),
                                 static_cast<const ui::View*>(rightCornerView_.get()),
                                 static_cast<const ui::View*>(centerCornerView_.get())}) {
    if (handle->frame().contains(point)) return true;
  }
  return false;
}

// Example for the left handle with initialRect_ x 50 width 150 (right edge 200), minimum 99,
// maximum 300: t = -80 gives x -30, so it becomes x 0, width 200; t = +80 gives width 70, raised
// to 99 with x 101, keeping the right edge at 200.
cg::Rect MZVideoTrimmerGridView::cropRectMakeWithResizeControlView(
    const MZResizeControl& control) const {
  const cg::Rect& i = initialRect_;
  const double t = control.translation().x;
  const double f = frame().width();
  const double minW = controlMinWidth_, maxW = controlMaxWidth_;
  double x = i.minX(), w = i.width();
  if (&control == leftCornerView_.get()) {
    const double right = i.maxX();
    x = i.minX() + t;
    w = i.width() - t;
    if (w > maxW) {
      x += w - maxW;
      w = maxW;
    } else if (x < 0) {
      x = 0;
      w = right;
    } else if (w < minW) {
      x -= minW - w;
      w = minW;
      if (x < 0) {
        x = 0;
        w = right;
      }
    }
    // Kept inside the strip as well (the width rule alone could leave it past an end).
    if (x < 0) {
      x = 0;
      w = right;
    }
  } else if (&control == rightCornerView_.get()) {
    // Only the width changes: with x 50, width 150 and view width 300, t = +120 gives 270, cut to
    // 250 at the right end.
    w = i.width() + t;
    if (w > maxW) {
      w = maxW;
    } else if (x + w > f) {
      w = f - x;
    } else if (w < minW) {
      w = minW;
      if (x + w > f) w = f - x;
    }
    if (x + w > f) w = f - x;
  } else if (&control == centerCornerView_.get()) {
    // Moves without resizing; t = -70 from x 50 stops at 0.
    x = i.minX() + t;
    if (x < 0) {
      x = 0;
    } else if (x + w > f) {
      x = f - w;
    }
  } else {
    // Any other control leaves the rectangle unchanged, so the resize callback sees no change and
    // tells nobody.
    return gridRect_;
  }
  // Vertical position and height always come from initialRect_.
  return cg::Rect::make(x, i.minY(), w, i.height());
}

void MZVideoTrimmerGridView::mz_resizeConrolDidBeginResizing(MZResizeControl& control) {
  dragging_ = true;
  // Brought to the front so the dragged handle draws and receives touches above the others.
  bringSubviewToFront(&control);
  bgGridLayer_->setHidden(false);
  // Must be saved before any move arrives, since cropRectMakeWithResizeControlView measures from
  // it.
  initialRect_ = gridRect_;
  if (auto d = delegate()) d->mz_videoTrimmerGridViewDidBeginResizing(*this);
}

void MZVideoTrimmerGridView::mz_resizeConrolDidResizing(MZResizeControl& control) {
  const cg::Rect rect = cropRectMakeWithResizeControlView(control);
  // Moves that change nothing are not passed on to the delegate.
  if (rect == gridRect_) return;
  setGridRect(rect, false);
  if (auto d = delegate()) d->mz_videoTrimmerGridViewDidResizing(*this);
}

void MZVideoTrimmerGridView::mz_resizeConrolDidEndResizing(MZResizeControl&) {
  dragging_ = false;
  bgGridLayer_->setHidden(true);
  // Undoes the narrowing done in hitTest so the next touch can pick any handle.
  enableHandles(nullptr);
  if (auto d = delegate()) d->mz_videoTrimmerGridViewDidEndResizing(*this);
}
