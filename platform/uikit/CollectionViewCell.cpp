/*
 * Builds a cell whose content view fills its bounds, with optional plain and selected background
 * views kept beneath it. Every change to a background view or to the selected or highlighted state
 * runs updateBackground, which restacks those views, and layoutSubviews keeps every shown view at
 * the cell's bounds.
 */
#include "platform/uikit/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell(const cg::Rect& frame) : View(frame) {
  setKitClassName("UICollectionViewCell");
  contentView_ = std::make_shared<View>(bounds());
  addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
  // The old view leaves the cell first; passing nullptr just removes it.
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(view);
  updateBackground();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(view);
  updateBackground();
}

void CollectionViewCell::setSelected(bool selected) {
  selected_ = selected;
  updateBackground();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateBackground();
}

void CollectionViewCell::prepareForReuse() {
  selected_ = false;
  highlighted_ = false;
  updateBackground();
}

void CollectionViewCell::updateBackground() {
  // Backgrounds sit below the content view, the selected one above the plain one.
  bool showSelected = selectedBackgroundView_ && (selected_ || highlighted_);
  if (backgroundView_) {
    // Index 0 puts the plain background under every other subview.
    insertSubview(backgroundView_, 0);
    backgroundView_->setFrame(bounds());
  }
  if (selectedBackgroundView_) {
    if (showSelected) {
      // Directly below the content view, and so above the plain background at index 0.
      insertSubviewBelow(selectedBackgroundView_, contentView_.get());
      selectedBackgroundView_->setFrame(bounds());
    } else {
      selectedBackgroundView_->removeFromSuperview();
    }
  }
}

void CollectionViewCell::layoutSubviews() {
  View::layoutSubviews();
  contentView_->setFrame(bounds());
  if (backgroundView_) backgroundView_->setFrame(bounds());
  // A hidden selected background has no superview, so it is only resized while shown.
  if (selectedBackgroundView_ && selectedBackgroundView_->rawSuperview() == this) {
    selectedBackgroundView_->setFrame(bounds());
  }
}

}  // namespace ui
