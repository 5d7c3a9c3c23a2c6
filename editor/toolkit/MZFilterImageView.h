#pragma once

#include <memory>

#include "editor/toolkit/MZContextImageView.h"

class MZFilter;

// An image view whose every rendered image goes through a filter, at the view's image time.
// Main thread.
class MZFilterImageView : public MZContextImageView {
 public:
  explicit MZFilterImageView(const cg::Rect& frame = {});

  const std::shared_ptr<MZFilter>& filter() const { return filter_; }
  void setFilter(std::shared_ptr<MZFilter> filter);

  ci::ImageRef renderedCIImageInRect(const cg::Rect& rect) override;

 private:
  std::shared_ptr<MZFilter> filter_;
};
