#pragma once

#include <memory>
#include <string>

#include "editor/toolkit/JRBaseCollectionViewCell.h"

namespace ui {
class Label;
}

// A group title in the display view's title bar, coloured between the normal and selected
// title colours. Main thread.
class JRTitleCollectionViewCell : public JRBaseCollectionViewCell {
 public:
  static std::string identifier() { return "JRTitleCollectionViewCell"; }
  explicit JRTitleCollectionViewCell(const cg::Rect& frame = {});

  std::shared_ptr<ui::Label> label() const { return label_.lock(); }
  void setCellData(objc::Id data) override;
  // select: from the normal towards the selected colour by `progress`; else back.
  void showAnimationOfProgress_select(double progress, bool select);
  void layoutSubviews() override;

 private:
  std::weak_ptr<ui::Label> label_;
};
