/*
 * A crop grid view. A dimming mask layer and the grid layer cover its bounds, and eight resize
 * handles sit on the corners and edges of gridRect_. Every stored rectangle first goes through
 * GridGeometry::fitRect with the current aspect ratio and controlMaxRect_. A drag runs in a set
 * order. Begin records initialRect_, each move rebuilds the rectangle from that start and the
 * handle's translation, and end reopens the handles. During the drag, hitTest keeps the other
 * handles shut while one is touched.
 */
#include "editor/photo/MZGridView.h"

#include <limits>

#include "editor/photo/MZGridLayer.h"
#include "editor/toolkit/MZGridMaskLayer.h"

namespace {

using omvi::editor::GridGeometry::Handle;

// Corner handles keep this square size; edge handles keep its thickness and stretch between
// corners.
constexpr double kHandleSize = 30;

}  // namespace

MZGridView::MZGridView(const cg::Rect& frame) : ui::View(frame) {
  const cg::Rect bounds = this->bounds();
  gridMaskLayer_ = std::make_shared<MZGridMaskLayer>();
  gridMaskLayer_->setFrame(bounds);
  gridMaskLayer_->setMaskColor(ui::Color::colorWithWhite(0, 0.5));
  layer()->addSublayer(gridMaskLayer_);

  gridLayer_ = std::make_shared<MZGridLayer>();
  gridLayer_->setFrame(bounds);
  gridLayer_->setLineWidth(2);
  gridLayer_->setBgColor(ui::Color::clearColor());
  gridLayer_->setGridColor(ui::Color::whiteColor());
  layer()->addSublayer(gridLayer_);

  // Both the grid and its limit start 20 points inside the bounds.
  setGridRect(bounds.insetBy(20, 20));
  controlMaxRect_ = bounds.insetBy(20, 20);
  setShowMaskLayer(true);

  // The handles hold their delegate weakly; this view outlives them as their superview.
  std::shared_ptr<mz_resizeConrolDelegate> self(lifetime_,
                                                static_cast<mz_resizeConrolDelegate*>(this));
  // handleOf casts a handle's index to Handle, so this creation order fixes which handle each
  // Handle value names: corners 0 to 3, then the top, left, bottom and right edges.
  for (int i = 0; i < 8; ++i) {
    auto handle = std::make_shared<MZResizeControl>(cg::Rect::make(0, 0, kHandleSize, kHandleSize));
    handle->setDelegate(self);
    addSubview(handle);
    handles_.push_back(handle);
  }
}

void MZGridView::layoutSubviews() {
  ui::View::layoutSubviews();
  gridLayer_->setFrame(bounds());
  gridMaskLayer_->setFrame(bounds());
  const cg::Rect r = gridRect_;
  auto centre = [](MZResizeControl& handle, double x, double y) {
    cg::Size size = handle.frame().size;
    handle.setFrame(
        cg::Rect::make(x - size.width / 2, y - size.height / 2, size.width, size.height));
  };
  auto& topLeft = *handles_[0];
  auto& topRight = *handles_[1];
  auto& bottomLeft = *handles_[2];
  auto& bottomRight = *handles_[3];
  centre(topLeft, r.minX(), r.minY());
  centre(topRight, r.maxX(), r.minY());
  centre(bottomLeft, r.minX(), r.maxY());
  centre(bottomRight, r.maxX(), r.maxY());

  auto& top = *handles_[4];
  double h = top.frame().height();
  // Spans the gap between the corner handles: a grid from x 20 to 320 with 30-point corners gives
  // a top handle from 35 to 305, 270 wide.
  top.setFrame(cg::Rect::make(topLeft.frame().maxX(), r.minY() - h / 2,
                              topRight.frame().minX() - topLeft.frame().maxX(), h));
  auto& left = *handles_[5];
  double w = left.frame().width();
  left.setFrame(cg::Rect::make(r.minX() - w / 2, topLeft.frame().maxY(), w,
                               bottomLeft.frame().minY() - topLeft.frame().maxY()));
  auto& bottom = *handles_[6];
  h = bottom.frame().height();
  bottom.setFrame(cg::Rect::make(bottomLeft.frame().maxX(), r.maxY() - h / 2,
                                 bottomRight.frame().minX() - bottomLeft.frame().maxX(), h));
  auto& right = *handles_[7];
  w = right.frame().width();
  right.setFrame(cg::Rect::make(r.maxX() - w / 2, topRight.frame().maxY(), w,
                                bottomRight.frame().minY() - topRight.frame().maxY()));
}

void MZGridView::setGridRect(const cg::Rect& rect, bool maskLayer, bool animated,
                             Completion completion) {
  // The stored rectangle can differ from `rect` after fitting, and the handles follow it on the
  // next layout.
  gridRect_ = omvi::editor::GridGeometry::fitRect(rect, aspectRatioSize(), controlMaxRect_);
  setNeedsLayout();
  gridLayer_->setGridRect(gridRect_, animated, std::move(completion));
  // The dimming always fades, whatever `animated` says.
  if (maskLayer && showMaskLayer_) gridMaskLayer_->setMaskRect(gridRect_, true);
}

