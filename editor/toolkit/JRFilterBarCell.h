/*
 * Declares the filter strip cell. It holds weak references to its image view and label, two state
 * colours, a selection flag and the model it shows.
 */
#pragma once

#include <memory>
#include <string>

#include "editor/toolkit/JRFilterModel.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/CollectionViewCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class JRFilterModel;

// One thumbnail with its name under it; the chosen one has a border. Main thread.
class JRFilterBarCell : public ui::CollectionViewCell {
 public:
  // The same identifier is used to register and to dequeue, so the two must match.
  static std::string identifier() { return "JRFilterBarCell"; }
  explicit JRFilterBarCell(const cg::Rect& frame = {});

  std::shared_ptr<ui::ImageView> showImgView() const { return showImgView_.lock(); }
  std::shared_ptr<ui::Label> bottomLab() const { return bottomLab_.lock(); }
  ui::Color defaultColor() const { return defaultColor_; }
  void setDefaultColor(const ui::Color& color) { defaultColor_ = color; }
  ui::Color selectColor() const { return selectColor_; }
  void setSelectColor(const ui::Color& color) { selectColor_ = color; }
  bool isSelectedModel() const { return isSelectedModel_; }
  // Uses the colours set beforehand and does not reapply them when they change later.
  void setIsSelectedModel(bool selected);
  void setCellData(const std::shared_ptr<JRFilterModel>& model);
  // The model the cell shows.
  const std::shared_ptr<JRFilterModel>& model() const { return model_; }

  void layoutSubviews() override;

 private:
  void _createShowImageView_jr();

  // Weak references: the getters return nullptr once a view is gone.
  std::weak_ptr<ui::ImageView> showImgView_;
  std::weak_ptr<ui::Label> bottomLab_;
  ui::Color defaultColor_ = ui::Color::grayColor();
  ui::Color selectColor_ = ui::Color::blueColor();
  bool isSelectedModel_ = false;
  std::shared_ptr<JRFilterModel> model_;
};
