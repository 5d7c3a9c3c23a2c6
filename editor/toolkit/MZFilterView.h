#pragma once

#include <memory>

#include "platform/foundation/Json.h"
#include "platform/uikit/View.h"

namespace ui {
class Image;
class ImageView;
}  // namespace ui

// An older image view that tints its picture through one of the colour matrices (cmType 1-17,
// 0 for none) and keeps the type as edit data ({"MZFilterViewData": type}). Main thread.
class MZFilterView : public ui::View {
 public:
  explicit MZFilterView(const cg::Rect& frame = {});

  unsigned long cmType() const { return cmType_; }
  void setCmType(unsigned long type);
  std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
  const std::shared_ptr<ui::Image>& defaultImage() const { return defaultImage_; }
  const std::shared_ptr<ui::Image>& image() const { return defaultImage_; }
  void setImage(std::shared_ptr<ui::Image> image);
  // The picture as shown, tinted.
  std::shared_ptr<ui::Image> filterImage() const;
  Json data() const;
  void setData(const Json& data);

  void layoutSubviews() override;

 private:
  unsigned long cmType_ = 0;
  std::weak_ptr<ui::ImageView> imageView_;
  std::shared_ptr<ui::Image> defaultImage_;
};
