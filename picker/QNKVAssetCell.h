#pragma once

#include <functional>
#include <memory>
#include <string>

#include "picker/QNKVAssetModel.h"
#include "platform/photos/PhotosTypes.h"
#include "platform/uikit/CollectionViewCell.h"

class QNKVProgressView;
namespace ui {
class Button;
class Image;
class ImageView;
class Label;
class View;
}  // namespace ui

// The square cell of the photo grid: the thumbnail, the select button with its badge and
// selection number, the GIF or video strip, the download ring and the cannot-select veil. It
// shows and reports taps; the grid decides what they mean. A thumbnail answer lands only while
// the cell still shows its item (cells are reused while requests run). Main thread.
class QNKVAssetCell : public ui::CollectionViewCell {
 public:
  using Block = std::function<void(
      const std::shared_ptr<ui::View>& cell, const std::shared_ptr<ui::View>& imageView,
      const std::shared_ptr<ui::View>& selectImageView, const std::shared_ptr<ui::View>& indexLabel,
      const std::shared_ptr<ui::View>& bottomView, const std::shared_ptr<ui::View>& timeLength,
      const std::shared_ptr<ui::View>& videoImgView)>;

  explicit QNKVAssetCell(const cg::Rect& frame = {});
  ~QNKVAssetCell() override;

  const std::shared_ptr<QNKVAssetModel>& model() const { return model_; }
  void setModel(std::shared_ptr<QNKVAssetModel> model);
  long index() const { return index_; }
  void setIndex(long index);
  omvi::picker::AssetModelMediaType type() const { return type_; }
  void setType(omvi::picker::AssetModelMediaType type);
  bool showSelectBtn() const { return showSelectBtn_; }
  void setShowSelectBtn(bool show);
  bool allowPreview = true;
  bool allowPickingGif = false;
  bool allowPickingMultipleVideo = false;
  bool useCachedImage = false;
  std::shared_ptr<ui::Image> photoSelImage;
  std::shared_ptr<ui::Image> photoDefImage;
  std::function<void(bool isSelected)> didSelectPhotoBlock;
  Block assetCellDidSetModelBlock;
  Block assetCellDidLayoutSubviewsBlock;
  std::string representedAssetIdentifier;
  ph::ImageRequestID imageRequestID = 0;
  ph::ImageRequestID bigImageRequestID = 0;

  void selectPhotoButtonClick(ui::Button& sender);
  void requestBigImage();
  void cancelBigImageRequest();
  void hideProgressView();
  static std::string getNewTimeFromDurationSecond(long seconds);

  const std::shared_ptr<ui::ImageView>& imageView();
  const std::shared_ptr<ui::ImageView>& selectImageView();
  const std::shared_ptr<ui::Label>& indexLabel();
  const std::shared_ptr<ui::View>& bottomView();
  const std::shared_ptr<ui::Label>& timeLength();
  const std::shared_ptr<ui::ImageView>& videoImgView();
  const std::shared_ptr<ui::Button>& selectPhotoButton();
  const std::shared_ptr<ui::Button>& cannotSelectLayerButton();
  // Made on first use, hidden.
  const std::shared_ptr<QNKVProgressView>& progressView();

  void layoutSubviews() override;

 private:
  std::shared_ptr<QNKVAssetCell> self();
  void callBlock(const Block& block);

  std::shared_ptr<QNKVAssetModel> model_;
  long index_ = 0;
  omvi::picker::AssetModelMediaType type_ = omvi::picker::AssetModelMediaType::Photo;
  bool showSelectBtn_ = true;
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<ui::ImageView> selectImageView_;
  std::shared_ptr<ui::Label> indexLabel_;
  std::shared_ptr<ui::View> bottomView_;
  std::shared_ptr<ui::Label> timeLength_;
  std::shared_ptr<ui::ImageView> videoImgView_;
  std::shared_ptr<ui::Button> selectPhotoButton_;
  std::shared_ptr<ui::Button> cannotSelectLayerButton_;
  std::shared_ptr<QNKVProgressView> progressView_;
  // The item whose full data bigImageRequestID downloads.
  std::weak_ptr<QNKVAssetModel> bigImageModel_;
};
