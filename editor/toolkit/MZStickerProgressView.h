#pragma once

#include <memory>

#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

namespace ca {
class ShapeLayer;
}

// The ring and pie a sticker shows while it loads: a still pie of the progress under a thin
// ring, and only the ring, turning, while the progress is unknown (0) or complete. Main thread.
class MZStickerProgressView : public ui::View {
 public:
  static constexpr double kFrameSide = 37;
  MZStickerProgressView();
  explicit MZStickerProgressView(const cg::Rect& frame);

  float progress() const { return progress_; }
  void setProgress(float progress);
  void startAnimation();
  void stopAnimation();
  void resetProgressView();
  bool isSpinning() const;

  const std::shared_ptr<ca::ShapeLayer>& backCircle() const { return backCircle_; }
  const std::shared_ptr<ca::ShapeLayer>& foreCircle() const { return foreCircle_; }
  // x: ring radius, y: ring line width, width: pie radius, height: pie line width.
  cg::Rect circlesSize() const { return circlesSize_; }

  void layoutSubviews() override;

 private:
  void makeBackCircle(bool spinning);
  void makeForeCircle();

  float progress_ = 0;
  std::shared_ptr<ca::ShapeLayer> backCircle_;
  std::shared_ptr<ca::ShapeLayer> foreCircle_;
  cg::Rect circlesSize_ = cg::Rect::make(20, 1, 18, 18);
};
