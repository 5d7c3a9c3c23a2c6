/*
 * Builds one zoomable preview page: a scroll view whose zoom target is a clipping container
 * holding the image view, with a progress ring and single and double tap recognisers on top.
 * setModel either hands a plain asset to setAsset or, for GIF models, asks for a still and for the
 * original data, which it decodes into an animation; every answer is checked against the current
 * asset or model generation before it touches the views. resizeSubviews fits the container to the
 * image's aspect ratio, and refreshScrollViewContentSize then adds the crop-mode padding. The zoom
 * delegate re-centres while zooming and reapplies the padding afterwards, and each layout resets
 * the zoom.
 */
#include "picker/QNKVPhotoPreviewView.h"

#include <algorithm>
#include <cmath>

#include "picker/AnimatedGIF.h"
#include "picker/Bundle.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVProgressView.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/graphics/Color.h"
#include "platform/photos/Asset.h"
#include "platform/photos/ImageManager.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ScrollViewDelegate.h"
#include "platform/uikit/TapGestureRecognizer.h"

namespace {

// Two nulls match and a single null does not; otherwise the same pointer or the same
// localIdentifier counts as the same asset, so a new object for the same library item still takes
// the answer.
bool sameAsset(const std::shared_ptr<ph::Asset>& a, const std::shared_ptr<ph::Asset>& b) {
  if (!a || !b) return a == b;
  return a == b || a->localIdentifier() == b->localIdentifier();
}

}  // namespace

// The scroll view holds its delegate weakly; the view owns this one, so it never outlives it.
class QNKVPhotoPreviewView::ZoomDelegate : public ui::ScrollViewDelegate {
 public:
  explicit ZoomDelegate(QNKVPhotoPreviewView* owner) : owner_(owner) {}
  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView&) override {
    return owner_->imageContainerView_;
  }
  // Crop-mode insets are cleared while zooming; scrollViewDidEndZooming puts them back through
  // refreshScrollViewContentSize.
  void scrollViewWillBeginZooming(ui::ScrollView& scrollView, ui::View*) override {
    scrollView.setContentInset({});
  }
  // Keeps the container centred while it is smaller than the scroll view, as happens when zooming
  // out.
  void scrollViewDidZoom(ui::ScrollView&) override { owner_->refreshImageContainerViewCenter(); }
  void scrollViewDidEndZooming(ui::ScrollView&, ui::View*, double) override {
    owner_->refreshScrollViewContentSize();
  }

 private:
  QNKVPhotoPreviewView* owner_;
};

QNKVPhotoPreviewView::QNKVPhotoPreviewView(const cg::Rect& frame) : ui::View(frame) {
  scrollView_ = std::make_shared<ui::ScrollView>();
  scrollView_->setBouncesZoom(true);
  // 2.5 is the default limit; setAllowCrop replaces it.
  scrollView_->setMaximumZoomScale(2.5);
  scrollView_->setMinimumZoomScale(1.0);
  scrollView_->setMultipleTouchEnabled(true);
  scrollView_->setScrollsToTop(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(true);
  scrollView_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                   ui::kViewAutoresizingFlexibleHeight);
  scrollView_->setDelaysContentTouches(false);
  scrollView_->setCanCancelContentTouches(true);
  scrollView_->setAlwaysBounceVertical(false);
  // With automatic adjustment off, refreshScrollViewContentSize and the zoom paths are the only
  // places that set insets.
  scrollView_->setContentInsetAdjustmentBehavior(
      ui::ScrollViewContentInsetAdjustmentBehavior::Never);
  zoomDelegate_ = std::make_shared<ZoomDelegate>(this);
  scrollView_->setDelegate(zoomDelegate_);
  addSubview(scrollView_);

  imageContainerView_ = std::make_shared<ui::View>();
  imageContainerView_->setClipsToBounds(true);
  imageContainerView_->setContentMode(ui::ViewContentMode::ScaleAspectFill);
  scrollView_->addSubview(imageContainerView_);

  imageView_ = std::make_shared<ui::ImageView>();
  imageView_->setBackgroundColor(ui::Color::colorWithWhite(1.0, 0.5));
  imageView_->setContentMode(ui::ViewContentMode::ScaleAspectFill);
  imageView_->setClipsToBounds(true);
  imageContainerView_->addSubview(imageView_);

  // The recognisers live as long as the view; their actions reach it directly.
  singleTapRecognizer_ =
      std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { singleTap(); });
  addGestureRecognizer(singleTapRecognizer_);
  doubleTapRecognizer_ =
      std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer& recognizer) {
        doubleTap(recognizer.locationInView(imageView_.get()));
      });
  doubleTapRecognizer_->setNumberOfTapsRequired(2);
  // The single tap waits for the double tap to fail, so a double tap zooms without also firing
  // singleTapGestureBlock.
  singleTapRecognizer_->requireGestureRecognizerToFail(doubleTapRecognizer_);
  addGestureRecognizer(doubleTapRecognizer_);

  progressView_ = std::make_shared<QNKVProgressView>();
  progressView_->setHidden(true);
  addSubview(progressView_);
}

