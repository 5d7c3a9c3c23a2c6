/*
 * Runs the photo canvas: a scroll view holding a zoomable container with the clipping view inside,
 * plus a grid overlay and a pixel-size label that sit on the canvas itself and so never zoom. Crop
 * mode is entered and left through chains of animations. While in it, grid resizes and the
 * clipping view's zooms and drags are mirrored into each other. A bitmask of running operations,
 * with a cancelable 250 ms check, decides when the delegate hears that editing ended and when the
 * grid's mask comes back. The on-screen geometry is also turned into a pixel crop, which drives
 * both the label and the background render of the result, and it is kept as edit data.
 */
#include "editor/photo/MZEditingView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "editor/photo/MZZoomingView.h"
#include "editor/photo/QNScaleSizeModel.h"
#include "editor/toolkit/MZMECommon.h"
#include "picker/MZBlurryBrush.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/avfoundation/Geometry.h"
#include "platform/base/Log.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/CroppedTurned.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/PinchGestureRecognizer.h"

namespace {

namespace E = UIView_MZEditingProtocol;

// Edit-data keys: the first holds a nested dictionary with the grid's ratio under the second, and
// the third holds the clipping view's own edit data.
const char kClippingViewDataKey[] = "MZClippingViewData";
const char kAspectRatioKey[] = "kMZEditingViewData_gridView_aspectRatio";
const char kClippingViewKey[] = "kMZEditingViewData_clippingView";

// Space left on every side of the crop area, added to the safe insets and, at the bottom, to the
// toolbar.
constexpr double kEditingMargin = 20;

// Drops the fraction toward zero and saturates at the 32-bit bounds; NaN gives 0. For example,
// -2.7 gives -2, and 3e10 gives INT32_MAX.
std::int32_t clampedInt(double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Saturating narrowing for products of a ratio and a side, which are computed in 64 bits.
std::int32_t clampedInt(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The picker manager's shared option; it may be null, so every caller checks it.
std::shared_ptr<PGGalleryOption> currentOption() { return QNKVImageManager::manager()->option; }

}  // namespace

// Construction is split in two because customInit calls shared_from_this, which needs the object
// to be owned by a shared_ptr already.
std::shared_ptr<MZEditingView> MZEditingView::create(const cg::Rect& frame) {
  std::shared_ptr<MZEditingView> view(new MZEditingView(frame));
  view->customInit();
  return view;
}

MZEditingView::MZEditingView(const cg::Rect& frame) : MZScrollView(frame) {
  setKitClassName("MZEditingView");
}

// Cancels a pending end-of-editing check, so it cannot run against a view that is being destroyed,
// and drops the executor link.
MZEditingView::~MZEditingView() {
  MZDispatchCancel(maskViewBlock_);
  E::clearProtocolxecutor(*this);
}

std::shared_ptr<MZEditingView> MZEditingView::self() {
  return std::static_pointer_cast<MZEditingView>(shared_from_this());
}

// Builds the view tree in this order: the container, then the clipping view inside it, then the
// grid added to the canvas, so the grid stays out of the zoomed content. The clipping view and the
// grid both report to this view.
void MZEditingView::customInit() {
  auto me = self();
  setBackgroundColor(ui::Color::clearColor());
  setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(me));
  setClipsToBounds(true);
  setMaximumZoomScale(2.5);
  setMinimumZoomScale(1.0);
  editToolbarDefaultHeight_ = 44;
  defaultMaximumZoomScale_ = 2.5;
  extraSafeAreaInsets_ = {};

  auto container = std::make_shared<ui::View>(bounds());
  container->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                 ui::kViewAutoresizingFlexibleHeight);
  container->setBackgroundColor(ui::Color::clearColor());
  addSubview(container);
  clipZoomView_ = container;

  clippingView_ = MZClippingView::create(bounds());
  clippingView_->setClippingDelegate(std::static_pointer_cast<MZClippingViewDelegate>(me));
  container->addSubview(clippingView_);

  auto grid = std::make_shared<MZGridView>(bounds());
  grid->setDelegate(std::static_pointer_cast<MZGridViewDelegate>(me));
  grid->setAlpha(0);
  addSubview(grid);
  gridView_ = grid;

  // The minimum size is set before the maximum rectangle. Each setter compares against the other
  // bound only once its own bound has been set.
  setClippingMinSize({80, 80});
  setClippingMaxRect(refer_clippingRect());

  auto label = std::make_shared<ui::Label>(cg::Rect::make(0, 0, bounds().width() - 40, 30));
  label->setNumberOfLines(1);
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setFont(ui::Font::boldSystemFontOfSize(13));
  label->setTextColor(ui::Color::whiteColor());
  label->setHighlighted(true);
  label->setHighlightedTextColor(ui::Color::whiteColor());
  label->layer()->setShadowColor(ui::Color::blackColor());
  label->layer()->setShadowOpacity(1);
  label->layer()->setShadowOffset({0, 0});
  label->layer()->setShadowRadius(8);
  label->setAlpha(0);
  auto option = currentOption();
  // The label exists only when there is no option or the option does not resize. Without it
  // imagePixel() is empty and every label step is skipped, but cropSize_ is still computed.
  if (!option || !option->resize()) {
    addSubview(label);
    imagePixel_ = label;
  }

  // The clipping view becomes the executor of the editing protocol, and the line widths are then
  // pushed for the current zoom.
  E::setMz_protocolxecutor(*this, clippingView_);
  setSubViewData();
}

void MZEditingView::safeAreaInsetsDidChange() { resetContentSize(); }

void MZEditingView::didMoveToWindow() {
  MZScrollView::didMoveToWindow();
  // Insets are only recomputed once the view is in a window.
  if (rawWindow()) safeAreaInsetsDidChange();
}

void MZEditingView::setController(std::weak_ptr<omvi::editor::EditingViewController> controller) {
  controller_ = std::move(controller);
  // Crop-to-size turns go to the owner only while a controller is alive; an expired pointer
  // switches this off.
  clippingView_->setCropsToSize(!controller_.expired());
}

// --- Picture and crop area ---

