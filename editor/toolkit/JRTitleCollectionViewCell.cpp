/*
 * Shows one group title in a single-line centred label that fills the content view. setCellData
 * fills its text and font from a title model, and the display view sets its colour through
 * showAnimationOfProgress_select as pages are swiped.
 */
#include "editor/toolkit/JRTitleCollectionViewCell.h"

#include "editor/toolkit/JRCollectionViewTitleModel.h"
#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/TransformColor.h"
#include "platform/uikit/Label.h"

JRTitleCollectionViewCell::JRTitleCollectionViewCell(const cg::Rect& frame)
    : JRBaseCollectionViewCell(frame) {
  contentView()->setBackgroundColor(ui::Color::clearColor());
  auto label = std::make_shared<ui::Label>(contentView()->bounds());
  label->setNumberOfLines(1);
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setTextColor(ui::Color::whiteColor());
  contentView()->addSubview(label);
  label_ = label;
}

void JRTitleCollectionViewCell::layoutSubviews() {
  JRBaseCollectionViewCell::layoutSubviews();
  // The label was sized to the content view's bounds at construction, and those can change later,
  // so it is re-fitted on every layout.
  if (auto l = label()) l->setFrame(contentView()->bounds());
}

void JRTitleCollectionViewCell::setCellData(objc::Id data) {
  JRBaseCollectionViewCell::setCellData(data);
  // Data that is not a title model leaves the previous text and font in place.
  auto model = std::dynamic_pointer_cast<JRCollectionViewTitleModel>(data);
  auto l = label();
  if (!model || !l) return;
  l->setText(model->title());
  l->setFont(model->font());
}

void JRTitleCollectionViewCell::showAnimationOfProgress_select(double progress, bool select) {
  // Both colours are read from the shared config on each call, so a colour change shows on the
  // next update.
  auto tool = JRConfigTool::shareInstance();
  const ui::Color normal = tool->normalTitleColor(), selected = tool->selectTitleColor();
  auto l = label();
  if (!l) return;
  l->setTextColor(select ? TransformColor::colorTransformFrom(normal, selected, progress)
                         : TransformColor::colorTransformFrom(selected, normal, progress));
}
