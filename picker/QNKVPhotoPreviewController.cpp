/*
 * Runs the full-screen pager that previews the picker's models one page at a time, with a custom
 * top bar, a bottom tool bar and, in single-image crop mode, a crop overlay. The collection view
 * uses this controller as data source and delegate. cellForItem picks a video, GIF or photo cell
 * per model, scrolling sets currentIndex, and each index change calls
 * refreshNaviBarAndBottomBarState to bring the select button, index label and done title in line
 * with the picker's selection. Selection changes go through the picker controller and, in preview
 * mode, also keep photos_ in step with photosTemp_ and assetsTemp_. Editing fetches the image,
 * pushes an editor and, on finish, stores the edited image on the model and reloads its page. Done
 * either opens a crop hand-over, waits for an iCloud download tracked per asset in progress_, or
 * hands the result to the caller's blocks.
 */
#include "picker/QNKVPhotoPreviewController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "picker/Bundle.h"
#include "picker/CropHandOver.h"
#include "picker/PGGalleryOption.h"
#include "picker/PreviewChrome.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVAssetPreviewCell.h"
#include "picker/QNKVCommonTools.h"
#include "picker/QNKVGifPreviewCell.h"
#include "picker/QNKVImageCropManager.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPreviewCell.h"
#include "picker/QNKVPhotoPreviewView.h"
#include "picker/QNKVVideoPreviewCell.h"
#include "picker/QNLayout.h"
#include "picker/String.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewFlowLayout.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/View.h"
#include "runtime/core/H5CoreTool.h"
#include "runtime/kit/QNIconFont.h"

namespace {

using Type = omvi::picker::AssetModelMediaType;
using omvi::picker::photoAssetOf;
using omvi::picker::previewBarColor;
using omvi::picker::titleWidth;

// Returns an empty string when photoAssetOf yields no asset. refreshNaviBarAndBottomBarState skips
// the index lookup in that case.
std::string identifierOf(const std::shared_ptr<QNKVAssetModel>& model) {
  auto asset = photoAssetOf(model);
  return asset ? QNKVImageManager::manager()->getAssetIdentifier(*asset) : std::string();
}

// An option's non-empty confirm text wins. With no option or an empty text, the localized "Done"
// is used.
std::string doneTitle() {
  auto option = QNKVImageManager::manager()->option;
  if (option && !option->confirmText().empty()) return option->confirmText();
  return omvi::picker::Bundle::qnkv_localizedStringForKey("Done");
}

}  // namespace

// Removes the orientation observer that viewDidLoad registered with this as its token.
QNKVPhotoPreviewController::~QNKVPhotoPreviewController() {
  ns::NotificationCenter::defaultCenter().removeObserver(this);
}

// Works only once the controller is owned by a shared_ptr. Every weak back-reference handed to
// blocks, and the data source and delegate given to the collection view, are made from it.
std::shared_ptr<QNKVPhotoPreviewController> QNKVPhotoPreviewController::self() {
  return std::static_pointer_cast<QNKVPhotoPreviewController>(shared_from_this());
}

// Null when the navigation controller is not the picker, or when there is none, so callers check
// before use.
std::shared_ptr<QNKVImagePickerController> QNKVPhotoPreviewController::picker() const {
  return std::dynamic_pointer_cast<QNKVImagePickerController>(navigationController());
}

// Null for an index outside models, e.g. currentIndex 3 with three models, or any index while
// models is empty.
std::shared_ptr<QNKVAssetModel> QNKVPhotoPreviewController::currentModel() const {
  if (currentIndex < 0 || currentIndex >= static_cast<long>(models.size())) return nullptr;
  return models[static_cast<std::size_t>(currentIndex)];
}

// photosTemp_ keeps the full given list by index. photos_ is the copy that select adds to and
// removes from.
void QNKVPhotoPreviewController::setPhotos(std::vector<std::shared_ptr<ui::Image>> photos) {
  photos_ = std::move(photos);
  photosTemp_ = photos_;
}

// Reloads only once the collection view exists; before viewDidLoad there is nothing to refresh.
void QNKVPhotoPreviewController::takeSelection(const QNKVImagePickerController& picker) {
  models = picker.selectedModels;
  assetsTemp_ = picker.selectedAssets();
  if (collectionView_) {
    collectionView_->reloadData();
    refreshNaviBarAndBottomBarState();
  }
}

// Returns 0 for a model without a ph::Asset or with no stored report. Otherwise it returns the
// last value stored under the asset's localIdentifier.
double QNKVPhotoPreviewController::progressForModel(const QNKVAssetModel& model) const {
  auto asset = std::dynamic_pointer_cast<ph::Asset>(model.asset);
  if (!asset) return 0;
  auto found = progress_.find(asset->localIdentifier());
  return found == progress_.end() ? 0 : found->second;
}

// Crop mode needs a picker that allows crop and a max count of at most one. Only then does
// configCropView build the overlay.
bool QNKVPhotoPreviewController::isCropMode() const {
  auto nav = picker();
  return nav && nav->maxImagesCount() <= 1 && nav->allowCrop();
}