void MZEditingView::setImage(const std::shared_ptr<ui::Image>& image,
                             std::optional<std::vector<double>> durations) {
  // A null image is passed on to the clipping view as it is; the grid, the label and the maximum
  // zoom keep their old values.
  image_ = image;
  if (image) {
    imageSize_ = image->size();
    // Not rounded to whole points: the render's crop comes from this geometry, and a point
    // of a fitted camera photo is a dozen rows.
    cg::Rect f = av::makeRectWithAspectRatioInsideRect(imageSize_, bounds());
    if (auto grid = gridView()) {
      grid->setAspectRatioHorizontally(imageSize_.width > imageSize_.height);
      grid->setControlSize(f.size);
      grid->setGridRect(f);
    }
    centerLabelOn(f);
    // Lets the fitted picture's shorter side grow to 2.5 times the canvas's matching side. For
    // example, a 4000x3000 picture on a 375x667 canvas fits as 375x281.25, which gives
    // 667*2.5/281.25 ≈ 5.93.
    defaultMaximumZoomScale_ = f.width() < f.height() ? frame().width() * 2.5 / f.width()
                                                      : frame().height() * 2.5 / f.height();
    setMaximumZoomScale(defaultMaximumZoomScale_);
    clippingView_->setFrame(f);
  }
  clippingView_->setImage(image, std::move(durations));
  // The picture's shape fitted into the largest crop rectangle. pixelSize divides by this to turn
  // points into pixels.
  referenceSize_ =
      av::makeRectWithAspectRatioInsideRect(clippingView_->frame().size, clippingMaxRect_).size;
  fixedLongImage();
}

// For example, with zero safe insets and a 44-point toolbar this gives top 20, left 20, bottom 64
// and right 20.
ui::EdgeInsets MZEditingView::refer_clippingInsets() const {
  return {extraSafeAreaInsets_.top + kEditingMargin, extraSafeAreaInsets_.left + kEditingMargin,
          editToolbarDefaultHeight_ + kEditingMargin + extraSafeAreaInsets_.bottom,
          extraSafeAreaInsets_.right + kEditingMargin};
}

// The rectangle a crop may fill. For example, a 375x667 canvas with the insets above gives (20,
// 20, 335, 583).
cg::Rect MZEditingView::refer_clippingRect() const {
  ui::EdgeInsets in = refer_clippingInsets();
  cg::Rect b = bounds();
  return cg::Rect::make(b.minX() + in.left, b.minY() + in.top, b.width() - in.left - in.right,
                        b.height() - in.top - in.bottom);
}

// The clipping view's current shape, fitted as large as possible into `rect`.
cg::Rect MZEditingView::fit(const cg::Rect& rect) const {
  return av::makeRectWithAspectRatioInsideRect(clippingView_->frame().size, rect);
}

// Once a minimum is set, a new one is ignored unless it is smaller than the maximum rectangle on
// both sides. The result is capped by the picture fitted upright and turned, so a quarter turn can
// always honour it. For example, 375x281.25 gives 335x251.25 and 281.25x375, so 80x80 stays 80x80.
void MZEditingView::setClippingMinSize(const cg::Size& size) {
  bool set = clippingMinSize_.width != 0 || clippingMinSize_.height != 0;
  if (set && !(size.width < clippingMaxRect_.width() && size.height < clippingMaxRect_.height()))
    return;
  cg::Size own = clippingView_->frame().size;
  cg::Size a = av::makeRectWithAspectRatioInsideRect(own, refer_clippingRect()).size;
  cg::Size b =
      av::makeRectWithAspectRatioInsideRect({own.height, own.width}, refer_clippingRect()).size;
  clippingMinSize_ = {std::min({size.width, a.width, b.width}),
                      std::min({size.height, a.height, b.height})};
  if (auto grid = gridView()) grid->setControlMinSize(clippingMinSize_);
}

// Once a maximum is set, a new one must exceed the minimum on both sides. Each origin is pushed
// inside the reference rectangle, and a side that would run past it takes the reference
// rectangle's whole side.
void MZEditingView::setClippingMaxRect(const cg::Rect& rect) {
  bool set = clippingMaxRect_ != cg::Rect::zero();
  if (set && !(rect.width() > clippingMinSize_.width && rect.height() > clippingMinSize_.height))
    return;
  cg::Rect r = refer_clippingRect();
  double x = std::max(rect.minX(), r.minX()), y = std::max(rect.minY(), r.minY());
  double height = y + rect.height() > r.maxY() ? r.height() : rect.height();
  double width = x + rect.width() > r.maxX() ? r.width() : rect.width();
  clippingMaxRect_ = cg::Rect::make(x, y, width, height);
  if (auto grid = gridView()) grid->setControlMaxRect(clippingMaxRect_);
  clippingView_->setEditRect(clippingMaxRect_);
  referenceSize_ =
      av::makeRectWithAspectRatioInsideRect(clippingView_->frame().size, clippingMaxRect_).size;
}

void MZEditingView::setClippingRect(const cg::Rect& rect) {
  cg::Rect r = rect;
  // In crop mode the maximum is refreshed from the current insets first. The rectangle is then
  // clamped the same way, and the minimum shrinks so that it never exceeds the rectangle.
  if (clipping_) {
    setClippingMaxRect(refer_clippingRect());
    const cg::Rect& m = clippingMaxRect_;
    r.origin.y = std::max(r.minY(), m.minY());
    if (r.maxY() > m.maxY()) r.size.height = m.height();
    r.origin.x = std::max(r.minX(), m.minX());
    if (r.maxX() > m.maxX()) r.size.width = m.width();
    setClippingMinSize({std::min(r.width(), clippingMinSize_.width),
                        std::min(r.height(), clippingMinSize_.height)});
  }
  clippingRect_ = r;
  auto grid = gridView();
  if (grid) grid->setGridRect(r);
  ui::EdgeInsets in = refer_clippingInsets();
  // With the insets above, the offset is (0, 44). Per the clipping view's rule, half of it lifts
  // the resting centre by 22 points, which is the centre of the crop area.
  clippingView_->setOffsetSuperCenter(clipping_ ? cg::Point{in.right - in.left, in.bottom - in.top}
                                                : cg::Point{0, 0});
  clippingView_->setCropRect(r);
  centerLabelOn(grid ? grid->gridRect() : r);
}

void MZEditingView::centerLabelOn(const cg::Rect& rect) {
  if (auto label = imagePixel()) label->setCenter({rect.midX(), rect.midY()});
}

