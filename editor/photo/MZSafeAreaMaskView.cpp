/*
 * Dims the view with a half-transparent black mask layer kept at the view's bounds. The mask rect
 * is always stored, but it only reaches the layer while the mask is shown, and each change to the
 * layer is animated.
 */
#include "editor/photo/MZSafeAreaMaskView.h"

#include "editor/toolkit/MZGridMaskLayer.h"

MZSafeAreaMaskView::MZSafeAreaMaskView(const cg::Rect& frame) : ui::View(frame) {
  gridMaskLayer_ = std::make_shared<MZGridMaskLayer>();
  gridMaskLayer_->setFrame(bounds());
  gridMaskLayer_->setMaskColor(ui::Color::colorWithWhite(0, 0.5));
  layer()->addSublayer(gridMaskLayer_);
}

void MZSafeAreaMaskView::layoutSubviews() {
  ui::View::layoutSubviews();
  gridMaskLayer_->setFrame(bounds());
}

void MZSafeAreaMaskView::setMaskRect(const cg::Rect& rect) {
  maskRect_ = rect;
  // While hidden, the rect is only stored; setShowMaskLayer(true) hands it to the layer later.
  if (showMaskLayer_) gridMaskLayer_->setMaskRect(rect, true);
}

void MZSafeAreaMaskView::setShowMaskLayer(bool show) {
  // Setting the current value again returns early, so the layer is not animated a second time.
  if (show == showMaskLayer_) return;
  showMaskLayer_ = show;
  if (show) {
    gridMaskLayer_->setMaskRect(maskRect_, true);
  } else {
    gridMaskLayer_->clearMaskWithAnimated(true);
  }
}