// Order matters. The selection must be in models before configCollectionView sizes the content
// from models.size(), and the bars are added after the collection view so they sit above it.
void QNKVPhotoPreviewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  QNKVImageManager::manager()->shouldFixOrientation = true;
  auto nav = picker();
  // Fills models only when none were given before loading, so a caller's own model list is kept.
  if (models.empty() && nav) takeSelection(*nav);
  configCollectionView();
  configCustomNaviBar();
  configBottomToolBar();
  view()->setClipsToBounds(true);
  std::weak_ptr<QNKVPhotoPreviewController> weak = self();
  // The observer records how many pages the offset spans, so viewDidLayoutSubviews can return to
  // that page at the new width. For example, offset 790 with item width 395 stores 2.
  ns::NotificationCenter::defaultCenter().addObserver(
      ui::kApplicationDidChangeStatusBarOrientationNotification,
      [weak](const ns::Notification&) {
        auto page = weak.lock();
        if (!page || !page->layout_) return;
        const double width = page->layout_->itemSize().width;
        if (width > 0) page->offsetItemCount_ = page->collectionView_->contentOffset().x / width;
      },
      this);
  // The one-time UI config block runs here, with the views made by the three config calls.
  callPageBlock(false);
}

// didLayout picks the block run after each layout pass; otherwise the one-time config block runs.
// Three slots of the view set receive nullptr.
void QNKVPhotoPreviewController::callPageBlock(bool didLayout) {
  auto nav = picker();
  if (!nav) return;
  const auto& block =
      didLayout ? nav->photoPreviewPageDidLayoutSubviewsBlock : nav->photoPreviewPageUIConfigBlock;
  if (!block) return;
  QNKVImagePickerController::PhotoPreviewPageViews views{
      collectionView_,      naviBar_, backButton_, selectButton_, indexLabel_, toolBar_,
      originalPhotoButton_, nullptr,  doneButton_, nullptr,       nullptr};
  block(views);
}

void QNKVPhotoPreviewController::configCollectionView() {
  layout_ = std::make_shared<ui::CollectionViewFlowLayout>();
  layout_->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
  collectionView_ = std::make_shared<ui::CollectionView>(cg::Rect{}, layout_);
  collectionView_->setBackgroundColor(ui::Color::blackColor());
  collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self()));
  collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self()));
  collectionView_->setPagingEnabled(true);
  collectionView_->setScrollsToTop(false);
  collectionView_->setShowsHorizontalScrollIndicator(false);
  collectionView_->setContentOffset({0, 0});
  const double width = view()->bounds().size.width;
  // This is a first content size before layout, at the same width + 20 per page that
  // viewDidLayoutSubviews gives each item. A 375-point view with 4 models gives 1580.
  collectionView_->setContentSize({(width + 20) * static_cast<double>(models.size()), 0});
  view()->addSubview(collectionView_);
  // The three identifiers match the three branches of collectionView_cellForItemAtIndexPath.
  collectionView_->registerClass<QNKVPhotoPreviewCell>(kPhotoCellIdentifier);
  collectionView_->registerClass<QNKVVideoPreviewCell>(kVideoCellIdentifier);
  collectionView_->registerClass<QNKVGifPreviewCell>(kGifCellIdentifier);
}

// Builds the top bar's back button, select button and index label. Their frames are set in
// viewDidLayoutSubviews, which knows the bar height.
void QNKVPhotoPreviewController::configCustomNaviBar() {
  auto nav = picker();
  naviBar_ = std::make_shared<ui::View>();
  naviBar_->setBackgroundColor(previewBarColor(0.8));

  backButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  auto family = H5CoreTool::dynamicLoadFont(QNIconFont::sharedInstance()->iconFontPath());
  std::optional<ui::Font> iconFont;
  // Uses the icon font at 26 points when it loads, else the system font at that size.
  if (family) iconFont = ui::Font::fontWithName(*family, 26);
  backButton_->titleLabel()->setFont(iconFont.value_or(ui::Font::systemFontOfSize(26)));
  backButton_->setTitle(std::string(kQNIconTextCodeBack), ui::kControlStateNormal);
  backButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  std::weak_ptr<QNKVPhotoPreviewController> weak = self();
  backButton_->addTarget(
      [weak](ui::Control&) {
        if (auto page = weak.lock()) page->backButtonClick();
      },
      ui::kControlEventTouchUpInside);

  selectButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  selectButton_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("new_preview_unselected"),
                          ui::kControlStateNormal);
  // The selected image comes from the picker, so it is set only when one exists.
  if (nav) selectButton_->setImage(nav->photoSelImage, ui::kControlStateSelected);
  selectButton_->imageView()->setClipsToBounds(true);
  selectButton_->setImageEdgeInsets({10, 0, 10, 0});
  selectButton_->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  selectButton_->addTarget(
      [weak](ui::Control& sender) {
        auto page = weak.lock();
        if (auto button = dynamic_cast<ui::Button*>(&sender); page && button) page->select(*button);
      },
      ui::kControlEventTouchUpInside);
  // Hidden without a picker or when the picker turns the select button off.
  // refreshNaviBarAndBottomBarState applies this again for each page.
  selectButton_->setHidden(!nav || !nav->showSelectBtn());

  indexLabel_ = std::make_shared<ui::Label>();
  indexLabel_->setFont(ui::Font::systemFontOfSize(14));
  indexLabel_->setTextColor(ui::Color::whiteColor());
  indexLabel_->setTextAlignment(ui::TextAlignment::Center);

  naviBar_->addSubview(selectButton_);
  naviBar_->addSubview(indexLabel_);
  naviBar_->addSubview(backButton_);
  view()->addSubview(naviBar_);
}

