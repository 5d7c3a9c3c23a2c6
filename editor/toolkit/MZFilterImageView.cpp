/*
 * Passes every image the base view renders through the current filter at the view's image time;
 * setFilter redraws so a new filter shows at once.
 */
#include "editor/toolkit/MZFilterImageView.h"

#include "editor/toolkit/MZFilter.h"

MZFilterImageView::MZFilterImageView(const cg::Rect& frame) : MZContextImageView(frame) {
  setKitClassName("MZFilterImageView");
}

void MZFilterImageView::setFilter(std::shared_ptr<MZFilter> filter) {
  filter_ = std::move(filter);
  setNeedsDisplay();
}

ci::ImageRef MZFilterImageView::renderedCIImageInRect(const cg::Rect& rect) {
  ci::ImageRef image = MZContextImageView::renderedCIImageInRect(rect);
  // A null image or no filter returns the base render untouched.
  if (image && filter_) image = filter_->imageByProcessingImage(image, CIImageTime());
  return image;
}
