#pragma once

#include <functional>
#include <optional>

#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/ShapeLayer.h"

namespace ca {
class Animation;
}

// Strokes the crop grid: thirds lines over the rectangle and corner marks just outside it, or a
// circle. A change can move the path over 0.25 s and tell a completion once. Main thread.
class MZGridLayer : public ca::ShapeLayer {
 public:
  static constexpr const char* kPathAnimationKey = "mz_gridLayer_contentsRectAnimate";
  using Completion = ns::OnceFunction<void(bool finished)>;

  MZGridLayer();

  cg::Rect gridRect() const { return gridRect_; }
  void setGridRect(const cg::Rect& rect) { setGridRect(rect, false, nullptr); }
  void setGridRect(const cg::Rect& rect, bool animated) { setGridRect(rect, animated, nullptr); }
  // A given completion replaces any pending one and runs once: at once when not animated, else
  // when the path animation stops, with its finished flag.
  void setGridRect(const cg::Rect& rect, bool animated, Completion completion);

  bool isCircle() const { return circle_; }
  void setCircle(bool circle) { circle_ = circle; }
  std::optional<ui::Color> bgColor() const { return bgColor_; }
  void setBgColor(std::optional<ui::Color> color) { bgColor_ = color; }
  std::optional<ui::Color> gridColor() const { return gridColor_; }
  void setGridColor(std::optional<ui::Color> color) { gridColor_ = color; }

  // The path for `rect`; also applies the colours.
  cg::Path drawGrid();

 private:
  void pathAnimationStopped(const ca::Animation* animation, bool finished);

  cg::Rect gridRect_;
  bool circle_ = false;
  std::optional<ui::Color> bgColor_ = ui::Color::clearColor();
  std::optional<ui::Color> gridColor_ = ui::Color::blackColor();
  Completion callback_;
  const ca::Animation* pathAnimation_ = nullptr;
};