QNKVPhotoPreviewView::~QNKVPhotoPreviewView() {
  // imageRequestID is reset to 0 once a final image or full progress arrives, so only a request
  // still running is cancelled here.
  if (imageRequestID != 0) ph::ImageManager::defaultManager()->cancelImageRequest(imageRequestID);
}

void QNKVPhotoPreviewView::showProgress(double progress) {
  progressView_->setHidden(false);
  bringSubviewToFront(progressView_.get());
  // Clamped so the ring shows a sliver at the start: a reported 0 draws as 0.02.
  progress = std::max(progress, 0.02);
  progressView_->setProgress(progress);
  // The block gets only partial values; at 1 the ring hides and the request counts as finished,
  // and the image answer reports 1 itself.
  if (imageProgressUpdateBlock && progress < 1) imageProgressUpdateBlock(progress);
  if (progress >= 1) {
    progressView_->setHidden(true);
    imageRequestID = 0;
  }
}

void QNKVPhotoPreviewView::setAsset(std::shared_ptr<ph::Asset> asset) {
  // The previous request is cancelled only while an asset was set; a null asset then just clears
  // the page.
  if (asset_ && imageRequestID != 0) {
    ph::ImageManager::defaultManager()->cancelImageRequest(imageRequestID);
    imageRequestID = 0;
  }
  asset_ = std::move(asset);
  if (!asset_) return;
  auto self = sharedAs<QNKVPhotoPreviewView>();
  std::weak_ptr<QNKVPhotoPreviewView> weak = self;
  // The asset asked for is captured so that an answer arriving after the page moved to another
  // asset is dropped.
  auto requested = asset_;
  imageRequestID = QNKVImageManager::manager()->getPhotoWithAsset(
      asset_,
      [weak, requested](std::shared_ptr<ui::Image> photo, const Json&, bool isDegraded) {
        auto view = weak.lock();
        if (!view || !sameAsset(view->asset_, requested)) return;
        view->imageView_->setImage(photo);
        view->resizeSubviews();
        view->progressView_->setHidden(true);
        if (view->imageProgressUpdateBlock) view->imageProgressUpdateBlock(1);
        // A degraded answer keeps the ID, because a fuller image is still on its way and may still
        // need cancelling.
        if (!isDegraded) view->imageRequestID = 0;
      },
      [weak, requested](double progress, const std::optional<ns::Error>&, bool*, const Json&) {
        auto view = weak.lock();
        if (!view || !sameAsset(view->asset_, requested)) return;
        view->showProgress(progress);
      },
      true);
}

