/*
 * Shows an image in an aspect-fit subview and swaps in a colour-matrix tinted copy whenever the
 * image or cmType changes; the type also round-trips through a JSON object.
 */
#include "editor/toolkit/MZFilterView.h"

#include "editor/toolkit/MZImageUtil.h"
#include "platform/uikit/ImageView.h"

namespace {
constexpr const char* kFilterViewDataKey = "MZFilterViewData";
}

MZFilterView::MZFilterView(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZFilterView");
  setBackgroundColor(ui::Color::clearColor());
  setContentMode(ui::ViewContentMode::ScaleAspectFit);
  // The subview is held only weakly here, so every later use locks it and does nothing if it is
  // gone.
  auto imageView = std::make_shared<ui::ImageView>(bounds());
  imageView->setBackgroundColor(ui::Color::clearColor());
  imageView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  addSubview(imageView);
  imageView_ = imageView;
}

void MZFilterView::setImage(std::shared_ptr<ui::Image> image) {
  defaultImage_ = std::move(image);
  if (auto view = imageView()) view->setImage(defaultImage_);
  // Reapplies the current type so a new picture comes up tinted.
  setCmType(cmType_);
}

void MZFilterView::setCmType(unsigned long type) {
  cmType_ = type;
  if (auto view = imageView()) view->setImage(MZColorMatrixApplyToImage(defaultImage_, type));
}

std::shared_ptr<ui::Image> MZFilterView::filterImage() const {
  auto view = imageView();
  return view ? view->image() : nullptr;
}

Json MZFilterView::data() const {
  // Type 0 saves as JSON null rather than an object.
  if (cmType_ == 0) return nullptr;
  return Json{{kFilterViewDataKey, cmType_}};
}

void MZFilterView::setData(const Json& data) {
  unsigned long type = 0;
  if (data.is_object()) {
    auto it = data.find(kFilterViewDataKey);
    // Missing keys, non-integers and negative numbers leave type 0, clearing any tint; a value
    // above 17 is stored but shows the image untinted.
    if (it != data.end() && it->is_number_integer() && it->get<long>() >= 0)
      type = it->get<unsigned long>();
  }
  setCmType(type);
}

void MZFilterView::layoutSubviews() {
  ui::View::layoutSubviews();
  if (auto view = imageView()) view->setFrame(bounds());
}
