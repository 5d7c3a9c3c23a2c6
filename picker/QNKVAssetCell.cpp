/*
 * Drives one grid cell for a library item: a thumbnail, a selection badge and button, a selection
 * index label, a bottom bar with a video icon and duration or a GIF tag, a cover button, and a
 * progress ring. Each subview is created and added on first access, so the stacking order is set
 * again at the end of every layout. setModel requests the thumbnail for the cell's width and
 * accepts results only while the cell still shows the same asset identifier. For a selected item
 * it also starts the full-size data download, whose progress shows over a dimmed thumbnail and
 * which is cancelled when the item is deselected. The owner's blocks receive the cell and its
 * subviews after every setModel and layout.
 */
#include "picker/QNKVAssetCell.h"

#include <cmath>

#include "picker/Bundle.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerConfig.h"
#include "picker/QNKVProgressView.h"
#include "picker/QNLayout.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/photos/Asset.h"
#include "platform/photos/ImageManager.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

QNKVAssetCell::QNKVAssetCell(const cg::Rect& frame) : ui::CollectionViewCell(frame) {}

QNKVAssetCell::~QNKVAssetCell() = default;

// Requires the cell to be owned by a shared_ptr; the weak references held by callbacks come from
// here.
std::shared_ptr<QNKVAssetCell> QNKVAssetCell::self() {
  return std::static_pointer_cast<QNKVAssetCell>(shared_from_this());
}

// On system version 14 and later, creating the thumbnail also creates the badge and index label,
// lifts them above it and frames it to the cell at once; on earlier versions layoutSubviews does
// both.
const std::shared_ptr<ui::ImageView>& QNKVAssetCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ui::ImageView>();
    imageView_->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    contentView()->addSubview(imageView_);
    if (ui::Device::currentDevice()->profile().majorSystemVersion() >= 14) {
      contentView()->bringSubviewToFront(selectImageView().get());
      contentView()->bringSubviewToFront(indexLabel().get());
      imageView_->setFrame(bounds());
    }
  }
  return imageView_;
}

const std::shared_ptr<ui::ImageView>& QNKVAssetCell::selectImageView() {
  if (!selectImageView_) {
    selectImageView_ = std::make_shared<ui::ImageView>();
    selectImageView_->setContentMode(ui::ViewContentMode::Center);
    selectImageView_->setClipsToBounds(true);
    contentView()->addSubview(selectImageView_);
  }
  return selectImageView_;
}

const std::shared_ptr<ui::Label>& QNKVAssetCell::indexLabel() {
  if (!indexLabel_) {
    indexLabel_ = std::make_shared<ui::Label>();
    indexLabel_->setFont(ui::Font::systemFontOfSize(14));
    indexLabel_->setTextColor(ui::Color::whiteColor());
    indexLabel_->setTextAlignment(ui::TextAlignment::Center);
    contentView()->addSubview(indexLabel_);
  }
  return indexLabel_;
}

const std::shared_ptr<ui::View>& QNKVAssetCell::bottomView() {
  if (!bottomView_) {
    bottomView_ = std::make_shared<ui::View>();
    bottomView_->setBackgroundColor(ui::Color::colorWithWhite(0, 0.8));
    contentView()->addSubview(bottomView_);
  }
  return bottomView_;
}

const std::shared_ptr<ui::Label>& QNKVAssetCell::timeLength() {
  if (!timeLength_) {
    timeLength_ = std::make_shared<ui::Label>();
    timeLength_->setFont(ui::Font::boldSystemFontOfSize(11));
    timeLength_->setTextColor(ui::Color::whiteColor());
    timeLength_->setTextAlignment(ui::TextAlignment::Right);
    bottomView()->addSubview(timeLength_);
  }
  return timeLength_;
}

const std::shared_ptr<ui::ImageView>& QNKVAssetCell::videoImgView() {
  if (!videoImgView_) {
    videoImgView_ = std::make_shared<ui::ImageView>();
    videoImgView_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("VideoSendIcon"));
    bottomView()->addSubview(videoImgView_);
  }
  return videoImgView_;
}