void QNKVPhotoPreviewView::setModel(std::shared_ptr<QNKVAssetModel> model) {
  model_ = std::move(model);
  // The generation bump makes both GIF answers of the previous model return early.
  ++modelGeneration_;
  animationShown_ = false;
  // Reset without animation so a reused page never opens zoomed in.
  scrollView_->setZoomScale(1.0, false);
  if (!model_) return;
  // The cast gives null when the model's asset is not a ph::Asset; a non-GIF model then goes
  // through setAsset with null, which cancels and clears.
  auto asset = std::dynamic_pointer_cast<ph::Asset>(model_->asset);
  if (model_->type != omvi::picker::AssetModelMediaType::PhotoGif) {
    setAsset(asset);
    return;
  }
  if (!asset) return;
  auto manager = QNKVImageManager::manager();
  std::weak_ptr<QNKVPhotoPreviewView> weak = sharedAs<QNKVPhotoPreviewView>();
  const auto generation = modelGeneration_;
  // The still shows something while the original data loads; it passes no progress callback, so
  // the ring stays hidden for GIFs.
  manager->getPhotoWithAsset(
      asset,
      [weak, generation, manager, asset](std::shared_ptr<ui::Image> photo, const Json&, bool) {
        auto view = weak.lock();
        // A late still answer must not replace the animation.
        if (!view || view->modelGeneration_ != generation || view->animationShown_) return;
        view->imageView_->setImage(photo);
        view->resizeSubviews();
      },
      nullptr, false);
  manager->getOriginalPhotoDataWithAsset(
      asset, [weak, generation](const ns::Data& data, const Json&, bool isDegraded) {
        auto view = weak.lock();
        // Degraded data is skipped; a failed decode leaves the still on screen.
        if (!view || view->modelGeneration_ != generation || isDegraded) return;
        auto animated = omvi::picker::AnimatedGIF::sd_kv_animatedGIFWithData(
            std::span<const std::uint8_t>(data.data(), data.size()));
        if (!animated) return;
        view->animationShown_ = true;
        view->imageView_->setImage(animated);
        view->resizeSubviews();
      });
}

void QNKVPhotoPreviewView::setAllowCrop(bool allowCrop) {
  allowCrop_ = allowCrop;
  // Worked numbers: in crop mode a 3000 by 1000 asset has ratio 3, so the limit is 4 × 3 / 1.5 =
  // 8; without crop a 1200 by 1000 asset stays at 2.5. A zero height skips the ratio, and the
  // asset must be set first for the ratio to count.
  double maximum = allowCrop ? 4.0 : 2.5;
  if (asset_ && asset_->pixelHeight() > 0) {
    const double ratio =
        static_cast<double>(asset_->pixelWidth()) / static_cast<double>(asset_->pixelHeight());
    if (ratio > 1.5) maximum *= ratio / 1.5;
  }
  scrollView_->setMaximumZoomScale(maximum);
}

void QNKVPhotoPreviewView::recoverSubviews() {
  scrollView_->setZoomScale(1.0, false);
  resizeSubviews();
}

void QNKVPhotoPreviewView::resizeSubviews() {
  const double sw = scrollView_->frame().size.width;
  const double h = bounds().size.height;
  cg::Rect container{{0, 0}, {sw, imageContainerView_->frame().size.height}};
  auto image = imageView_->image();
  const double iw = image ? image->size().width : 0;
  const double ih = image ? image->size().height : 0;
  // A tall image (ih/iw above h/sw) is fitted to the page width from the top and scrolls: with sw
  // 400, h 800 and a 1000 by 3000 image, 3 > 2 gives height 3000 / 2.5 = 1200. Otherwise a 2000 by
  // 1000 image gets height 200, centred at y 300.
  if (iw > 0 && sw > 0 && h > 0 && ih / iw > h / sw) {
    container.size.height = std::floor(ih / (iw / sw));
  } else {
    double height = iw > 0 ? ih / iw * sw : NAN;
    // With no image the ratio is NaN, and a height under a point also falls back to the page
    // height.
    if (height < 1 || std::isnan(height)) height = h;
    container.size.height = std::floor(height);
    container.origin.y = h / 2 - container.size.height / 2;
  }
  // A container at most one point over the page, e.g. 801 against 800.5, is snapped to the page so
  // it neither scrolls nor bounces.
  if (container.size.height > h && container.size.height - h <= 1) {
    container.size.height = h;
  }
  imageContainerView_->setFrame(container);
  const double contentHeight = std::max(container.size.height, h);
  scrollView_->setContentSize({sw, contentHeight});
  // Brings the offset back toward the start after the content size changed.
  scrollView_->scrollRectToVisible(bounds(), false);
  scrollView_->setAlwaysBounceVertical(container.size.height > h);
  imageView_->setFrame(imageContainerView_->bounds());
  refreshScrollViewContentSize();
}

