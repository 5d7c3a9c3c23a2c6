#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The drop target that deletes a dragged sticker; red with its selected text while a finger is
// over it.
class MZMovingRemoveView : public ui::View {
 public:
  explicit MZMovingRemoveView(const cg::Rect& frame = {});
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  std::shared_ptr<ui::Label> label() const { return label_.lock(); }

 private:
  void applyLook();

  bool selected_ = false;
  std::weak_ptr<ui::View> contentView_;
  std::weak_ptr<ui::Label> label_;
  std::weak_ptr<ui::ImageView> imageView_;
  ui::Color normailColor_;
  ui::Color selectedColor_;
};