// Frames here come from the view's bounds at load time. The done button is re-framed for each page
// by refreshNaviBarAndBottomBarState.
void QNKVPhotoPreviewController::configBottomToolBar() {
  auto manager = QNKVImageManager::manager();
  auto option = manager->option;
  const cg::Size size = view()->bounds().size;
  toolBar_ = std::make_shared<ui::View>();
  const double height = QNKVCommonTools::kv_isIPhoneX() ? 84 : 50;
  toolBar_->setFrame({{0, size.height - height}, {size.width, height}});
  toolBar_->setBackgroundColor(previewBarColor(0.9));
  std::weak_ptr<QNKVPhotoPreviewController> weak = self();

  editButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  editButton_->setBackgroundColor(ui::Color::clearColor());
  const std::string edit = omvi::picker::Bundle::qnkv_localizedStringForKey("Edit");
  editButton_->setTitle(edit, ui::kControlStateNormal);
  editButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
  editButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  editButton_->setFrame({{10, 3}, {titleWidth(edit, 16) + 2, 44}});
  editButton_->addTarget(
      [weak](ui::Control&) {
        if (auto page = weak.lock()) page->editPhotoButtonClick();
      },
      ui::kControlEventTouchUpInside);

  originalPhotoButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  const std::string full = omvi::picker::Bundle::qnkv_localizedStringForKey("Full image");
  originalPhotoButton_->setTitle(full, ui::kControlStateNormal);
  originalPhotoButton_->setTitle(full, ui::kControlStateSelected);
  originalPhotoButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
  originalPhotoButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  originalPhotoButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateSelected);
  originalPhotoButton_->setImage(
      omvi::picker::Bundle::imageNamedFromMyBundle("new_origin_unselected"),
      ui::kControlStateNormal);
  originalPhotoButton_->setImage(
      omvi::picker::Bundle::imageNamedFromMyBundle("new_origin_selected"),
      ui::kControlStateSelected);
  originalPhotoButton_->setImageEdgeInsets({0, -10, 0, 0});
  originalPhotoButton_->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  originalPhotoButton_->setSelected(isSelectOriginalPhoto);
  // Width is the title measured at 13 points plus 56, and the button is centred. On a 375-point
  // view with a 60-point title, x = (375 - 116) / 2 = 129.5.
  const double fullWidth = titleWidth(full, 13) + 56;
  originalPhotoButton_->setFrame({{(size.width - fullWidth) / 2, 0}, {fullWidth, 50}});
  // Centring on the edit button's y puts the full-image and done buttons on the same row as edit
  // (y 3, height 44, centre 25).
  QNLayout::setQnkv_centerY(*originalPhotoButton_, editButton_->center().y);
  originalPhotoButton_->addTarget(
      [weak](ui::Control&) {
        if (auto page = weak.lock()) page->originalPhotoButtonClick();
      },
      ui::kControlEventTouchUpInside);

  doneButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  doneButton_->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(16));
  doneButton_->layer()->setCornerRadius(5);
  doneButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  doneButton_->setBackgroundColor(ui::Color::colorWithRed(3 / 255.0, 184 / 255.0, 89 / 255.0, 1));
  doneButton_->setFrame({{size.width - 60 - 12, 0}, {60, 34}});
  QNLayout::setQnkv_centerY(*doneButton_, editButton_->center().y);
  doneButton_->setTitle(doneTitle(), ui::kControlStateNormal);
  doneButton_->setTitle(doneTitle(), ui::kControlStateDisabled);
  doneButton_->addTarget(
      [weak](ui::Control&) {
        if (auto page = weak.lock()) page->doneButtonClick();
      },
      ui::kControlEventTouchUpInside);

  toolBar_->addSubview(editButton_);
  toolBar_->addSubview(originalPhotoButton_);
  toolBar_->addSubview(doneButton_);
  // A compressMode of 0 hides the full-image choice; with no option it stays shown.
  if (option && option->compressMode() == 0) originalPhotoButton_->setHidden(true);
  editButton_->setHidden(!(option && option->editable()));
  view()->addSubview(toolBar_);
}

// With a non-zero start index, layout is forced first so the bounds width is final before
// scrolling. Index 2 on a 375-point view scrolls to x = 790.
void QNKVPhotoPreviewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, true);
  ui::Application::sharedApplication()->setStatusBarHidden(true);
  if (currentIndex != 0) {
    view()->layoutIfNeeded();
    collectionView_->setContentOffset(
        {(view()->bounds().size.width + 20) * static_cast<double>(currentIndex), 0}, false);
  }
  refreshNaviBarAndBottomBarState();
}