void QNKVPhotoPreviewView::refreshScrollViewContentSize() {
  // Crop mode only: pads the content so any part of the image can be moved under cropRect_.
  if (!allowCrop_) return;
  const double sw = scrollView_->frame().size.width;
  const double h = bounds().size.height;
  const double containerHeight = imageContainerView_->frame().size.height;
  // right is the space beside the crop frame, and top is half of the smaller of the image height
  // and the height outside the frame; with h 800, a 355-high frame and a 200-high image, top is
  // 100.
  const double right = sw - cropRect_.maxX();
  const double top = (std::min(containerHeight, h - cropRect_.size.height)) / 2;
  cg::Size size = scrollView_->contentSize();
  scrollView_->setContentSize({size.width + right, top + std::max(size.height, h)});
  scrollView_->setAlwaysBounceVertical(true);
  if (top > 0 || right > 0) {
    scrollView_->setContentInset({top, cropRect_.origin.x, 0, 0});
  } else {
    scrollView_->setContentInset({});
  }
}

void QNKVPhotoPreviewView::refreshImageContainerViewCenter() {
  const cg::Size frame = scrollView_->frame().size;
  const cg::Size content = scrollView_->contentSize();
  // Centres content smaller than the frame: a 355 by 800 frame over 355 by 200 content gives
  // offsetY 300 and centre y 100 + 300 = 400.
  const double offsetX = frame.width > content.width ? (frame.width - content.width) / 2 : 0;
  const double offsetY = frame.height > content.height ? (frame.height - content.height) / 2 : 0;
  imageContainerView_->setCenter({content.width / 2 + offsetX, content.height / 2 + offsetY});
}

void QNKVPhotoPreviewView::singleTap() {
  if (singleTapGestureBlock) singleTapGestureBlock();
}

void QNKVPhotoPreviewView::doubleTap(const cg::Point& point) {
  // A second double tap on a zoomed page returns to 1, clearing the crop insets first.
  if (scrollView_->zoomScale() > 1.0) {
    scrollView_->setContentInset({});
    scrollView_->setZoomScale(1.0, true);
    return;
  }
  // Sized on the scroll view, which is what zooms: a rectangle of the wider view would stop
  // short of the maximum.
  const double zoom = scrollView_->maximumZoomScale();
  // With 355 by 800 bounds and maximum 2.5 the rectangle is 142 by 320 around the tap, so the zoom
  // lands on the maximum scale.
  const double width = scrollView_->bounds().size.width / zoom;
  const double height = scrollView_->bounds().size.height / zoom;
  scrollView_->zoomToRect({{point.x - width / 2, point.y - height / 2}, {width, height}}, true);
}

void QNKVPhotoPreviewView::layoutSubviews() {
  ui::View::layoutSubviews();
  const cg::Size size = bounds().size;
  // The 10-point inset on each side matches the pager's 20-point-wider pages and leaves the gap
  // between photos.
  scrollView_->setFrame({{10, 0}, {size.width - 20, size.height}});
  progressView_->setFrame({{(size.width - 40) / 2, (size.height - 40) / 2}, {40, 40}});
  // Every layout, rotation included, drops the zoom and refits the image.
  recoverSubviews();
}
