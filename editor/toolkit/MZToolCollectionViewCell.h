/*
 * Declares the tool bar's button cell and the delegate it reports taps to. A cell gets its item
 * through setItem, and a tap goes to mz_buttonClick and then to the delegate.
 */
#pragma once

#include <memory>
#include <string>

#include "editor/toolkit/MZToolCollectionItem.h"
#include "platform/uikit/CollectionViewCell.h"

class MZToolCollectionViewCell;
namespace ui {
class Button;
}

// Implemented by whoever owns the cells; it gets the tapped cell, whose item and button stay
// reachable through item() and mz_button().
class MZToolCollectionViewCellDelegate {
 public:
  virtual ~MZToolCollectionViewCellDelegate() = default;
  virtual void mz_edit_toolBar_buttonClick(MZToolCollectionViewCell& cell) = 0;
};

// A main button's cell: one custom button filling the content view.
class MZToolCollectionViewCell : public ui::CollectionViewCell {
 public:
  explicit MZToolCollectionViewCell(const cg::Rect& frame = {});
  static std::string identifier() { return "MZToolCollectionViewCell"; }

  const std::shared_ptr<MZToolCollectionItem>& item() const { return item_; }
  // Copies the item's tag and selection to the button.
  void setItem(std::shared_ptr<MZToolCollectionItem> item);
  std::shared_ptr<ui::Button> mz_button() const { return button_.lock(); }
  void setDelegate(std::weak_ptr<MZToolCollectionViewCellDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  void layoutSubviews() override;

 private:
  void mz_buttonClick();

  std::shared_ptr<MZToolCollectionItem> item_;
  std::weak_ptr<ui::Button> button_;
  // Weak, so a cell never keeps its delegate alive; a tap with no delegate left only updates the
  // item.
  std::weak_ptr<MZToolCollectionViewCellDelegate> delegate_;
};