// --- Crop mode ---

void MZEditingView::setClipping(bool clipping, bool animated) {
  // Without a picture, crop mode is neither entered nor left. Otherwise any operation bits left
  // over are dropped.
  if (!image_) return;
  editedOperation_ = 0;
  clipping_ = clipping;
  clippingView_->setUseGesture(clipping);
  auto grid = gridView();
  auto d = clippingDelegate();
  if (clipping) {
    unsigned long ratio = grid ? grid->aspectRatio() : 0;
    // The ratio to restore on cancel; a first-opening default that is still pending takes the
    // place of the grid's ratio.
    oldAspectRatio_ = onceDefaultAspectRatioIndex_ != 0
                          ? static_cast<unsigned long>(onceDefaultAspectRatioIndex_)
                          : ratio;
    if (d) d->mz_EditingViewWillAppearClip(*this);
    auto me = self();
    ui::View::animateWithDuration(animated ? 0.125 : 0, [me] {
      // Setting the canvas's maximum zoom equal to its minimum locks its zoom, so in crop mode
      // only the clipping view zooms.
      me->setZoomScale(me->minimumZoomScale());
      me->setMaximumZoomScale(me->minimumZoomScale());
      me->resetContentSize();
      ui::EdgeInsets inset = me->contentInset();
      me->setContentOffset(
          {me->extraSafeAreaInsets_.left - inset.left, me->extraSafeAreaInsets_.top - inset.top});
    });
    // The animated chain is: fit the crop in 0.25 s, then fade in the grid and label over 0.25 s,
    // then appearClip. Weak captures let the chain stop if the view is gone.
    std::weak_ptr<MZEditingView> weak = me;
    if (animated) {
      // When the crop is about to change, the grid's mask is hidden during the move.
      if (grid && grid->gridRect() != clippingView_->frame()) grid->setShowMaskLayer(false);
      ui::View::animateWithDuration(
          0.25, [me] { me->setClippingRect(me->fit(me->refer_clippingRect())); },
          [weak](bool) {
            auto view = weak.lock();
            if (!view) return;
            ui::View::animateWithDuration(
                0.25,
                [weak] {
                  if (auto v = weak.lock()) v->setCropChromeAlpha(1);
                },
                [weak](bool) {
                  if (auto v = weak.lock()) v->appearClip();
                });
          });
    } else {
      setClippingRect(fit(refer_clippingRect()));
      setCropChromeAlpha(1);
      appearClip();
    }
    updateImagePixelText();
    return;
  }

  // Leaving after a confirmed crop: the grid's current ratio becomes the one to restore, and the
  // canvas's maximum zoom is recomputed from the clipping view's zoom.
  oldAspectRatio_ = grid ? grid->aspectRatio() : 0;
  if (d) d->mz_EditingViewWillDisappearClip(*this);
  updateMaximumZoomScale();
  clippingView_->setClipsToBounds(true);
  disappearClip(animated, &MZEditingView::settleNewCrop);
}

// The confirmed crop, fitted into the whole canvas rather than the crop area.
void MZEditingView::settleNewCrop() { setClippingRect(fit(bounds())); }

void MZEditingView::setCropChromeAlpha(double alpha) {
  if (auto grid = gridView()) grid->setAlpha(alpha);
  if (auto label = imagePixel()) label->setAlpha(alpha);
}

// Leaving crop mode: the grid and the label fade out, `settle` puts the crop in place, the
// picture goes back to the top, and then the delegate hears it.
void MZEditingView::disappearClip(bool animated, void (MZEditingView::*settle)()) {
  // Both the confirming and the cancelling exit run through here; they differ only in `settle`.
  if (!animated) {
    setCropChromeAlpha(0);
    (this->*settle)();
    fixedLongImage();
    if (auto d = clippingDelegate()) d->mz_EditingViewDidDisappearClip(*this);
    return;
  }
  std::weak_ptr<MZEditingView> weak = self();
  // After a 0.1 s fade, the 0.25 s settle and the 0.125 s back-to-top move (started 0.125 s late)
  // run side by side and finish together. The delegate is told when the second one completes.
  ui::View::animateWithDuration(
      static_cast<double>(0.1f),
      [weak] {
        if (auto v = weak.lock()) v->setCropChromeAlpha(0);
      },
      [weak, settle](bool) {
        if (!weak.lock()) return;
        ui::View::animateWithDuration(0.25, [weak, settle] {
          if (auto v = weak.lock()) (v.get()->*settle)();
        });
        ui::View::animateWithDuration(
            0.125, 0.125, ui::kViewAnimationOptionCurveEaseOut,
            [weak] {
              if (auto v = weak.lock()) v->fixedLongImage();
            },
            [weak](bool) {
              auto v = weak.lock();
              if (!v) return;
              if (auto d = v->clippingDelegate()) d->mz_EditingViewDidDisappearClip(*v);
            });
      });
}

// The last step of entering crop mode: the picture shows outside the crop (dimmed by the grid),
// and a ratio chosen for the first opening is applied.
void MZEditingView::appearClip() {
  // Turning off clipping lets the picture outside the crop show, dimmed under the grid.
  clippingView_->setClipsToBounds(false);
  auto grid = gridView();
  auto d = clippingDelegate();
  // A first-opening ratio is applied after the delegate has heard of the opening, and is then
  // cleared, so later openings keep the grid's own ratio. Otherwise the current ratio is
  // re-applied before the delegate is told.
  if (onceDefaultAspectRatioIndex_ != 0) {
    if (d) d->mz_EditingViewDidAppearClip(*this);
    if (grid) grid->setAspectRatio(static_cast<unsigned long>(onceDefaultAspectRatioIndex_), true);
    onceDefaultAspectRatioIndex_ = 0;
  } else {
    if (grid) mz_gridViewDidAspectRatio(*grid);
    if (d) d->mz_EditingViewDidAppearClip(*this);
  }
}

// oldAspectRatio_ is left as it was on entering, so cancel restores the ratio from before this
// crop session.
void MZEditingView::cancelClipping(bool animated) {
  editedOperation_ = 0;
  clipping_ = false;
  clippingView_->setUseGesture(false);
  if (auto d = clippingDelegate()) d->mz_EditingViewWillDisappearClip(*this);
  clippingView_->setClipsToBounds(true);
  disappearClip(animated, &MZEditingView::cancel);
}