void MZGridView::setShowMaskLayer(bool show) {
  if (show != showMaskLayer_) {
    showMaskLayer_ = show;
    if (show) {
      gridMaskLayer_->setMaskRect(gridRect_, true);
    } else {
      gridMaskLayer_->clearMaskWithAnimated(true);
    }
  }
  // Interaction follows the flag on every call, changed or not.
  setUserInteractionEnabled(show);
}

void MZGridView::setExtraAspectRatioList(const ExtraAspectRatioList* list) {
  hasExtraList_ = list != nullptr;
  extraAspectRatioList_ = list ? *list : ExtraAspectRatioList{};
}

cg::Size MZGridView::aspectRatioSize() const {
  // An index too large for unsigned gives a zero size.
  if (aspectRatio_ > std::numeric_limits<unsigned>::max()) return {};
  return omvi::editor::GridGeometry::aspectRatioSize(static_cast<unsigned>(aspectRatio_),
                                                     aspectRatioHorizontally_, angle_, controlSize_,
                                                     extraAspectRatioList());
}

void MZGridView::setAspectRatio(unsigned long index, bool animated) {
  // With an extra list, nonzero indices move past kExtraBase, so index 2 becomes kExtraBase + 2,
  // while 0 keeps its meaning.
  unsigned long value =
      hasExtraList_ && index != 0 ? index + omvi::editor::GridGeometry::kExtraBase : index;
  // Same value: no refit and no delegate call.
  if (value == aspectRatio_) return;
  aspectRatio_ = value;
  cg::Size ratio = aspectRatioSize();
  // A zero ratio is stored, but the grid is not refitted and the delegate is not told.
  if (ratio.width == 0 && ratio.height == 0) return;
  // The completion can run after the view is gone, so it checks lifetime_ before touching this.
  std::weak_ptr<int> alive = lifetime_;
  setGridRect(gridRect_, false, animated, [this, alive](bool) {
    if (alive.expired()) return;
    if (auto d = delegate()) d->mz_gridViewDidAspectRatio(*this);
  });
}

std::vector<std::string> MZGridView::aspectRatioDescs() {
  if (!hasExtraList_)
    return omvi::editor::GridGeometry::presetDescriptions(aspectRatioHorizontally_);
  // Built once per orientation and kept, also when the list changes later.
  auto& cache = aspectRatioHorizontally_ ? extraAspectRatioHorizontallyDescs_
                                         : extraAspectRatioVerticalDescs_;
  // An empty result is rebuilt on each call, since only a filled cache is reused.
  if (cache.empty())
    cache = omvi::editor::GridGeometry::extraDescriptions(extraAspectRatioList_,
                                                          aspectRatioHorizontally_);
  return cache;
}

void MZGridView::setCircle(bool circle) {
  gridLayer_->setCircle(circle);
  gridMaskLayer_->setCircle(circle);
}

Handle MZGridView::handleOf(const ui::View* view) const {
  for (std::size_t i = 0; i < handles_.size(); ++i) {
    if (handles_[i].get() == view) return static_cast<Handle>(i);
  }
  return Handle::None;
}

cg::Rect MZGridView::cropRectMakeWithResizeControlView(const MZResizeControl* control) const {
  Handle handle = handleOf(control);
  // A view that is not a handle leaves the grid as it is.
  if (handle == Handle::None) return gridRect_;
  omvi::editor::GridGeometry::DragLimits limits{aspectRatioSize(), aspectRatioHorizontally_,
                                                controlMinSize_, controlMaxRect_};
  // Built from the rectangle at drag start, so the translation counts from the start of the drag.
  return omvi::editor::GridGeometry::cropRect(handle, initialRect_, control->translation(), limits,
                                              gridRect_);
}

void MZGridView::mz_resizeConrolDidBeginResizing(MZResizeControl&) {
  initialRect_ = gridRect_;
  dragging_ = true;
  if (auto d = delegate()) d->mz_gridViewDidBeginResizing(*this);
}

void MZGridView::mz_resizeConrolDidResizing(MZResizeControl& control) {
  // Not animated, and the mask stays put while dragging.
  setGridRect(cropRectMakeWithResizeControlView(&control), false);
  if (auto d = delegate()) d->mz_gridViewDidResizing(*this);
}

void MZGridView::mz_resizeConrolDidEndResizing(MZResizeControl&) {
  // Reopens the handles that hitTest shut during the drag.
  for (const auto& handle : handles_) handle->setUserInteractionEnabled(true);
  if (auto d = delegate()) d->mz_gridViewDidEndResizing(*this);
  // Cleared after the delegate call, so the delegate still sees a drag under way.
  dragging_ = false;
}

std::shared_ptr<ui::View> MZGridView::hitTest(const cg::Point& point, const ui::Event* event) {
  // A touch on a handle that never became a drag would otherwise leave the others shut for good.
  if (!dragging_) {
    for (const auto& handle : handles_) handle->setUserInteractionEnabled(true);
  }
  auto hit = ui::View::hitTest(point, event);
  // Touches on the view itself, off every handle, pass to the views below.
  if (hit.get() == this) return nullptr;
  // While one handle is touched no other can be dragged.
  for (const auto& handle : handles_) handle->setUserInteractionEnabled(!hit || hit == handle);
  return hit;
}
