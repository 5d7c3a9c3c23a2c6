#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "platform/photos/PhotosTypes.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/View.h"

class QNKVAssetModel;
class QNKVProgressView;
namespace av {
class Player;
class PlayerLayer;
}  // namespace av
namespace ph {
class Asset;
}
namespace ui {
class Button;
class Image;
class ImageView;
class ScrollView;
class TapGestureRecognizer;
}  // namespace ui

// Posted by the preview pager on every scroll; playing video pages pause.
inline constexpr const char* kPhotoPreviewCollectionViewDidScrollNotification =
    "photoPreviewCollectionViewDidScroll";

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

// The base of the pager's pages: black, told of pager scrolls while it lives. Main thread.
class QNKVAssetPreviewCell : public ui::CollectionViewCell {
 public:
  explicit QNKVAssetPreviewCell(const cg::Rect& frame = {});
  ~QNKVAssetPreviewCell() override;

  const std::shared_ptr<QNKVAssetModel>& model() const { return model_; }
  virtual void setModel(std::shared_ptr<QNKVAssetModel> model) { model_ = std::move(model); }
  std::function<void()> singleTapGestureBlock;

  virtual void configSubviews() {}
  virtual void photoPreviewCollectionViewDidScroll() {}

 protected:
  std::shared_ptr<QNKVAssetModel> model_;

 private:
  ns::NotificationCenter::Token scrollToken_;
};

// A page showing one zoomable photo (or a video's picture) and reporting its download.
class QNKVPhotoPreviewCell : public QNKVAssetPreviewCell {
 public:
  explicit QNKVPhotoPreviewCell(const cg::Rect& frame = {});

  const std::shared_ptr<QNKVPhotoPreviewView>& previewView() const { return previewView_; }
  std::function<void(double progress)> imageProgressUpdateBlock;
  bool allowCrop() const { return allowCrop_; }
  void setAllowCrop(bool allowCrop);
  const cg::Rect& cropRect() const { return cropRect_; }
  void setCropRect(const cg::Rect& rect);

  // Shows the model's edited image when it has one, else loads its asset.
  void setModel(std::shared_ptr<QNKVAssetModel> model) override;
  void recoverSubviews();
  void configSubviews() override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<QNKVPhotoPreviewView> previewView_;
  bool allowCrop_ = false;
  cg::Rect cropRect_;
};

// A page playing one video in place, silently on the clock; a tap on the picture plays or
// pauses, and the page's bars follow through `singleTapGestureBlock`.
class QNKVVideoPreviewCell : public QNKVAssetPreviewCell {
 public:
  explicit QNKVVideoPreviewCell(const cg::Rect& frame = {});
  ~QNKVVideoPreviewCell() override;

  const std::shared_ptr<av::Player>& player() const { return player_; }
  const std::shared_ptr<av::PlayerLayer>& playerLayer() const { return playerLayer_; }
  const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
  const std::shared_ptr<ui::Image>& cover() const { return cover_; }
  bool isPlaying() const { return playing_; }

  void setModel(std::shared_ptr<QNKVAssetModel> model) override;
  void configSubviews() override;
  void configMoviePlayer();
  void configPlayButton();
  void playButtonClick();
  void pausePlayerAndShowNaviBar();
  void photoPreviewCollectionViewDidScroll() override;
  void layoutSubviews() override;

 private:
  void dropPlayer();

  std::shared_ptr<av::Player> player_;
  std::shared_ptr<av::PlayerLayer> playerLayer_;
  std::shared_ptr<ui::Button> playButton_;
  std::shared_ptr<ui::Image> cover_;
  ns::NotificationCenter::Token resignToken_;
  ns::NotificationCenter::Token endToken_;
  bool hasEndToken_ = false;
  // Started by the play button and not paused since; the player pauses itself at the end of
  // its item, and that end still brings the bars and the play image back.
  bool playing_ = false;
  std::uint64_t generation_ = 0;
};

// A page showing an animated GIF through the zoomable photo view.
class QNKVGifPreviewCell : public QNKVAssetPreviewCell {
 public:
  explicit QNKVGifPreviewCell(const cg::Rect& frame = {});

  const std::shared_ptr<QNKVPhotoPreviewView>& previewView() const { return previewView_; }
  void setModel(std::shared_ptr<QNKVAssetModel> model) override;
  void configSubviews() override;
  void signleTapAction();
  void layoutSubviews() override;

 private:
  std::shared_ptr<QNKVPhotoPreviewView> previewView_;
};
