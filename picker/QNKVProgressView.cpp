/*
 * Draws the download ring as a stroked arc on a shape layer: setProgress stores the fraction and
 * asks for a redraw, and drawRect rebuilds the arc path from the top of the view. A shadow under
 * the white five-point stroke sets it off from the photo.
 */
#include "picker/QNKVProgressView.h"

#include <numbers>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"

QNKVProgressView::QNKVProgressView() {
  setBackgroundColor(ui::Color::clearColor());
  progressLayer_ = ca::ShapeLayer::layer();
  progressLayer_->setFillColor(ui::Color::clearColor());
  progressLayer_->setStrokeColor(ui::Color::whiteColor());
  progressLayer_->setOpacity(1);
  progressLayer_->setLineCap(cg::LineCap::Round);
  progressLayer_->setLineWidth(5);
  progressLayer_->setShadowColor(ui::Color::blackColor());
  progressLayer_->setShadowOffset(cg::Size{1, 1});
  progressLayer_->setShadowOpacity(0.5);
  progressLayer_->setShadowRadius(2);
}

void QNKVProgressView::setProgress(double progress) {
  progress_ = progress;
  setNeedsDisplay();
}

void QNKVProgressView::drawRect(const cg::Rect& rect) {
  progressLayer_->setFrame(bounds());
  const double w = rect.size.width;
  const double h = rect.size.height;
  const double start = -std::numbers::pi / 2;
  auto path = ui::BezierPath::bezierPathWithArcCenter(
      cg::Point{w / 2, h / 2}, w / 2, start, start + progress_ * 2 * std::numbers::pi, true);
  progressLayer_->setPath(path.CGPath());
  // Removing before adding leaves one copy of the layer, topmost on the view's layer, after each
  // redraw.
  progressLayer_->removeFromSuperlayer();
  layer()->addSublayer(progressLayer_);
}
