/*
 * Builds a rounded content view holding an icon above a one-line label, and restyles all three
 * whenever the selected flag flips.
 */
#include "editor/toolkit/MZMovingRemoveView.h"

#include "editor/toolkit/MZMECommon.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

MZMovingRemoveView::MZMovingRemoveView(const cg::Rect& frame)
    : ui::View(frame),
      normailColor_(ui::Color::colorWithWhite(0, 0.5)),
      selectedColor_(ui::Color::colorWithRed(218 / 255.0, 73 / 255.0, 76 / 255.0, 1)) {
  setBackgroundColor(ui::Color::clearColor());
  // It never takes touches itself, so they go to what lies behind it.
  setUserInteractionEnabled(false);
  const double w = frame.size.width, h = frame.size.height;
  auto content = std::make_shared<ui::View>(bounds());
  addSubview(content);
  // The icon fills the top 60% and the label the bottom 40%, inset by 10; a 100 × 100 frame gives
  // an icon at (10, 20, 80, 30), a label at (10, 60, 80, 30) and a corner radius of 10.
  auto imageView = std::make_shared<ui::ImageView>(cg::Rect::make(10, 20, w - 20, h * 0.6 - 30));
  imageView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  content->addSubview(imageView);
  auto label = std::make_shared<ui::Label>(cg::Rect::make(10, h * 0.6, w - 20, h * 0.4 - 10));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setTextColor(ui::Color::whiteColor());
  label->setNumberOfLines(1);
  label->setFont(ui::Font::systemFontOfSize(15));
  content->addSubview(label);
  // The subviews are kept weakly; the view tree owns them.
  contentView_ = content;
  imageView_ = imageView;
  label_ = label;
  MZMECommon::MZME_setCornerRadius(*content, static_cast<float>(w * 0.1));
  applyLook();
}

void MZMovingRemoveView::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  applyLook();
}

// Colour, icon and text all follow selected_, so this is the one place that styles them.
void MZMovingRemoveView::applyLook() {
  if (auto content = contentView_.lock())
    content->setBackgroundColor(selected_ ? selectedColor_ : normailColor_);
  if (auto image = imageView_.lock()) {
    image->setImage(VexlorEditing::MZME_imageNamed(selected_ ? "EditImageStickRemove_HL.png"
                                                             : "EditImageStickRemove.png"));
  }
  if (auto label = label_.lock()) {
    label->setText(VexlorEditing::MZME_localizedStringForKey(
        selected_ ? "_MZME_sticker_remove_selected" : "_MZME_sticker_remove_normal"));
  }
}
