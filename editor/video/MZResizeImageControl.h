#pragma once

#include <memory>
#include <optional>

#include "editor/toolkit/MZResizeControl.h"
#include "platform/graphics/Color.h"

namespace ui {
class Image;
}

// A resize handle that draws itself: the image in its image rectangle, or without one a rounded
// bar of its colour with two grey grips. Main thread.
class MZResizeImageControl : public MZResizeControl {
 public:
  explicit MZResizeImageControl(const cg::Rect& frame = {});

  const std::shared_ptr<ui::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<ui::Image> image);
  std::optional<ui::Color> color() const { return color_; }
  void setColor(std::optional<ui::Color> color);
  cg::Rect imageRect() const { return imageRect_; }
  void setImageRect(const cg::Rect& rect);

  void drawRect(const cg::Rect& rect) override;

 private:
  std::shared_ptr<ui::Image> image_;
  std::optional<ui::Color> color_;
  cg::Rect imageRect_;
};
