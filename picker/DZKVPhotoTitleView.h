#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The album title button of the grid's navigation bar: the title and an arrow, open (1) or
// closed (0). Main thread.
class DZKVPhotoTitleView : public ui::View {
 public:
  explicit DZKVPhotoTitleView(const cg::Rect& frame = {});

  const std::string& title() const { return title_; }
  long style() const { return style_; }
  const std::shared_ptr<ui::Label>& titleLabel();
  const std::shared_ptr<ui::ImageView>& imageView();
  std::function<void(long style)> tapCallback;

  // Sizes itself to the title (measured against the screen width minus 100), 30 points high.
  void updateTitleView(const std::string& title, long style);
  void tapTitleView();

 private:
  std::string title_;
  long style_ = 0;
  std::shared_ptr<ui::Label> titleLabel_;
  std::shared_ptr<ui::ImageView> imageView_;
};
