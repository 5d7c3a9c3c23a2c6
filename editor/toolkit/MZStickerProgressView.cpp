/*
 * Draws a loading indicator from two shape layers centred in the view: a thin back ring, and a
 * fore pie whose stroke end follows the progress. setProgress makes the layers on first use and
 * chooses between showing the pie and spinning the ring. Spinning is a keyed rotation on the ring,
 * and isSpinning reads that key. layoutSubviews rebuilds both layers at the new centre and keeps
 * their spin and visibility.
 */
#include "editor/toolkit/MZStickerProgressView.h"

#include <cmath>
#include <numbers>

#include "platform/graphics/Path.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/ShapeLayer.h"

namespace {

constexpr const char* kRotationKey = "rotationAnimation";
// 90 % of the circle, from the top.
constexpr double kSpinningEnd = 4.0840704;

// Drawn with increasing angles: clockwise on the screen.
cg::Path circle(double radius, double center, double end) {
  cg::Path path;
  // The arc is centred in the layer's own 2r square and starts at the top; an end of 3π/2 closes
  // the full circle.
  path.addArc(center, center, radius, -std::numbers::pi / 2, end, false);
  return path;
}

}  // namespace

MZStickerProgressView::MZStickerProgressView()
    : MZStickerProgressView(cg::Rect::make(0, 0, kFrameSide, kFrameSide)) {}

MZStickerProgressView::MZStickerProgressView(const cg::Rect& frame) : ui::View(frame) {
  setBackgroundColor(ui::Color::clearColor());
}

bool MZStickerProgressView::isSpinning() const {
  return backCircle_ && backCircle_->animationForKey(kRotationKey) != nullptr;
}

void MZStickerProgressView::makeBackCircle(bool spinning) {
  if (backCircle_) backCircle_->removeFromSuperlayer();
  const double r = circlesSize_.origin.x, width = circlesSize_.origin.y;
  backCircle_ = std::make_shared<ca::ShapeLayer>();
  // The path radius is r less half the line width, so the stroke stays inside the square: ring
  // radius 20 with width 1 draws at 19.5.
  backCircle_->setBounds(cg::Rect::make(0, 0, 2 * r, 2 * r));
  backCircle_->setPosition({bounds().midX(), bounds().midY()});
  backCircle_->setStrokeColor(ui::Color::whiteColor());
  backCircle_->setFillColor(ui::Color::clearColor());
  backCircle_->setBackgroundColor(ui::Color::clearColor());
  backCircle_->setLineWidth(width);
  backCircle_->setLineCap(cg::LineCap::Round);
  backCircle_->setPath(circle(r - width / 2, r, 3 * std::numbers::pi / 2));
  layer()->addSublayer(backCircle_);
  if (spinning) startAnimation();
}

void MZStickerProgressView::makeForeCircle() {
  if (foreCircle_) foreCircle_->removeFromSuperlayer();
  // With pie radius and line width both 18, the path radius is 9 and the 18-wide stroke covers the
  // whole disc, so a strokeEnd of 0.4 paints a 40% wedge.
  const double r = circlesSize_.size.width, width = circlesSize_.size.height;
  foreCircle_ = std::make_shared<ca::ShapeLayer>();
  foreCircle_->setBounds(cg::Rect::make(0, 0, 2 * r, 2 * r));
  foreCircle_->setPosition({bounds().midX(), bounds().midY()});
  foreCircle_->setStrokeColor(ui::Color::whiteColor());
  foreCircle_->setFillColor(ui::Color::clearColor());
  foreCircle_->setBackgroundColor(ui::Color::clearColor());
  foreCircle_->setLineWidth(width);
  foreCircle_->setLineCap(cg::LineCap::Butt);
  foreCircle_->setPath(circle(r - width / 2, r, 3 * std::numbers::pi / 2));
  foreCircle_->setStrokeStart(0);
  foreCircle_->setStrokeEnd(progress_);
  layer()->addSublayer(foreCircle_);
}

void MZStickerProgressView::setProgress(float progress) {
  progress_ = progress;
  // The value is kept, but a negative or NaN progress changes nothing on screen.
  if (!(progress >= 0)) return;
  if (!backCircle_) makeBackCircle(false);
  if (!foreCircle_) makeForeCircle();
  foreCircle_->setStrokeEnd(progress);
  // Above 0.99 the pie is taken away and the ring spins; between 0 and 0.99 the ring stops and the
  // pie is put back; exactly 0 spins the ring over an empty pie.
  if (progress > 0.99f) {
    startAnimation();
    foreCircle_->removeFromSuperlayer();
  } else if (progress > 0) {
    stopAnimation();
    if (!foreCircle_->superlayer()) layer()->addSublayer(foreCircle_);
  } else {
    startAnimation();
  }
}

void MZStickerProgressView::startAnimation() {
  // The guard keeps a second call from stacking another rotation on the ring.
  if (!backCircle_ || isSpinning()) return;
  const double r = circlesSize_.origin.x, width = circlesSize_.origin.y;
  // The ring is cut to 90% so that its turning can be seen; stopAnimation restores the full
  // circle.
  backCircle_->setPath(circle(r - width / 2, r, kSpinningEnd));
  auto rotation = ca::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  rotation->setToValue(2 * std::numbers::pi);
  rotation->setDuration(1);
  rotation->setCumulative(true);
  rotation->setRepeatCount(ca::Animation::kRepeatForever);
  // Kept after completion so the key stays on the layer and isSpinning stays true.
  rotation->setRemovedOnCompletion(false);
  backCircle_->addAnimation(rotation, kRotationKey);
}

void MZStickerProgressView::stopAnimation() {
  if (!backCircle_) return;
  const double r = circlesSize_.origin.x, width = circlesSize_.origin.y;
  backCircle_->setPath(circle(r - width / 2, r, 3 * std::numbers::pi / 2));
  backCircle_->removeAllAnimations();
}

void MZStickerProgressView::resetProgressView() {
  if (backCircle_) backCircle_->removeFromSuperlayer();
  if (foreCircle_) foreCircle_->removeFromSuperlayer();
  backCircle_.reset();
  foreCircle_.reset();
  // With both layers gone, the next setProgress builds them again.
  progress_ = 0;
}

void MZStickerProgressView::layoutSubviews() {
  ui::View::layoutSubviews();
  // A rebuilt ring carries no animation, so the spinning state is read first and passed on.
  if (backCircle_) makeBackCircle(isSpinning());
  // The pie is rebuilt only while it is shown with some progress.
  if (foreCircle_ && foreCircle_->superlayer() && progress_ > 0) makeForeCircle();
}
