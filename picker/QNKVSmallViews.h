#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

namespace ca {
class ShapeLayer;
}
namespace ui {
class ActivityIndicatorView;
class Button;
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

// The grid's collection view: a touch that starts on a control may still scroll.
class QNKVCollectionView : public ui::CollectionView {
 public:
  using ui::CollectionView::CollectionView;
  bool touchesShouldCancelInContentView(ui::View* view) override;
};

// The grid's cell that adds photos to a limited library selection.
class QNKVAddCollectionViewCell : public ui::CollectionViewCell {
 public:
  explicit QNKVAddCollectionViewCell(const cg::Rect& frame = {});
  const std::shared_ptr<ui::ImageView>& imageView();
  void layoutSubviews() override;

 private:
  std::shared_ptr<ui::ImageView> imageView_;
};

// The download ring of the picker cells: a white arc from twelve o'clock, clockwise.
class QNKVProgressView : public ui::View {
 public:
  QNKVProgressView();
  double progress() const { return progress_; }
  void setProgress(double progress);
  const std::shared_ptr<ca::ShapeLayer>& progressLayer() const { return progressLayer_; }
  void drawRect(const cg::Rect& rect) override;

 private:
  double progress_ = 0;
  std::shared_ptr<ca::ShapeLayer> progressLayer_;
};

// A "Processing..." HUD over the key window that hides itself after 15 seconds.
class QNUIViewControllerHUD : public ui::ViewController {
 public:
  void showProgressHUD();
  void hideProgressHUD();
  bool isShown() const;
  void viewDidLayoutSubviews() override;

 private:
  void layoutHUD();

  std::shared_ptr<ui::Button> progressHUD_;
  std::shared_ptr<ui::View> HUDContainer_;
  std::shared_ptr<ui::ActivityIndicatorView> HUDIndicatorView_;
  std::shared_ptr<ui::Label> HUDLabel_;
};