void MZEditingView::cancel() {
  // Restores the clipping view, then makes the canvas's crop rectangle, the grid's angle, ratio
  // and rectangle, and the label follow it. The ratio is set without the delegate, so nothing is
  // re-applied.
  clippingView_->cancel();
  // Out of crop mode the picture centres on the canvas: left at the crop mode's offset, an
  // untouched picture would count as edited after a cancelled crop.
  clippingView_->setOffsetSuperCenter({0, 0});
  clippingRect_ = av::makeRectWithAspectRatioInsideRect(clippingView_->frame().size, bounds());
  if (auto grid = gridView()) {
    grid->setAngle(clippingView_->angle());
    grid->setAspectRatioWithoutDelegate(oldAspectRatio_);
    grid->setGridRect(clippingView_->frame());
    centerLabelOn(grid->gridRect());
  }
  updateMaximumZoomScale();
}

// The canvas may zoom further the smaller the crop shows.
void MZEditingView::updateMaximumZoomScale() {
  double m = minimumZoomScale(), d = defaultMaximumZoomScale_;
  double z = clippingView_->zoomScale(), zmax = clippingView_->maximumZoomScale();
  // value = m + d·(1 − z/zmax), clamped to [m, d]. For example, with m = 1 and d = 2.5, z = zmax
  // gives 1, z = zmax/2 gives 2.25, and a small z caps at 2.5.
  double value = m + d - d * z / zmax;
  setMaximumZoomScale(std::min(std::max(value, m), d));
}

void MZEditingView::reset() {
  if (!clipping_) return;
  // Outside a fixed ratio the grid goes back to free form. With a fixed ratio, setAspectRatioIndex
  // does nothing and the clipping view resets into the grid's current rectangle.
  setAspectRatioIndex(0);
  auto grid = gridView();
  if (fixedAspectRatio_ && grid) {
    clippingView_->resetToRect(grid->gridRect());
  } else {
    clippingView_->reset();
  }
}

bool MZEditingView::canReset() const {
  if (!clipping_) return false;
  auto grid = gridView();
  // Uses the same choice of target as reset.
  if (fixedAspectRatio_ && grid) return clippingView_->canResetWithRect(grid->gridRect());
  return clippingView_->canReset();
}

void MZEditingView::rotate() {
  // Only in crop mode; true is the rotate button's turn.
  if (clipping_) clippingView_->rotateClockwise(true);
}

// --- Ratios ---

unsigned long MZEditingView::aspectRatioIndex() const {
  // A fixed ratio always reports index 0.
  if (fixedAspectRatio_) return 0;
  auto grid = gridView();
  return grid ? grid->aspectRatio() : 0;
}

void MZEditingView::setAspectRatioIndex(unsigned long index) {
  if (fixedAspectRatio_) return;
  // An explicit choice drops a pending first-opening default.
  onceDefaultAspectRatioIndex_ = 0;
  if (auto grid = gridView()) grid->setAspectRatio(index);
}

std::optional<std::vector<std::string>> MZEditingView::aspectRatioDescs() const {
  // With a fixed ratio there is no list at all (nullopt); with no grid the list is empty.
  if (fixedAspectRatio_) return std::nullopt;
  auto grid = gridView();
  if (!grid) return std::vector<std::string>{};
  return grid->aspectRatioDescs();
}

void MZEditingView::setDefaultAspectRatioIndex(unsigned long index) {
  defaultAspectRatioIndex_ = index;
  // Also arms the index for the next crop opening; 0 means nothing is pending.
  onceDefaultAspectRatioIndex_ = static_cast<long>(index);
}

const MZGridView::ExtraAspectRatioList* MZEditingView::extraAspectRatioList() const {
  auto grid = gridView();
  return grid ? grid->extraAspectRatioList() : nullptr;
}

void MZEditingView::setExtraAspectRatioList(const MZGridView::ExtraAspectRatioList* list) {
  if (auto grid = gridView()) grid->setExtraAspectRatioList(list);
}

// --- Following the grid and the picture ---

void MZEditingView::beginOperation(unsigned long bit) {
  // The delegate hears that editing began only on the first bit set from idle. Bits accumulate,
  // and each one is cleared by its own end event.
  if (editedOperation_ == 0) {
    if (auto d = clippingDelegate()) d->mz_EditingViewWillBeginEditing(*this);
  }
  editedOperation_ |= bit;
}

void MZEditingView::hideMask() {
  if (auto grid = gridView()) grid->setShowMaskLayer(false);
  // Cancelling the pending check keeps the mask hidden for as long as a new operation runs.
  MZDispatchCancel(maskViewBlock_);
}

void MZEditingView::scheduleEndCheck(bool updateText) {
  std::weak_ptr<MZEditingView> weak = self();
  // After 250 ms the check ends editing only if no bit is set and the grid is not being dragged;
  // otherwise the mask stays hidden until a later check.
  maskViewBlock_ = MZDispatchAfterCancelable(
      [weak, updateText] {
        auto v = weak.lock();
        if (!v) return;
        if (updateText) v->updateImagePixelText();
        auto grid = v->gridView();
        if (v->editedOperation_ != 0 || (grid && grid->isDragging())) return;
        if (auto d = v->clippingDelegate()) d->mz_EditingViewDidEndEditing(*v);
        if (grid) grid->setShowMaskLayer(true);
      },
      std::chrono::milliseconds(250));
}

void MZEditingView::mz_gridViewDidBeginResizing(MZGridView&) {
  beginOperation(kResizing);
  hideMask();
}

void MZEditingView::mz_gridViewDidResizing(MZGridView& grid) {
  // While a handle is dragged, the clipping view grows so that the picture can cover the grid.
  clippingView_->zoomInToRect(grid.gridRect());
  updateImagePixelText();
}

void MZEditingView::mz_gridViewDidEndResizing(MZGridView& grid) {
  // On release the view fits back to the grid with no completion; only the resizing bit is cleared
  // here.
  clippingView_->zoomOutToRect(grid.gridRect());
  editedOperation_ &= ~static_cast<unsigned long>(kResizing);
}

