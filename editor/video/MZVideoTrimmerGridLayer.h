#pragma once

#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/ShapeLayer.h"

// The plain outline of the trimmer's selection, filled with the background colour and stroked
// with the grid colour; a change can move over 0.25 s. Main thread.
class MZVideoTrimmerGridLayer : public ca::ShapeLayer {
 public:
  static constexpr const char* kPathAnimationKey = "mz_videoGridLayer_contentsRectAnimate";

  MZVideoTrimmerGridLayer();

  cg::Rect gridRect() const { return gridRect_; }
  void setGridRect(const cg::Rect& rect) { setGridRect(rect, false); }
  // Nothing for the rectangle it already has.
  void setGridRect(const cg::Rect& rect, bool animated);

  std::optional<ui::Color> bgColor() const { return bgColor_; }
  void setBgColor(std::optional<ui::Color> color) { bgColor_ = color; }
  std::optional<ui::Color> gridColor() const { return gridColor_; }
  void setGridColor(std::optional<ui::Color> color) { gridColor_ = color; }

 private:
  cg::Rect gridRect_;
  std::optional<ui::Color> bgColor_ = ui::Color::clearColor();
  std::optional<ui::Color> gridColor_ = ui::Color::whiteColor();
};
