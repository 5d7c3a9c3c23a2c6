#pragma once

#include <memory>

#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

namespace ca {
class ShapeLayer;
}

// The download ring of the picker cells: a white arc from twelve o'clock, clockwise.
class QNKVProgressView : public ui::View {
 public:
  QNKVProgressView();
  double progress() const { return progress_; }
  void setProgress(double progress);
  const std::shared_ptr<ca::ShapeLayer>& progressLayer() const { return progressLayer_; }
  void drawRect(const cg::Rect& rect) override;

 private:
  double progress_ = 0;
  std::shared_ptr<ca::ShapeLayer> progressLayer_;
};