void MZEditingView::mz_gridViewDidAspectRatio(MZGridView& grid) {
  // Outside crop mode a ratio only marks the grid: opening crop mode applies it, once the
  // picture is fitted into the crop area.
  if (!clipping_ || grid.gridRect() == clippingView_->frame()) return;
  // Runs as one instant resize; the set bit keeps a pending check from ending editing in the
  // middle of it.
  editedOperation_ |= kResizing;
  hideMask();
  clippingView_->zoomInToRect(grid.gridRect());
  updateImagePixelText();
  clippingView_->zoomOutToRect(grid.gridRect());
  editedOperation_ &= ~static_cast<unsigned long>(kResizing);
}

void MZEditingView::mz_clippingViewWillBeginDragging(MZClippingView&) {
  beginOperation(kDragging);
  hideMask();
}

void MZEditingView::mz_clippingViewDidEndDecelerating(MZClippingView&) {
  auto grid = gridView();
  // If the picture came to rest with the grid out of step with the crop, it is fitted back to the
  // grid and no end check is scheduled here.
  if (grid && !grid->isDragging() && grid->gridRect() != clippingView_->frame()) {
    hideMask();
    clippingView_->zoomOutToRect(grid->gridRect());
    editedOperation_ &= ~static_cast<unsigned long>(kDragging);
    return;
  }
  editedOperation_ &= ~static_cast<unsigned long>(kDragging);
  scheduleEndCheck(false);
}

std::function<void(cg::Rect)> MZEditingView::mz_clippingViewWillBeginZooming(MZClippingView&) {
  // The returned block gets the frame the clipping view is about to take. After a reset or a turn
  // the grid takes the new angle and rectangle; a user pinch only hides the mask; any other change
  // animates the grid to the new rectangle.
  beginOperation(kZooming);
  std::weak_ptr<MZEditingView> weak = self();
  return [weak](cg::Rect rect) {
    auto v = weak.lock();
    if (!v) return;
    auto grid = v->gridView();
    const auto& clipping = v->clippingView_;
    if (clipping->isReseting() || clipping->isRotating()) {
      if (grid) {
        grid->setAngle(clipping->angle());
        grid->setGridRect(rect, true, true);
      }
    } else if (clipping->isZooming()) {
      v->hideMask();
    } else if (grid) {
      grid->setGridRectAnimated(rect, true);
    }
    v->updateImagePixelText();
  };
}

void MZEditingView::mz_clippingViewDidZoom(MZClippingView& view) {
  // The label follows only a zoom the user is making.
  if (view.isZooming()) updateImagePixelText();
}

void MZEditingView::mz_clippingViewDidEndZooming(MZClippingView&) {
  editedOperation_ &= ~static_cast<unsigned long>(kZooming);
  // Refreshes the label as well, after the zoom has settled.
  scheduleEndCheck(true);
}

void MZEditingView::qn_rotate_angle(MZClippingView&, long angle) {
  // The picture is set upright, turned by the quarter angle, and given to the controller to
  // reload; with no controller the result is dropped.
  auto upright = UIImage_MZBlurryBrush::MZME_fixOrientation(image_);
  auto turned = UIImage_MZBlurryBrush::MZME_imageRotatedByRadians(
      upright, omvi::editor::RadiansOfQuarterAngle(angle));
  if (auto c = controller()) c->refreshViewController(turned);
}

// --- The pixel-size label ---

cg::Size MZEditingView::pixelSize(cg::Size grid, double zoom, double firstMinimumZoom, double scale,
                                  cg::Size imageSize, cg::Size referenceSize,
                                  std::optional<std::pair<std::int32_t, std::int32_t>> aspect) {
  // Points become pixels: the grid size is divided by the zoom since first fit, then multiplied by
  // the pixel density over the reference size. For example, grid 300x300, zoom 2, reference
  // 335x251.25 and a 4000x3000 picture give 1791x1791.
  double zoomed = zoom / firstMinimumZoom;
  std::int32_t width =
      clampedInt(grid.width / zoomed * (scale * imageSize.width / referenceSize.width));
  std::int32_t height =
      clampedInt(grid.height / zoomed * (scale * imageSize.height / referenceSize.height));
  // A ratio keeps the longer side's role and sets the other side by integer division. For example,
  // 1000x600 at 1:1 becomes 600x600, and 1791x1791 at 16:9 becomes 3184x1791.
  if (aspect && aspect->first != 0 && aspect->second != 0) {
    // 64 bits: the ratio comes from the page, and a side times it overflows 32.
    std::int64_t aw = aspect->first, ah = aspect->second;
    if ((aw >= ah && width >= height) || (aw < ah && width > height)) {
      width = clampedInt(aw * height / ah);
    } else {
      height = clampedInt(ah * width / aw);
    }
  }
  return {static_cast<double>(width), static_cast<double>(height)};
}

std::optional<std::pair<std::int32_t, std::int32_t>> MZEditingView::cropToSizeAspect() const {
  auto grid = gridView();
  if (!grid) return std::nullopt;
  auto option = currentOption();
  const auto* list = grid->extraAspectRatioList();
  // Only an option with a crop of at least 1x1, paired with a grid offering exactly one extra
  // ratio of the scale-size model, yields a ratio.
  if (option && !option->crop().is_null() && option->cropWidth() >= 1 &&
      option->cropHeight() >= 1 && list && list->size() == 1) {
    if (auto model = std::dynamic_pointer_cast<QNScaleSizeModel>(list->front())) {
      return std::pair{model->qn_aspectWidth, model->qn_aspectHeight};
    }
  }
  return std::nullopt;
}

bool MZEditingView::quarterTurned() const {
  // b is the sine term, so |b| = 1 within 1e-9 holds for an unscaled turn of 90 or 270 degrees.
  return std::abs(std::abs(clippingView_->transform().b) - 1) < 1e-9;
}