// Undoes viewWillAppear and viewDidLoad. It shows the navigation bar, shows the status bar only if
// the picker asks for it, and turns orientation fixing off.
void QNKVPhotoPreviewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
  auto nav = picker();
  if (nav && nav->needShowStatusBar)
    ui::Application::sharedApplication()->setStatusBarHidden(false);
  QNKVImageManager::manager()->shouldFixOrientation = false;
}

// Runs on every layout pass. Everything here is cheap to repeat except the crop overlay, which is
// guarded by size.
void QNKVPhotoPreviewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  const cg::Size size = view()->bounds().size;
  auto nav = picker();
  double barHeight = 44;
  if (auto navigation = navigationController()) {
    barHeight = navigation->navigationBar()->frame().size.height;
  }
  // The custom bar covers the status bar plus the real navigation bar height, or 44 when there is
  // none.
  naviBar_->setFrame({{0, 0}, {size.width, QNKVCommonTools::kv_statusBarHeight() + barHeight}});
  const double barBottom = naviBar_->frame().maxY();
  // Both buttons sit on the bar's bottom edge. The index label shares the select button's frame
  // and draws the number over it.
  backButton_->setFrame({{0, barBottom - 44}, {44, 44}});
  selectButton_->setFrame({{size.width - 56, barBottom - 48}, {48, 48}});
  indexLabel_->setFrame(selectButton_->frame());

  // Items are 20 points wider than the view, and the collection view starts at x = -10. Each page
  // therefore extends 10 points past each screen edge, which keeps the seam between pages
  // off-screen.
  layout_->setItemSize({size.width + 20, size.height});
  layout_->setMinimumInteritemSpacing(0);
  layout_->setMinimumLineSpacing(0);
  collectionView_->setFrame({{-10, 0}, {size.width + 20, size.height}});
  collectionView_->setCollectionViewLayout(layout_);
  // Returns to the page recorded by the orientation observer, at the new item width.
  if (offsetItemCount_ > 0) {
    collectionView_->setContentOffset({offsetItemCount_ * layout_->itemSize().width, 0});
  }
  // Rebuilt when the page's size changes: adding the overlay lays the page out again, and
  // rebuilding on every pass would never settle.
  if (size != croppedLayoutSize_) {
    croppedLayoutSize_ = size;
    // Reloading makes cellForItem hand each photo cell the picker's crop rect and crop flag again.
    if (nav && nav->allowCrop()) collectionView_->reloadData();
    configCropView();
  }
  callPageBlock(true);
}

// Does nothing outside crop mode. Otherwise it replaces any earlier overlay with a full-view
// background clipped by the crop manager around the crop rect, plus a white-bordered frame. Both
// ignore touches so gestures reach the photo below.
void QNKVPhotoPreviewController::configCropView() {
  auto nav = picker();
  if (!isCropMode()) return;
  if (cropBgView_) cropBgView_->removeFromSuperview();
  if (cropView_) cropView_->removeFromSuperview();
  // nav is non-null here because isCropMode required a picker.
  const cg::Rect cropRect = nav->cropRect();
  cropBgView_ = std::make_shared<ui::View>();
  cropBgView_->setUserInteractionEnabled(false);
  cropBgView_->setBackgroundColor(ui::Color::clearColor());
  cropBgView_->setFrame(view()->bounds());
  view()->addSubview(cropBgView_);
  QNKVImageCropManager::overlayClippingWithView(*cropBgView_, cropRect, *view(),
                                                nav->needCircleCrop);
  cropView_ = std::make_shared<ui::View>();
  cropView_->setUserInteractionEnabled(false);
  cropView_->setBackgroundColor(ui::Color::clearColor());
  cropView_->setFrame(cropRect);
  cropView_->layer()->setBorderColor(ui::Color::whiteColor());
  cropView_->layer()->setBorderWidth(1.0);
  if (nav->needCircleCrop) {
    cropView_->layer()->setCornerRadius(cropRect.size.width / 2);
    cropView_->setClipsToBounds(true);
  }
  view()->addSubview(cropView_);
  // The picker's block may restyle the crop frame after these defaults are set.
  if (nav->cropViewSettingBlock) nav->cropViewSettingBlock(cropView_);
  view()->bringSubviewToFront(naviBar_.get());
  // The overlay is added after the bars, so the bars are brought back on top.
  view()->bringSubviewToFront(toolBar_.get());
}

// The page is (offset + half a page) / page width, truncated, so it switches once a page is more
// than half in view. With 395-point pages, offset 200 gives 397.5 / 395 ≈ 1.006, which is page 1.
// The notification is posted on every call, even without a page change.
void QNKVPhotoPreviewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  const double pageWidth = view()->bounds().size.width + 20;
  if (pageWidth > 0) {
    const double position = (scrollView.contentOffset().x + pageWidth / 2) / pageWidth;
    // A negative position never names a page.
    if (position >= 0) {
      const auto index = static_cast<unsigned long>(position);
      if (index < models.size() && static_cast<long>(index) != currentIndex) {
        currentIndex = static_cast<long>(index);
        refreshNaviBarAndBottomBarState();
      }
    }
  }
  ns::NotificationCenter::defaultCenter().post(kPhotoPreviewCollectionViewDidScrollNotification);
}

