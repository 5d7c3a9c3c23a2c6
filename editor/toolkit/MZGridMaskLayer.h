#pragma once

#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/ShapeLayer.h"

// Darkens everything outside a clear rectangle (or circle) with its mask colour; a zero
// rectangle dims nothing. Shared by the crop grid and the video trimmer. Main thread.
class MZGridMaskLayer : public ca::ShapeLayer {
 public:
  static constexpr const char* kOpacityAnimationKey = "mz_maskLayer_opacityAnimate";

  MZGridMaskLayer();

  std::optional<ui::Color> maskColor() const { return fillColor(); }
  void setMaskColor(std::optional<ui::Color> color);

  bool isCircle() const { return circle_; }
  void setCircle(bool circle) { circle_ = circle; }

  cg::Rect maskRect() const { return maskRect_; }
  void setMaskRect(const cg::Rect& rect) { setMaskRect(rect, false); }
  // Animated, the mask fades in over 0.25 s.
  void setMaskRect(const cg::Rect& rect, bool animated);
  void clearMask() { clearMaskWithAnimated(false); }
  void clearMaskWithAnimated(bool animated) { setMaskRect(cg::Rect::zero(), animated); }

 private:
  bool circle_ = false;
  cg::Rect maskRect_;
};