// The action holds the cell weakly and forwards only taps whose sender is a button.
const std::shared_ptr<ui::Button>& QNKVAssetCell::selectPhotoButton() {
  if (!selectPhotoButton_) {
    selectPhotoButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    std::weak_ptr<QNKVAssetCell> weak = self();
    selectPhotoButton_->addTarget(
        [weak](ui::Control& sender) {
          auto cell = weak.lock();
          if (auto button = dynamic_cast<ui::Button*>(&sender); cell && button) {
            cell->selectPhotoButtonClick(*button);
          }
        },
        ui::kControlEventTouchUpInside);
    contentView()->addSubview(selectPhotoButton_);
  }
  return selectPhotoButton_;
}

const std::shared_ptr<ui::Button>& QNKVAssetCell::cannotSelectLayerButton() {
  if (!cannotSelectLayerButton_) {
    cannotSelectLayerButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    contentView()->addSubview(cannotSelectLayerButton_);
  }
  return cannotSelectLayerButton_;
}

// Added to the cell itself rather than to the content view, and hidden until a download reports
// progress.
const std::shared_ptr<QNKVProgressView>& QNKVAssetCell::progressView() {
  if (!progressView_) {
    progressView_ = std::make_shared<QNKVProgressView>();
    progressView_->setHidden(true);
    addSubview(progressView_);
  }
  return progressView_;
}

void QNKVAssetCell::setModel(std::shared_ptr<QNKVAssetModel> model) {
  model_ = std::move(model);
  if (!model_) return;
  auto manager = QNKVImageManager::manager();
  auto asset = std::dynamic_pointer_cast<ph::Asset>(model_->asset);
  // Keeps the previous identifier so the picture is swapped only when the cell moves to another
  // asset.
  const std::string previous = representedAssetIdentifier;
  // An item without a library asset gets the empty identifier.
  representedAssetIdentifier = asset ? manager->getAssetIdentifier(*asset) : std::string();
  // A reused cell must not show the asset it showed before while this one's picture loads,
  // nor keep it when this one has none; the model's own last picture may stand in.
  if (previous != representedAssetIdentifier || previous.empty()) {
    imageView()->setImage(model_->cachedImage);
  }
  // Order of precedence: an edited picture, then the cached one when useCachedImage is set, then a
  // fresh request.
  if (model_->editedImage) {
    imageView()->setImage(model_->editedImage);
  } else if (useCachedImage && model_->cachedImage) {
    imageView()->setImage(model_->cachedImage);
  } else if (asset) {
    // Drops the cached picture so the request's results replace it.
    model_->cachedImage.reset();
    std::weak_ptr<QNKVAssetCell> weak = self();
    std::weak_ptr<QNKVAssetModel> shown = model_;
    const std::string identifier = representedAssetIdentifier;
    ph::ImageRequestID id = manager->getPhotoWithAsset(
        asset, bounds().size.width,
        [weak, shown, identifier](std::shared_ptr<ui::Image> photo, const Json&, bool degraded) {
          auto cell = weak.lock();
          // A result for another asset, because the cell was reused meanwhile, is ignored;
          // degraded results show first, and the final one clears the request id and hides the
          // ring.
          if (!cell || cell->representedAssetIdentifier != identifier) return;
          cell->imageView()->setImage(photo);
          if (auto model = shown.lock(); model && photo) model->cachedImage = photo;
          if (!degraded) {
            cell->hideProgressView();
            cell->imageRequestID = 0;
          }
        },
        nullptr, false);
    // Cancels the cell's earlier pending request only when a new, different request was made; a
    // zero on either side counts as no request.
    if (id != 0 && imageRequestID != 0 && id != imageRequestID) {
      ph::ImageManager::defaultManager()->cancelImageRequest(imageRequestID);
    }
    imageRequestID = id;
  }
  selectPhotoButton()->setSelected(model_->isSelected);
  selectImageView()->setImage(model_->isSelected ? photoSelImage : photoDefImage);
  indexLabel()->setHidden(!model_->isSelected);
  setType(model_->type);
  // Items the manager rejects lose the badge and button, but only when setType left the badge
  // visible.
  if (asset && !manager->isPhotoSelectableWithAsset(*asset) && !selectImageView()->isHidden()) {
    selectPhotoButton()->setHidden(true);
    selectImageView()->setHidden(true);
  }
  // Selection drives the full-size download: selected items start or keep theirs, and others
  // cancel theirs.
  if (model_->isSelected) {
    requestBigImage();
  } else {
    cancelBigImageRequest();
  }
  // The pending animation plays at most once; the flag is cleared whatever its value.
  if (model_->needOscillatoryAnimation) {
    QNLayout::showOscillatoryAnimationWithLayer(selectImageView()->layer(), 0);
  }
  model_->needOscillatoryAnimation = false;
  setNeedsLayout();
  callBlock(assetCellDidSetModelBlock);
}