// Photo cells get recoverSubviews both as they appear and as they leave. Video cells leaving the
// screen pause their player.
void QNKVPhotoPreviewController::collectionView_willDisplayCell_forItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewCell& cell, const ui::IndexPath&) {
  if (auto photo = dynamic_cast<QNKVPhotoPreviewCell*>(&cell)) photo->recoverSubviews();
}

void QNKVPhotoPreviewController::collectionView_didEndDisplayingCell_forItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewCell& cell, const ui::IndexPath&) {
  if (auto photo = dynamic_cast<QNKVPhotoPreviewCell*>(&cell)) {
    photo->recoverSubviews();
  } else if (auto video = dynamic_cast<QNKVVideoPreviewCell*>(&cell)) {
    video->pausePlayerAndShowNaviBar();
  }
}

// A single section with one page per model.
long QNKVPhotoPreviewController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(models.size());
}

// Videos get the video cell only when the picker allows several videos, and GIFs get the GIF cell
// only when GIF picking is on. Every other model, including those videos and GIFs, is shown in a
// photo cell.
std::shared_ptr<ui::CollectionViewCell>
QNKVPhotoPreviewController::collectionView_cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  const auto item = static_cast<std::size_t>(indexPath.item);
  // Returns null for an index past models.
  if (item >= models.size()) return nullptr;
  auto model = models[item];
  auto nav = picker();
  std::shared_ptr<QNKVAssetPreviewCell> cell;
  if (model->type == Type::Video && nav && nav->allowPickingMultipleVideo) {
    cell = std::dynamic_pointer_cast<QNKVAssetPreviewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kVideoCellIdentifier, indexPath));
  } else if (model->type == Type::PhotoGif && nav && nav->allowPickingGif) {
    cell = std::dynamic_pointer_cast<QNKVAssetPreviewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kGifCellIdentifier, indexPath));
  } else {
    auto photo = std::dynamic_pointer_cast<QNKVPhotoPreviewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kPhotoCellIdentifier, indexPath));
    if (photo) {
      if (nav) {
        photo->setCropRect(nav->cropRect());
        photo->setAllowCrop(nav->allowCrop());
      }
      std::weak_ptr<QNKVPhotoPreviewController> weak = self();
      std::weak_ptr<QNKVPhotoPreviewCell> weakCell = photo;
      // The asset id is fixed when the block is made, so each report is stored under the asset
      // this cell was configured for.
      const std::string assetId = identifierOf(model);
      photo->imageProgressUpdateBlock = [weak, weakCell, assetId](double progress) {
        if (auto page = weak.lock()) page->cellReportedProgress(weakCell, assetId, progress);
      };
    }
    cell = photo;
  }
  // A dequeued cell of an unexpected class yields null rather than a cell.
  if (!cell) return nullptr;
  cell->setModel(model);
  std::weak_ptr<QNKVPhotoPreviewController> weak = self();
  // Set for every cell type, so a tap on any page toggles the bars.
  cell->singleTapGestureBlock = [weak] {
    if (auto page = weak.lock()) page->didTapPreviewCell();
  };
  return cell;
}

// Stores the progress. If a download completes while the iCloud alert from doneButtonClick is up,
// and the reporting cell is on screen and belongs to the current page, it hides the alert, clears
// it so this cannot fire twice, and runs doneButtonClick again.
void QNKVPhotoPreviewController::cellReportedProgress(
    const std::weak_ptr<QNKVPhotoPreviewCell>& weakCell, const std::string& assetId,
    double progress) {
  // Kept per asset: a neighbouring page's download says nothing about the page shown.
  progress_[assetId] = progress;
  if (progress < 1 || !alertView_) return;
  auto cell = weakCell.lock();
  if (!cell) return;
  const auto visible = collectionView_->visibleCells();
  const bool shown = std::any_of(visible.begin(), visible.end(),
                                 [&](const auto& c) { return c.get() == cell.get(); });
  if (!shown || identifierOf(currentModel()) != assetId) return;
  if (auto nav = picker()) nav->hideAlertView(alertView_);
  alertView_.reset();
  doneButtonClick();
}

// Toggles both bars together. The flag is read back by refreshNaviBarAndBottomBarState.
void QNKVPhotoPreviewController::didTapPreviewCell() {
  isHideNaviBar_ = !isHideNaviBar_;
  naviBar_->setHidden(isHideNaviBar_);
  toolBar_->setHidden(isHideNaviBar_);
}

