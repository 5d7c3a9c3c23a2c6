/*
 * Puts an aspect-filled, clipped image view above a 25-point, centred label in the content view.
 * Selection recolours both the border and the text. setCellData copies the model's image and name
 * into the views.
 */
#include "editor/toolkit/JRFilterBarCell.h"

#include "editor/toolkit/JRFilterModel.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"

JRFilterBarCell::JRFilterBarCell(const cg::Rect& frame) : ui::CollectionViewCell(frame) {
  _createShowImageView_jr();
}

void JRFilterBarCell::_createShowImageView_jr() {
  auto imageView = std::make_shared<ui::ImageView>(contentView()->frame());
  imageView->setContentMode(ui::ViewContentMode::ScaleAspectFill);
  imageView->setClipsToBounds(true);
  auto label = std::make_shared<ui::Label>(contentView()->frame());
  label->setFont(ui::Font::systemFontOfSize(15));
  label->setTextAlignment(ui::TextAlignment::Center);
  // Long names lose their beginning, not their end.
  label->setLineBreakMode(ui::LineBreakMode::ByTruncatingHead);
  contentView()->addSubview(imageView);
  contentView()->addSubview(label);
  showImgView_ = imageView;
  bottomLab_ = label;
}

void JRFilterBarCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const cg::Rect bounds = contentView()->bounds();
  auto imageView = showImgView();
  auto label = bottomLab();
  if (!imageView || !label) return;
  // Example: with a 100×60 content view, the image gets 100×35, and the label sits at (2.5, 35)
  // with size 95×25.
  imageView->setFrame(cg::Rect::make(0, 0, bounds.width(), bounds.height() - 25));
  label->setFrame(cg::Rect::make(2.5, imageView->frame().maxY(), bounds.width() - 5, 25));
}

void JRFilterBarCell::setIsSelectedModel(bool selected) {
  isSelectedModel_ = selected;
  // The colours are read now, so they must be set before this call.
  const ui::Color color = selected ? selectColor_ : defaultColor_;
  if (auto imageView = showImgView()) {
    // Both states draw a 2.5-point border; only its colour shows which one is selected.
    imageView->layer()->setBorderWidth(2.5);
    imageView->layer()->setBorderColor(color);
  }
  if (auto label = bottomLab()) label->setTextColor(color);
}

void JRFilterBarCell::setCellData(const std::shared_ptr<JRFilterModel>& model) {
  model_ = model;
  // A null model clears both the image and the text.
  if (auto imageView = showImgView()) imageView->setImage(model ? model->image : nullptr);
  if (auto label = bottomLab()) label->setText(model ? model->name : std::nullopt);
}