void QNKVAssetCell::setIndex(long index) {
  index_ = index;
  // Shows the number as plain text (3 gives "3") and lifts the label above the badge.
  indexLabel()->setText(std::to_string(index));
  contentView()->bringSubviewToFront(indexLabel().get());
}

void QNKVAssetCell::setType(omvi::picker::AssetModelMediaType type) {
  using Type = omvi::picker::AssetModelMediaType;
  type_ = type;
  // True when GIFs are allowed while multiple videos are not.
  const bool gifOnly = allowPickingGif && !allowPickingMultipleVideo;
  // With GIFs allowed and multiple videos not, a PhotoGif is not selectable here and its badge is
  // hidden, but the GIF branch below shows it again with the GIF bar; an Audio item is selectable
  // only when multiple videos are allowed.
  bool selectable = type == Type::Photo || type == Type::LivePhoto ||
                    (type == Type::PhotoGif && !gifOnly) || type == Type::Video ||
                    (type == Type::Audio && allowPickingMultipleVideo);
  // Selectable items hide the bottom bar, which the branches below show again for GIFs and videos;
  // types not matched here keep the badge and button as they were.
  if (selectable) {
    selectImageView()->setHidden(false);
    selectPhotoButton()->setHidden(false);
    bottomView()->setHidden(true);
  } else if ((type == Type::PhotoGif && gifOnly) ||
             (type == Type::Audio && !allowPickingMultipleVideo)) {
    selectImageView()->setHidden(true);
    selectPhotoButton()->setHidden(true);
  }
  if (type == Type::PhotoGif && allowPickingGif) {
    bottomView()->setHidden(false);
    timeLength()->setText("GIF");
    videoImgView()->setHidden(true);
    // With no icon, the tag starts 5 points from the bar's left edge.
    QNLayout::setQnkv_left(*timeLength(), 5);
    timeLength()->setTextAlignment(ui::TextAlignment::Left);
    selectImageView()->setHidden(false);
    selectPhotoButton()->setHidden(false);
  } else if (type == Type::Video) {
    bottomView()->setHidden(false);
    timeLength()->setText(model_ ? model_->timeLength : std::string());
    videoImgView()->setHidden(false);
    // The duration text starts at the icon's right edge.
    QNLayout::setQnkv_left(*timeLength(), QNLayout::qnkv_right(*videoImgView()));
    timeLength()->setTextAlignment(ui::TextAlignment::Right);
    auto asset = model_ ? std::dynamic_pointer_cast<ph::Asset>(model_->asset) : nullptr;
    // For slow-motion videos the duration comes from a player item fetched with network access; it
    // is rounded up to whole seconds, formatted, and applied on the main queue.
    if (model_ && model_->isSlowMotionVideo && asset) {
      std::weak_ptr<QNKVAssetCell> weak = self();
      std::weak_ptr<QNKVAssetModel> shown = model_;
      ph::VideoRequestOptions options;
      options.networkAccessAllowed = true;
      ph::ImageManager::defaultManager()->requestPlayerItemForVideo(
          asset, options, [weak, shown](std::shared_ptr<av::PlayerItem> item, const Json&) {
            if (!item || !item->duration().isValid()) return;
            auto text = getNewTimeFromDurationSecond(
                static_cast<long>(std::ceil(item->duration().seconds())));
            dispatch::MainQueue::shared()->async([weak, shown, text] {
              auto cell = weak.lock();
              auto model = shown.lock();
              // The model keeps the text even if the cell has moved on; the cell's label changes
              // only while it still shows that model.
              if (!model) return;
              model->timeLength = text;
              if (cell && cell->model_ == model) cell->timeLength()->setText(text);
            });
          });
    }
  }
}