cg::Rect MZEditingView::cropPixelRect(const cg::Rect& rect) const {
  auto zooming = clippingView_->zoomingView();
  auto container = clipZoomView();
  // Returns zero without the views or the picture, and when the picture is under a pixel or the
  // content has no size.
  if (!zooming || !container || !image_) return cg::Rect::zero();
  const double scale = image_->scale();
  const double width = std::round(imageSize_.width * scale);
  const double height = std::round(imageSize_.height * scale);
  const cg::Size content = zooming->bounds().size;
  if (!(width >= 1 && height >= 1 && content.width > 0 && content.height > 0))
    return cg::Rect::zero();
  // `rect` is given in the container's coordinates, so the grid and the clipping view's frame both
  // fit.
  const cg::Rect z = zooming->convertRectFromView(rect, container.get());
  // Each edge rounds on its own, so an edge on the picture's edge lands on it exactly; a side
  // that rounds to nothing keeps one pixel.
  auto span = [](double lo, double hi, double unit, double whole) {
    // For example, lo 10.2 and hi 10.4 at 1 pixel per point both round to 10, which becomes (10,
    // 1); edges at `whole` become (whole−1, 1).
    double a = std::clamp(std::round(lo * unit), 0.0, whole);
    double e = std::clamp(std::round(hi * unit), 0.0, whole);
    if (!(e - a >= 1)) {
      a = std::min(a, whole - 1);
      e = a + 1;
    }
    return std::pair{a, e - a};
  };
  auto [x, w] = span(z.minX(), z.maxX(), width / content.width, width);
  auto [y, h] = span(z.minY(), z.maxY(), height / content.height, height);
  // With a crop-to-size ratio the pixel rectangle is reshaped in screen orientation. It is fitted
  // to the ratio, shrunk to the picture's room while keeping the ratio, kept at least 1 pixel,
  // turned back, and then shifted so that it stays inside the picture.
  if (auto aspect = cropToSizeAspect(); aspect && aspect->first > 0 && aspect->second > 0) {
    // The label's ratio, on the crop as the screen shows it.
    const bool turned = quarterTurned();
    cg::Size shown = turned ? cg::Size{h, w} : cg::Size{w, h};
    const cg::Size room = turned ? cg::Size{height, width} : cg::Size{width, height};
    shown = pixelSize(shown, 1, 1, 1, {1, 1}, {1, 1}, aspect);
    const std::int64_t aw = aspect->first, ah = aspect->second;
    if (shown.width > room.width) {
      shown.width = room.width;
      shown.height = static_cast<double>(ah * static_cast<std::int64_t>(room.width) / aw);
    }
    if (shown.height > room.height) {
      shown.height = room.height;
      shown.width = static_cast<double>(aw * static_cast<std::int64_t>(room.height) / ah);
    }
    shown = {std::max(shown.width, 1.0), std::max(shown.height, 1.0)};
    w = turned ? shown.height : shown.width;
    h = turned ? shown.width : shown.height;
    x = std::clamp(x, 0.0, width - w);
    y = std::clamp(y, 0.0, height - h);
  }
  return cg::Rect::make(x, y, w, h);
}

void MZEditingView::updateImagePixelText() {
  auto grid = gridView();
  if (!grid) return;
  // What the render will take, so that the label and the result agree.
  const cg::Size pixels = cropPixelRect(grid->gridRect()).size;
  // Swapped after a quarter turn so that it reads as on screen, for example "3000x4000" for a
  // turned 4000x3000 crop.
  cropSize_ = quarterTurned() ? cg::Size{pixels.height, pixels.width} : pixels;
  if (auto label = imagePixel()) {
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", static_cast<int>(cropSize_.width),
                  static_cast<int>(cropSize_.height));
    label->setText(std::string(text));
    centerLabelOn(grid->gridRect());
  }
}

// --- Zoom routines ---

void MZEditingView::setSubViewData() {
  // The widths are in content points, so dividing by the canvas zoom keeps them the same on
  // screen: at zoom 2 they are 2.5 and 12.5.
  double z = zoomScale();
  E::setDrawLineWidth(*this, 5 / z);
  E::setSplashLineWidth(*this, 25 / z);
  E::setScreenScale(*this, z * clippingView_->zoomScale());
}

void MZEditingView::fixedLongImage() {
  double w = clippingView_->frame().width();
  // Scales the canvas so that the crop's width fills it; for example, 375 over 187.5 gives zoom 2.
  // A zero width leaves the zoom unchanged.
  if (w > 0) setZoomScale(frame().width() / w);
  setContentOffset({contentOffset().x, 0});
  resetContentSize();
  ui::EdgeInsets inset = contentInset();
  // Ends at the top-left of the content, given the insets that were just rebuilt.
  setContentOffset({extraSafeAreaInsets_.left - inset.left, extraSafeAreaInsets_.top - inset.top});
}

void MZEditingView::refreshImageZoomViewCenter() {
  auto container = clipZoomView();
  if (!container) return;
  cg::Size c = contentSize();
  // Centres the container when it is smaller than the canvas. For example, 300 of content in 375
  // gives dx 37.5 and a centre x of 187.5.
  double dx = bounds().width() > c.width ? (bounds().width() - c.width) / 2 : 0;
  double dy = bounds().height() > c.height ? (bounds().height() - c.height) / 2 : 0;
  container->setCenter({c.width / 2 + dx, c.height / 2 + dy});
}

void MZEditingView::resetContentSize() {
  auto container = clipZoomView();
  if (!container) return;
  cg::Size f =
      av::makeRectWithAspectRatioInsideRect(clippingView_->frame().size, container->frame()).size;
  cg::Size own = frame().size;
  cg::Size c = container->frame().size;
  double h = std::max(own.height, f.height), w = std::max(own.width, f.width);
  double top = (h - c.height) / 2, left = (w - c.width) / 2;
  // The blank space around the fitted picture takes up the safe area first, and the extra insets
  // are what is left. For example, a 44-point top inset beside a 192.875-point gap leaves 0.
  double dv = f.height < own.height ? (own.height - f.height) / 2 : 0;
  double dh = f.width < own.width ? (own.width - f.width) / 2 : 0;
  ui::EdgeInsets s = safeAreaInsets();
  extraSafeAreaInsets_ = {std::max(s.top - dv, 0.0), std::max(s.left - dh, 0.0),
                          std::max(s.bottom - dv, 0.0), std::max(s.right - dh, 0.0)};
  ui::EdgeInsets inset{top + extraSafeAreaInsets_.top, left + extraSafeAreaInsets_.left,
                       extraSafeAreaInsets_.bottom, extraSafeAreaInsets_.right};
  setContentInset(inset);
  setScrollIndicatorInsets(inset);
  setContentSize({w - left, h - top});
  setSubViewData();
}

// --- Scroll view delegate ---

