#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/photos/PhotosTypes.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

class QNKVAssetModel;
class QNKVProgressView;
namespace ph {
class Asset;
}
namespace ui {
class ImageView;
class ScrollView;
class TapGestureRecognizer;
}  // namespace ui

// The zoomable photo of a preview page: a scroll view 10 points in from each side (the pager's
// pages are 20 points wider than the screen), a container that zooms (1 to 2.5, 4 in crop mode,
// further for wide panoramas) and the download ring. Library answers are matched to the asset
// shown before they change anything. Main thread.
class QNKVPhotoPreviewView : public ui::View {
 public:
  explicit QNKVPhotoPreviewView(const cg::Rect& frame = {});
  ~QNKVPhotoPreviewView() override;

  const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<ui::View>& imageContainerView() const { return imageContainerView_; }
  const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<QNKVProgressView>& progressView() const { return progressView_; }

  const std::shared_ptr<ph::Asset>& asset() const { return asset_; }
  void setAsset(std::shared_ptr<ph::Asset> asset);
  const std::shared_ptr<QNKVAssetModel>& model() const { return model_; }
  void setModel(std::shared_ptr<QNKVAssetModel> model);
  bool allowCrop() const { return allowCrop_; }
  void setAllowCrop(bool allowCrop);
  const cg::Rect& cropRect() const { return cropRect_; }
  void setCropRect(const cg::Rect& rect) { cropRect_ = rect; }
  std::function<void()> singleTapGestureBlock;
  std::function<void(double progress)> imageProgressUpdateBlock;
  ph::ImageRequestID imageRequestID = 0;

  void recoverSubviews();
  void resizeSubviews();
  void refreshScrollViewContentSize();
  void refreshImageContainerViewCenter();
  void singleTap();
  // `point` in the image view's coordinates.
  void doubleTap(const cg::Point& point);

  void layoutSubviews() override;

 private:
  class ZoomDelegate;
  void showProgress(double progress);

  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<ui::View> imageContainerView_;
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<QNKVProgressView> progressView_;
  std::shared_ptr<ZoomDelegate> zoomDelegate_;
  std::shared_ptr<ui::TapGestureRecognizer> singleTapRecognizer_;
  std::shared_ptr<ui::TapGestureRecognizer> doubleTapRecognizer_;
  std::shared_ptr<ph::Asset> asset_;
  std::shared_ptr<QNKVAssetModel> model_;
  bool allowCrop_ = false;
  cg::Rect cropRect_;
  // Answers of an earlier model are dropped.
  std::uint64_t modelGeneration_ = 0;
  bool animationShown_ = false;
};