// Applies the current page's state to both bars again. Does nothing without a current model or a
// picker.
void QNKVPhotoPreviewController::refreshNaviBarAndBottomBarState() {
  auto model = currentModel();
  auto nav = picker();
  if (!model || !nav) return;
  auto manager = QNKVImageManager::manager();
  auto option = manager->option;
  selectButton_->setSelected(model->isSelected);
  std::weak_ptr<QNKVPhotoPreviewController> weak = self();
  // Deferred to the main queue, so it reads the image the button shows after this pass.
  dispatch::MainQueue::shared()->async([weak] {
    if (auto page = weak.lock()) page->refreshSelectButtonImageViewContentMode();
  });
  const std::string id = identifierOf(model);
  // The number is the 1-based position of this asset in the picker's selected ids, so the third
  // selected asset shows 3. A selected asset missing from that list, or one without an id, shows
  // no number.
  if (selectButton_->isSelected() && nav->showSelectedIndex() && !id.empty()) {
    const auto& ids = nav->selectedAssetIds;
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found != ids.end()) {
      indexLabel_->setText(std::to_string(found - ids.begin() + 1));
      indexLabel_->setHidden(false);
    } else {
      indexLabel_->setHidden(true);
    }
  } else {
    indexLabel_->setHidden(true);
  }
  originalPhotoButton_->setSelected(isSelectOriginalPhoto);
  // Per-type visibility is set only while the bars are shown. The edit button's visibility is then
  // set again below regardless.
  if (!isHideNaviBar_) {
    const bool video = model->type == Type::Video;
    originalPhotoButton_->setHidden(video);
    editButton_->setHidden(video);
  }
  // Edit needs an editable option and a plain photo, so GIFs and videos never show it.
  editButton_->setHidden(!(option && option->editable() && model->type == Type::Photo));
  if (option && option->compressMode() == 0) originalPhotoButton_->setHidden(true);
  doneButton_->setHidden(false);
  selectButton_->setHidden(!nav->showSelectBtn());
  auto asset = photoAssetOf(model);
  // An asset the manager reports as not selectable hides select, full-image and done, leaving the
  // page view-only.
  if (asset && !manager->isPhotoSelectableWithAsset(*asset)) {
    selectButton_->setHidden(true);
    originalPhotoButton_->setHidden(true);
    doneButton_->setHidden(true);
  }
  // With a selection, the title gains its count and the button widens to 80. Two selected models
  // with the default title give "Done(2)".
  std::string title = doneTitle();
  double width = 60;
  if (!nav->selectedModels.empty()) {
    title += "(" + std::to_string(nav->selectedModels.size()) + ")";
    width = 80;
  }
  doneButton_->setTitle(title, ui::kControlStateNormal);
  doneButton_->setTitle(title, ui::kControlStateDisabled);
  const double barHeight = toolBar_->frame().size.height;
  // The y of this frame is replaced right after by centring on the edit button's row.
  doneButton_->setFrame(
      {{view()->bounds().size.width - width - 12, barHeight / 2 - 17}, {width, 34}});
  QNLayout::setQnkv_centerY(*doneButton_, editButton_->center().y);
  // In original-only mode the full-image button is dimmed, and originalPhotoButtonClick ignores
  // taps.
  if (manager->originImageOnly) originalPhotoButton_->setAlpha(0.4);
}

// Images up to 27 points wide are shown centred at natural size; larger ones are scaled to fit. A
// button without an image gets aspect-fit.
void QNKVPhotoPreviewController::refreshSelectButtonImageViewContentMode() {
  auto image = selectButton_->imageView()->image();
  selectButton_->imageView()->setContentMode(image && image->size().width <= 27
                                                 ? ui::ViewContentMode::Center
                                                 : ui::ViewContentMode::ScaleAspectFit);
}

// The toggle follows the button's selected state, not the model's flag, and is then mirrored into
// model->isSelected.
void QNKVPhotoPreviewController::select(ui::Button& selectButton) {
  auto model = currentModel();
  auto nav = picker();
  if (!model || !nav) return;
  const bool wasSelected = selectButton.isSelected();
  const auto index = static_cast<std::size_t>(currentIndex);
  if (wasSelected) {
    const std::string id = identifierOf(model);
    // Iterates a copy because removeSelectedModel changes the picker's list. Models are matched by
    // asset id, so the entry removed may be another object for the same asset, and only the first
    // match is removed.
    const auto selected = nav->selectedModels;
    for (const auto& chosen : selected) {
      if (identifierOf(chosen) != id) continue;
      nav->removeSelectedModel(chosen);
      // Preview mode: the given lists may be shorter than the pages.
      if (!photosTemp_.empty()) {
        if (index < assetsTemp_.size()) nav->removeSelectedAsset(assetsTemp_[index]);
        if (index < photosTemp_.size()) {
          // photos_ is searched by image pointer because its order follows the order of selection,
          // not the page index.
          auto found = std::find(photos_.begin(), photos_.end(), photosTemp_[index]);
          if (found != photos_.end()) photos_.erase(found);
        }
      }
      break;
    }
  } else {
    // At the limit the delegate is told and nothing changes, e.g. a max of 9 with 9 already
    // chosen.
    if (static_cast<long>(nav->selectedModels.size()) >= nav->maxImagesCount()) {
      if (auto delegate = nav->pickerDelegate()) {
        delegate->kv_imagePickerControllerPickOverMaxCount(nav);
      }
      return;
    }
    nav->addSelectedModel(model);
    if (!photosTemp_.empty()) {
      if (index < assetsTemp_.size()) nav->addSelectedAsset(assetsTemp_[index]);
      if (index < photosTemp_.size()) photos_.push_back(photosTemp_[index]);
    }
    // A video picked while several videos are not allowed is still selected, with a notice that it
    // is handled as a photo.
    if (model->type == Type::Video && !nav->allowPickingMultipleVideo) {
      nav->showAlertWithTitle(omvi::picker::Bundle::qnkv_localizedStringForKey(
          "Select the video when in multi state, we will handle the video as a photo"));
    }
  }
  model->isSelected = !wasSelected;
  refreshNaviBarAndBottomBarState();
  if (model->isSelected) {
    QNLayout::showOscillatoryAnimationWithLayer(selectButton.imageView()->layer(), 0);
  }
}