std::shared_ptr<ui::View> MZEditingView::viewForZoomingInScrollView(ui::ScrollView&) {
  // The container zooms, carrying the clipping view; the grid is outside it.
  return clipZoomView();
}

void MZEditingView::scrollViewDidZoom(ui::ScrollView&) {
  // During a zoom the insets are cleared and the container is centred by hand;
  // scrollViewDidEndZooming rebuilds them.
  setContentInset({});
  setScrollIndicatorInsets({});
  refreshImageZoomViewCenter();
}

void MZEditingView::scrollViewDidEndZooming(ui::ScrollView&, ui::View*, double) {
  resetContentSize();
}

// --- Touches ---

std::shared_ptr<ui::View> MZEditingView::hitTest(const cg::Point& point, const ui::Event* event) {
  auto hit = MZScrollView::hitTest(point, event);
  auto container = clipZoomView();
  auto me = std::static_pointer_cast<ui::View>(self());
  // Out of crop mode, touches on the picture go to the canvas. In crop mode, touches on the canvas
  // or the container go to the clipping view, so the picture pans inside the crop. Any other hit
  // is returned unchanged.
  if (!clipping_) {
    if (hit && (hit == clippingView_ || hit == container)) return me;
  } else if (hit && (hit == me || hit == container)) {
    return clippingView_;
  }
  return hit;
}

bool MZEditingView::gestureRecognizer(ui::GestureRecognizer& recognizer, const ui::Touch& touch) {
  // Answers false in crop mode, and in draw, splash or sticker mode for anything but a pinch.
  if (clipping_) return false;
  if ((E::drawEnable(*this) || E::splashEnable(*this) || E::stickerEnable(*this)) &&
      !dynamic_cast<ui::PinchGestureRecognizer*>(&recognizer)) {
    return false;
  }
  return MZScrollView::gestureRecognizer(recognizer, touch);
}

bool MZEditingView::touchesShouldBegin(const ui::TouchSet& touches, const ui::Event* event,
                                       ui::View* contentView) {
  auto container = clipZoomView();
  bool direct = contentView && (contentView->rawSuperview() == this ||
                                contentView->rawSuperview() == container.get());
  // A two-finger event on a view that is not directly in the canvas or the container is refused.
  if (!direct && event && event->allTouches().size() == 2) return false;
  return MZScrollView::touchesShouldBegin(touches, event, contentView);
}

bool MZEditingView::touchesShouldCancelInContentView(ui::View* view) {
  auto container = clipZoomView();
  bool direct = view && (view->rawSuperview() == this || view->rawSuperview() == container.get());
  // Touches in nested views are kept from being cancelled unless a draw, splash or sticker mode is
  // on.
  if (!direct && !E::drawEnable(*this) && !E::splashEnable(*this) && !E::stickerEnable(*this))
    return false;
  return MZScrollView::touchesShouldCancelInContentView(view);
}

// --- Edit data ---

std::optional<omvi::editor::EditDictionary> MZEditingView::photoEditData() const {
  omvi::editor::EditDictionary data;
  auto grid = gridView();
  // The ratio is stored as a double, and only when it is not the free ratio 0. Nothing stored at
  // all gives nullopt.
  if (grid && grid->aspectRatio() != 0) {
    omvi::editor::EditDictionary ratio;
    ratio.set(kAspectRatioKey, static_cast<double>(grid->aspectRatio()));
    data.set(kClippingViewDataKey,
             std::make_shared<const omvi::editor::EditDictionary>(std::move(ratio)));
  }
  if (auto clipping = clippingView_->photoEditData()) {
    data.set(kClippingViewKey,
             std::make_shared<const omvi::editor::EditDictionary>(std::move(*clipping)));
  }
  if (data.empty()) return std::nullopt;
  return data;
}

void MZEditingView::setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) {
  std::optional<omvi::editor::EditDictionary> clipping;
  if (const auto* level =
          data ? data->get<omvi::editor::EditDictionary::Level>(kClippingViewKey) : nullptr;
      level && *level) {
    clipping = **level;
  }
  // Called with nullopt too, so that missing data still restores the clipping view. The canvas's
  // crop, the grid and the maximum zoom then follow its frame.
  clippingView_->setPhotoEditData(clipping);
  clippingRect_ = clippingView_->frame();
  auto grid = gridView();
  if (grid) {
    grid->setAngle(clippingView_->angle());
    grid->setGridRect(clippingRect_);
  }
  updateMaximumZoomScale();
  if (const auto* level =
          data ? data->get<omvi::editor::EditDictionary::Level>(kClippingViewDataKey) : nullptr;
      level && *level) {
    // Only a finite, non-negative ratio is taken. It is set without the delegate and becomes the
    // ratio a cancel restores.
    if (const double* ratio = (*level)->get<double>(kAspectRatioKey);
        ratio && std::isfinite(*ratio) && *ratio >= 0) {
      auto value = static_cast<unsigned long>(*ratio);
      if (grid) grid->setAspectRatioWithoutDelegate(value);
      oldAspectRatio_ = value;
    }
  }
  fixedLongImage();
}

// --- Rendering ---

namespace {

// One frame of the render: crop, turn, then the overlay (already at the result's size) over it.
std::shared_ptr<ui::Image> renderFrame(const std::shared_ptr<ui::Image>& frame,
                                       const cg::Rect& crop, double angle,
                                       const std::shared_ptr<ui::Image>& overlay) {
  namespace B = UIImage_MZBlurryBrush;
  std::shared_ptr<ui::Image> image;
  const double quarters = angle / (std::numbers::pi / 2);
  // The single-pass path needs a CGImage at scale 1, upright, and a positive turn within 1e-5 of a
  // whole quarter; for example, π/2 gives quarters 1. Angle 0 takes the plain crop path.
  if (frame && frame->CGImage() && frame->scale() == 1 &&
      frame->imageOrientation() == ui::ImageOrientation::Up && angle > 0 &&
      std::abs(quarters - std::round(quarters)) < 1e-5) {
    // A quarter turn of whole pixels: crop and turn in one pass, as the two steps would give.
    auto turned =
        cg::croppedAndTurned(*frame->CGImage(), crop, static_cast<int>(std::lround(quarters)));
    if (turned) image = ui::Image::imageWithCGImage(turned, 1, ui::ImageOrientation::Up);
  } else {
    image = B::MZME_cropInRect(frame, crop);
    if (image && angle > 0) image = B::MZME_imageRotatedByRadians(image, angle);
  }
  if (!image || !overlay) return image;
  const cg::Size size = image->size();
  auto context = cg::Context::createImageContext(size, false, image->scale());
  // A failed overlay context returns null, which fails that frame.
  if (!context) return nullptr;
  image->drawInRect(*context, cg::Rect{{0, 0}, size});
  overlay->drawInRect(*context, cg::Rect{{0, 0}, size});
  auto pixels = context->makeImage();
  return pixels ? ui::Image::imageWithCGImage(pixels, image->scale(), ui::ImageOrientation::Up)
                : nullptr;
}

}  // namespace

