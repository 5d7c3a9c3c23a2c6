/*
 * Builds the cell's single button and mirrors an item's tag and selection onto it; on a tap it
 * lets the delegate act first, then copies the button's selection back to the item.
 */
#include "editor/toolkit/MZToolCollectionViewCell.h"

#include "editor/toolkit/MZToolCollectionItem.h"
#include "platform/uikit/Button.h"

MZToolCollectionViewCell::MZToolCollectionViewCell(const cg::Rect& frame)
    : ui::CollectionViewCell(frame) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  contentView()->addSubview(button);
  // Only a weak reference: the content view keeps the button alive.
  button_ = button;
  button->addTarget([this](ui::Control&) { mz_buttonClick(); }, ui::kControlEventTouchUpInside);
}

void MZToolCollectionViewCell::setItem(std::shared_ptr<MZToolCollectionItem> item) {
  item_ = std::move(item);
  if (auto button = button_.lock(); button && item_) {
    button->setTag(item_->tag);
    button->setSelected(item_->isSelected());
  }
}

void MZToolCollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  if (auto button = button_.lock()) button->setFrame(contentView()->bounds());
}

void MZToolCollectionViewCell::mz_buttonClick() {
  if (auto delegate = delegate_.lock()) delegate->mz_edit_toolBar_buttonClick(*this);
  // Runs after the delegate so the item records whatever selection the delegate left on the
  // button.
  if (auto button = button_.lock(); button && item_) item_->setSelected(button->isSelected());
}