// Ignored in original-only mode. Otherwise it flips the button and copies the new state to this
// page and to the picker.
void QNKVPhotoPreviewController::originalPhotoButtonClick() {
  if (QNKVImageManager::manager()->originImageOnly) return;
  originalPhotoButton_->setSelected(!originalPhotoButton_->isSelected());
  isSelectOriginalPhoto = originalPhotoButton_->isSelected();
  if (auto nav = picker()) nav->isSelectOriginalPhoto = isSelectOriginalPhoto;
}

// Passes the image to edit to then. That is the stored edit if one exists; otherwise the asset's
// data is decoded in the request callback and then runs on the main queue. then is not called when
// there is no asset or no decodable data (the user is alerted instead), nor when the page is gone.
void QNKVPhotoPreviewController::withEditImage(
    const std::shared_ptr<QNKVAssetModel>& model,
    std::function<void(std::shared_ptr<ui::Image>)> then) {
  if (model->editedImage) {
    then(model->editedImage);
    return;
  }
  std::weak_ptr<QNKVPhotoPreviewController> weak = self();
  // A photo that cannot be read opens no editor, and the page says so.
  auto unreadable = [weak] {
    dispatch::MainQueue::shared()->async([weak] {
      auto page = weak.lock();
      auto nav = page ? page->picker() : nullptr;
      if (nav) {
        nav->showAlertWithTitle(
            omvi::picker::Bundle::qnkv_localizedStringForKey("Can not open this photo"));
      }
    });
  };
  auto asset = photoAssetOf(model);
  if (!asset) return unreadable();
  QNKVImageManager::manager()->requestImageDataForAsset(
      asset,
      [weak, unreadable, then = std::move(then)](std::optional<ns::Data> data,
                                                 std::optional<std::string>, ui::ImageOrientation,
                                                 const Json&) {
        // Whole where the decode limits allow, else as large as they allow.
        auto image = data && !data->empty() ? ui::Image::reducedImageWithData(*data, 0) : nullptr;
        if (!image) return unreadable();
        dispatch::MainQueue::shared()->async([weak, then, image] {
          if (weak.lock()) then(image);
        });
      },
      nullptr);
}

// Hides the status bar and pushes without animation. Nothing happens without a navigation
// controller or an editor.
void QNKVPhotoPreviewController::pushEditor(
    const std::shared_ptr<omvi::picker::PhotoEditing>& editor) {
  auto nav = navigationController();
  if (!nav || !editor) return;
  ui::Application::sharedApplication()->setStatusBarHidden(true);
  nav->pushViewController(editor->viewController(), false);
}

// Only plain photos can be edited. The editor is configured before the image is known and pushed
// once withEditImage delivers it; if that fails, nothing is pushed.
void QNKVPhotoPreviewController::editPhotoButtonClick() {
  auto model = currentModel();
  if (!model || model->type != Type::Photo) return;
  auto editor = omvi::picker::PhotoEditing::editorNamed("QNPhotoEditingController");
  // A null editor from editorNamed leaves the tap without effect.
  if (!editor) return;
  editor->setNaviHeight(naviBar_->frame().size.height);
  editor->setDelegate(std::static_pointer_cast<MZPhotoEditingControllerDelegate>(self()));
  editor->setOperationType(
      omvi::picker::PhotoEditing::kOperationDraw | omvi::picker::PhotoEditing::kOperationText |
      omvi::picker::PhotoEditing::kOperationSplash | omvi::picker::PhotoEditing::kOperationCrop);
  std::weak_ptr<QNKVPhotoPreviewController> weak = self();
  withEditImage(model, [weak, editor](std::shared_ptr<ui::Image> image) {
    auto page = weak.lock();
    if (!page) return;
    editor->setEditImage(std::move(image));
    page->pushEditor(editor);
  });
}

namespace {

// Pops one controller off the navigation stack that holds the editor, if the editor and its
// controller still exist.
void popEditor(const std::weak_ptr<omvi::picker::PhotoEditing>& weakEditor) {
  auto editor = weakEditor.lock();
  auto controller = editor ? editor->viewController() : nullptr;
  if (auto nav = controller ? controller->navigationController() : nullptr) {
    nav->popViewControllerAnimated(false);
  }
}

}  // namespace