// Hiding is one-way: true only records the flag, and because layout applies this after setType, a
// false value overrides what setType shows.
void QNKVAssetCell::setShowSelectBtn(bool show) {
  showSelectBtn_ = show;
  if (show) return;
  if (!selectPhotoButton()->isHidden()) selectPhotoButton()->setHidden(true);
  if (!selectImageView()->isHidden()) selectImageView()->setHidden(true);
}

// The state is read after the block runs, so a block that changes or refuses the selection decides
// the badge and the download.
void QNKVAssetCell::selectPhotoButtonClick(ui::Button& sender) {
  if (didSelectPhotoBlock) didSelectPhotoBlock(sender.isSelected());
  selectImageView()->setImage(sender.isSelected() ? photoSelImage : photoDefImage);
  if (sender.isSelected()) {
    auto config = QNKVImagePickerConfig::sharedInstance();
    // The bounce plays only when neither the selection index nor the cannot-select layer is in
    // use.
    if (!config->showSelectedIndex() && !config->showPhotoCannotSelectLayer()) {
      QNLayout::showOscillatoryAnimationWithLayer(selectImageView()->layer(), 0);
    }
    requestBigImage();
  } else {
    cancelBigImageRequest();
  }
}

void QNKVAssetCell::requestBigImage() {
  // A reload shows a selected item again: its download, running or done, is not started anew.
  if (bigImageRequestID != 0 && model_ && bigImageModel_.lock() == model_) return;
  // A request that belongs to another model is cancelled first.
  if (bigImageRequestID != 0) {
    ph::ImageManager::defaultManager()->cancelImageRequest(bigImageRequestID);
    bigImageRequestID = 0;
  }
  // A finished download is not repeated; the ring is just hidden.
  if (model_ && model_->bigImageLoaded) {
    hideProgressView();
    return;
  }
  auto asset = model_ ? std::dynamic_pointer_cast<ph::Asset>(model_->asset) : nullptr;
  if (!asset) return;
  std::weak_ptr<QNKVAssetCell> weak = self();
  std::weak_ptr<QNKVAssetModel> loading = model_;
  // Records which model the running request belongs to, for the check above.
  bigImageModel_ = model_;
  bigImageRequestID = QNKVImageManager::manager()->requestImageDataForAsset(
      asset,
      [weak, loading](std::optional<ns::Data> data, std::optional<std::string>,
                      ui::ImageOrientation, const Json& info) {
        // Marks the model as loaded only when data came back, even if the cell now shows another
        // item.
        if (auto model = loading.lock(); model && data) model->bigImageLoaded = true;
        auto cell = weak.lock();
        if (!cell) return;
        cell->hideProgressView();
        // The download is over: its id names no request any more.
        const Json& id = info.contains(ph::kImageResultRequestIDKey)
                             ? info[ph::kImageResultRequestIDKey]
                             : Json();
        // Clears the id only while it still names this request, so a newer request started
        // meanwhile keeps its id.
        if (id.is_number_integer() && id.get<long>() == cell->bigImageRequestID) {
          cell->bigImageRequestID = 0;
        }
      },
      [weak](double progress, const std::optional<ns::Error>&, bool* stop, const Json&) {
        auto cell = weak.lock();
        if (!cell) return;
        // An item deselected or removed mid-download stops the transfer and cancels it.
        if (!cell->model_ || !cell->model_->isSelected) {
          if (stop) *stop = true;
          cell->cancelBigImageRequest();
          return;
        }
        // The ring shows at least 2%, so progress 0 is still visible, and the thumbnail dims to
        // 0.4 while the download runs.
        cell->progressView()->setProgress(std::max(progress, 0.02));
        cell->progressView()->setHidden(false);
        cell->imageView()->setAlpha(0.4);
        if (progress >= 1) cell->hideProgressView();
      });
}