void MZEditingView::createEditImage(ns::OnceFunction<void(std::shared_ptr<ui::Image>)> completion) {
  const cg::AffineTransform t = clippingView_->transform();
  // acos gives 0 to π; a negative b switches to π − asin(b). For example, 270 degrees (a 0, b −1)
  // gives π/2, then π + π/2 = 3π/2. A half turn (a −1, b 0) gives π.
  double angle = std::acos(static_cast<float>(t.a));
  if (t.b < 0) angle = std::numbers::pi - std::asin(static_cast<float>(t.b));
  angle = static_cast<float>(angle);

  // The clipping view's frame is in the container's coordinates, so it maps straight to the pixel
  // crop that the label shows.
  const cg::Rect crop = cropPixelRect(clippingView_->frame());
  const double scale = image_ ? image_->scale() : 1;
  // The layers are drawn once, at the picture's own resolution, over exactly the crop.
  bool failed = !image_ || crop.isEmpty();
  std::shared_ptr<ui::Image> overlay;
  auto zooming = clippingView_->zoomingView();
  if (!failed && zooming && zooming->hasLayerContent()) {
    const cg::Size content = zooming->bounds().size;
    // Content points per pixel map the crop back onto the layers, which are then drawn at the
    // crop's point size at the picture's scale, so the overlay matches the crop pixel for pixel
    // before turning.
    const double px = content.width / std::round(imageSize_.width * scale);
    const double py = content.height / std::round(imageSize_.height * scale);
    const cg::Rect region =
        cg::Rect::make(crop.minX() * px, crop.minY() * py, crop.width() * px, crop.height() * py);
    overlay =
        zooming->renderLayersInRect(region, {crop.width() / scale, crop.height() / scale}, scale);
    if (overlay && angle != 0) {
      overlay = UIImage_MZBlurryBrush::MZME_imageRotatedByRadians(overlay, angle);
    }
    if (!overlay) {
      base::log(base::LogLevel::kError, "the drawing, mosaic and stickers did not render");
      failed = true;
    }
  }
  // The filtered picture is fetched on the main thread before the work moves to the background
  // queue.
  auto source = failed ? nullptr : E::getFilterImage(*this);

  dispatch::globalQueue(dispatch::Priority::Default)
      ->async([failed, source, crop, angle, overlay, completion = std::move(completion)]() mutable {
        std::shared_ptr<ui::Image> result;
        // On any failure the completion still runs, with a null image.
        if (failed || !source) {
          // Nothing to hand back: an edit without its crop or layers is no edit.
        } else if (!source->images().empty()) {
          std::vector<std::shared_ptr<ui::Image>> frames;
          frames.reserve(source->images().size());
          for (const auto& frame : source->images()) {
            auto done = renderFrame(frame, crop, angle, overlay);
            // One failed frame stops the loop, and the whole animated result is then dropped.
            if (!done) break;
            frames.push_back(std::move(done));
          }
          if (frames.size() == source->images().size()) {
            result = ui::Image::animatedImageWithImages(frames, source->duration());
          } else {
            base::log(base::LogLevel::kError, "frame " + std::to_string(frames.size()) +
                                                  " of the animated picture did not render");
          }
        } else {
          result = renderFrame(source, crop, angle, overlay);
        }
        // The completion always runs on the main queue.
        dispatch::MainQueue::shared()->async(
            [result, completion = std::move(completion)]() mutable {
              if (completion) std::move(completion)(result);
            });
      });
}

namespace {

// The picture turned by `radians` about its centre, on a canvas of `canvas` points at scale 1.
std::shared_ptr<ui::Image> drawnTurned(const ui::Image& image, cg::Size canvas, double radians) {
  // The picture is centred on the canvas and turned about that centre; any part outside the canvas
  // is cut off.
  ui::GraphicsBeginImageContextWithOptions(canvas, false, 1);
  auto context = ui::GraphicsGetCurrentContext();
  if (!context) return nullptr;
  context->translateCTM(canvas.width / 2, canvas.height / 2);
  context->rotateCTM(radians);
  cg::Size size = image.size();
  image.drawInRect(*context, cg::Rect{{-size.width / 2, -size.height / 2}, size});
  auto result = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return result;
}

}  // namespace

std::shared_ptr<ui::Image> MZEditingView::imageRotatedByDegrees(
    const std::shared_ptr<ui::Image>& image, double degrees) {
  if (!image) return nullptr;
  double radians = degrees * std::numbers::pi / 180;
  // The canvas is the bounding box of the turned picture. For example, 100x50 at 90 degrees gives
  // 50x100, and at 45 degrees about 106x106.
  cg::Size box =
      cg::AffineTransform::makeRotation(radians).apply(cg::Rect{{0, 0}, image->size()}).size;
  return drawnTurned(*image, box, radians);
}

std::shared_ptr<ui::Image> MZEditingView::image_rotation(const std::shared_ptr<ui::Image>& image,
                                                         long rotation) {
  if (!image) return nullptr;
  cg::Size size = image->size();
  // 1 is a half turn and 2 and 3 are quarter and three-quarter turns on a swapped canvas. Any
  // other value redraws the picture unturned.
  switch (rotation) {
    case 1:
      return drawnTurned(*image, size, std::numbers::pi);
    case 2:
      return drawnTurned(*image, {size.height, size.width}, std::numbers::pi / 2);
    case 3:
      return drawnTurned(*image, {size.height, size.width}, 3 * std::numbers::pi / 2);
    default:
      return drawnTurned(*image, size, 0);
  }
}