// With a preview image, the edit is stored on the model so setModel shows it in place of the
// asset. editPhotoImageBlock runs at once, the page is reloaded on the next main-queue turn, and
// the editor is popped 500 ms later. Without one, the current page is selected if it is not yet,
// then the editor is popped.
void QNKVPhotoPreviewController::mz_PhotoEditingController_didFinishPhotoEdit(
    const Editor& editor, const std::shared_ptr<MZPhotoEdit>& edit) {
  auto model = currentModel();
  std::weak_ptr<QNKVPhotoPreviewController> weak = self();
  std::weak_ptr<omvi::picker::PhotoEditing> weakEditor = editor;
  if (edit && edit->editPreviewImage() && model) {
    model->editedImage = edit->editPreviewImage();
    // The index is captured now, so a page change before the reload does not redirect it.
    const long index = currentIndex;
    dispatch::MainQueue::shared()->async([weak, weakEditor, index] {
      auto page = weak.lock();
      if (!page) return;
      page->collectionView_->reloadItemsAtIndexPaths({ui::IndexPath::forItem(index, 0)});
      dispatch::MainQueue::shared()->after(std::chrono::milliseconds(500),
                                           [weakEditor] { popEditor(weakEditor); });
    });
    if (editPhotoImageBlock) editPhotoImageBlock(model, currentIndex);
    return;
  }
  dispatch::MainQueue::shared()->async([weak, weakEditor] {
    auto page = weak.lock();
    if (page && !page->selectButton_->isSelected()) page->select(*page->selectButton_);
    popEditor(weakEditor);
  });
}

// Pops the editor on the next main-queue turn and reports the cancel as handled.
bool QNKVPhotoPreviewController::mz_PhotoEditingControllerDidCancel(const Editor& editor) {
  std::weak_ptr<omvi::picker::PhotoEditing> weakEditor = editor;
  dispatch::MainQueue::shared()->async([weakEditor] { popEditor(weakEditor); });
  return true;
}

// Pops back when a screen lies beneath, reporting the full-image choice. Otherwise it dismisses
// the navigation controller without calling backButtonClickBlock.
void QNKVPhotoPreviewController::backButtonClick() {
  auto nav = navigationController();
  if (nav && nav->viewControllers().size() > 1) {
    nav->popViewControllerAnimated(true);
    if (backButtonClickBlock) backButtonClickBlock(isSelectOriginalPhoto);
    return;
  }
  if (nav) nav->dismissViewControllerAnimated(true, nullptr);
}

// Steps run in order: crop hand-over, then the iCloud wait, then the default selection, then the
// result blocks.
void QNKVPhotoPreviewController::doneButtonClick() {
  auto model = currentModel();
  auto nav = picker();
  if (!model || !nav) return;
  auto option = QNKVImageManager::manager()->option;
  // A photo with both crop sizes set goes to the crop hand-over, with this page as delegate, and
  // skips the rest.
  if (model->type == Type::Photo && option && option->cropWidth() > 0 && option->cropHeight() > 0) {
    omvi::picker::CropHandOver::openEditor(
        self(), option, model, std::static_pointer_cast<MZPhotoEditingControllerDelegate>(self()));
    return;
  }
  const double progress = progressForModel(*model);
  // A download strictly between 0 and 1 stops finishing when the page is selected or nothing is
  // selected. The alert is kept so cellReportedProgress can finish once the download reaches 1. At
  // 0.4 with nothing selected, the alert shows; at 0 it does not.
  if (progress > 0 && progress < 1 &&
      (selectButton_->isSelected() || nav->selectedModels.empty())) {
    alertView_ = nav->showAlertWithTitle(
        omvi::picker::Bundle::qnkv_localizedStringForKey("Synchronizing photos from iCloud"));
    return;
  }
  // With nothing selected and no minimum, the current page is picked so done returns it.
  if (nav->selectedModels.empty() && nav->minImagesCount < 1) nav->addSelectedModel(model);
  // The current cell's image view is cut to the crop rect at its current zoom and made round if
  // needed. With no cell for the index, the block gets a null image.
  if (nav->allowCrop()) {
    auto cell = std::dynamic_pointer_cast<QNKVPhotoPreviewCell>(
        collectionView_->cellForItemAtIndexPath(ui::IndexPath::forItem(currentIndex, 0)));
    std::shared_ptr<ui::Image> cropped;
    if (cell) {
      auto preview = cell->previewView();
      cropped = QNKVImageCropManager::cropImageView(*preview->imageView(), nav->cropRect(),
                                                    preview->scrollView()->zoomScale(), *view());
      if (nav->needCircleCrop) cropped = QNKVImageCropManager::circularClipImage(cropped);
    }
    if (doneButtonClickBlockCropMode) doneButtonClickBlockCropMode(cropped, photoAssetOf(model));
  } else if (doneButtonClickBlock) {
    doneButtonClickBlock(isSelectOriginalPhoto);
  }
  // Runs on every path that gets this far, after the crop or plain block, with the kept photos and
  // the picker's selected assets.
  if (doneButtonClickBlockWithPreviewType) {
    doneButtonClickBlockWithPreviewType(photos_, nav->selectedAssets(), isSelectOriginalPhoto);
  }
}