// With no request running, only hides the ring.
void QNKVAssetCell::cancelBigImageRequest() {
  if (bigImageRequestID != 0) {
    ph::ImageManager::defaultManager()->cancelImageRequest(bigImageRequestID);
    bigImageRequestID = 0;
  }
  hideProgressView();
}

// Does nothing before the ring exists, so no ring is created just to hide it.
void QNKVAssetCell::hideProgressView() {
  if (!progressView_) return;
  progressView_->setHidden(true);
  imageView()->setAlpha(1);
}

std::string QNKVAssetCell::getNewTimeFromDurationSecond(long seconds) {
  return QNKVImageManager::getNewTimeFromDurationSecond(seconds);
}

void QNKVAssetCell::callBlock(const Block& block) {
  if (!block) return;
  // Subviews not yet created are passed as null.
  block(self(), imageView_, selectImageView_, indexLabel_, bottomView_, timeLength_, videoImgView_);
}

void QNKVAssetCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  const double w = bounds().size.width;
  const double h = bounds().size.height;
  cannotSelectLayerButton()->setFrame(bounds());
  // With preview allowed the button is a 44×44 square in the top-right corner; otherwise it covers
  // the cell.
  selectPhotoButton()->setFrame(allowPreview ? cg::Rect{{w - 44, 0}, {44, 44}} : bounds());
  // A 24×24 badge, 3 points from the top and right edges; in a 100-point cell it sits at x 73.
  selectImageView()->setFrame(cg::Rect{{w - 27, 3}, {24, 24}});
  auto badge = selectImageView()->image();
  // Badge images up to 27 points wide are centred unscaled; wider ones are scaled to fit.
  selectImageView()->setContentMode(!badge || badge->size().width <= 27
                                        ? ui::ViewContentMode::Center
                                        : ui::ViewContentMode::ScaleAspectFit);
  indexLabel()->setFrame(selectImageView()->frame());
  imageView()->setFrame(cg::Rect{{0, 0}, {w, h}});
  progressView()->setFrame(cg::Rect{{(w - 20) / 2, (w - 20) / 2}, {20, 20}});
  // The bar is 17 points tall along the bottom; in a 100-point cell the icon spans x 8 to 25 and
  // the duration runs from x 25 with width 70.
  bottomView()->setFrame(cg::Rect{{0, h - 17}, {w, 17}});
  videoImgView()->setFrame(cg::Rect{{8, 0}, {17, 17}});
  double iconRight = QNLayout::qnkv_right(*videoImgView());
  timeLength()->setFrame(cg::Rect{{iconRight, 0}, {w - iconRight - 5, 17}});
  // Reapplies type and button visibility, since subviews created during this layout start visible.
  setType(type_);
  setShowSelectBtn(showSelectBtn_);
  // Subviews are created lazily and in varying order, so the stacking is set here: bar, cover,
  // button, badge, then the index label on top.
  contentView()->bringSubviewToFront(bottomView().get());
  contentView()->bringSubviewToFront(cannotSelectLayerButton().get());
  contentView()->bringSubviewToFront(selectPhotoButton().get());
  contentView()->bringSubviewToFront(selectImageView().get());
  contentView()->bringSubviewToFront(indexLabel().get());
  callBlock(assetCellDidLayoutSubviewsBlock);
}
