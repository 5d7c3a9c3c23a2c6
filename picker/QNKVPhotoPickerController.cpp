/*
 * The grid page of a photo picker: it shows one album's assets, keeps the user's selection on the
 * enclosing picker navigation controller, and hands the result to the picker's delegate and
 * callback blocks. Albums and asset models are fetched on a global queue, and each result comes
 * back on the main queue through a weak reference to the page, so a page that has gone simply
 * ignores late results. viewDidLoad loads the album list, viewWillAppear fetches the current
 * album's models the first time, and initSubviews then builds the grid and the bottom bar. Cell
 * taps lead to selection, preview, the video player, the crop editor, the camera or the
 * limited-library picker. Done leads through doneButtonClick to didGetAllPhotos and then
 * callDelegateMethodWithPhotos, and a title tap opens a pop-up list for switching albums.
 */
#include "picker/QNKVPhotoPickerController.h"

#include <algorithm>
#include <cmath>

#include "picker/Bundle.h"
#include "picker/CropHandOver.h"
#include "picker/DZKVPhotoTitleView.h"
#include "picker/DoneRun.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVAddCollectionViewCell.h"
#include "picker/QNKVAlbumCell.h"
#include "picker/QNKVAlbumModel.h"
#include "picker/QNKVAssetCameraCell.h"
#include "picker/QNKVAssetCell.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVCollectionView.h"
#include "picker/QNKVCommonTools.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPreviewController.h"
#include "picker/QNKVVideoPlayerController.h"
#include "picker/String.h"
#include "picker/iOS14GalleryAdapter.h"
#include "platform/avfoundation/CaptureDevice.h"
#include "platform/base/Log.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CollectionViewFlowLayout.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImagePickerController.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/NavigationItem.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "runtime/core/H5CoreTool.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/kit/QNIconFont.h"

namespace {

using Type = omvi::picker::AssetModelMediaType;
using omvi::picker::titleWidth;

// Looks the key up in the picker's own bundle, so every user-facing string of this page comes from
// that bundle's tables.
std::string text(const std::string& key) {
  return omvi::picker::Bundle::qnkv_localizedStringForKey(key);
}

// Limited photo access only exists from major version 14, so every check of the Limited status
// goes through this test first.
bool atLeastIOS14() { return ui::Device::currentDevice()->profile().majorSystemVersion() >= 14; }

// Takes a 0–255 grey level, so grey(34, 0.9) gives white 34/255 ≈ 0.133 at 90% alpha.
ui::Color grey(double value, double alpha = 1) {
  return ui::Color::colorWithWhite(value / 255, alpha);
}

// Yields null when the model's asset is not a ph::Asset, so callers must check before reading an
// identifier.
std::shared_ptr<ph::Asset> assetOf(const QNKVAssetModel& model) {
  return std::dynamic_pointer_cast<ph::Asset>(model.asset);
}

// Drops null models and models without an asset, so the result can be shorter than the input.
std::vector<std::shared_ptr<objc::Object>> assetsOf(
    const std::vector<std::shared_ptr<QNKVAssetModel>>& models) {
  std::vector<std::shared_ptr<objc::Object>> assets;
  for (const auto& m : models) {
    if (m && m->asset) assets.push_back(m->asset);
  }
  return assets;
}

// Returns nothing when no icon font path is configured or the font cannot be loaded; callers then
// keep the button's default font.
std::optional<ui::Font> iconFont(double size) {
  const std::string& path = QNIconFont::sharedInstance()->iconFontPath();
  if (path.empty()) return std::nullopt;
  auto family = H5CoreTool::dynamicLoadFont(path);
  if (!family) return std::nullopt;
  return ui::Font::fontWithName(*family, size);
}

// Prefers the display name, falls back to the bundle name, and gives an empty string when neither
// key holds a string.
std::string appName() {
  Json info = QNKVCommonTools::kv_getInfoDictionary();
  for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
    if (info.contains(key) && info[key].is_string()) return info[key].get<std::string>();
  }
  return {};
}

}  // namespace

QNKVPhotoPickerController::QNKVPhotoPickerController() = default;

// The observer was registered in viewDidLoad with this page as its token, so the same token
// removes it here.
QNKVPhotoPickerController::~QNKVPhotoPickerController() {
  ns::NotificationCenter::defaultCenter().removeObserver(this);
}

// Works only while the page is owned by a shared_ptr, because shared_from_this needs that owner.
// Every callback below keeps a weak copy of this pointer so that it does not keep the page alive.
std::shared_ptr<QNKVPhotoPickerController> QNKVPhotoPickerController::self() {
  return std::static_pointer_cast<QNKVPhotoPickerController>(shared_from_this());
}

// Null when the page is not inside a QNKVImagePickerController; almost every method returns early
// in that case.
std::shared_ptr<QNKVImagePickerController> QNKVPhotoPickerController::picker() const {
  return std::dynamic_pointer_cast<QNKVImagePickerController>(navigationController());
}

// Uses the status captured in viewDidLoad and later updated by the adapter's change block, not a
// fresh query.
bool QNKVPhotoPickerController::isLimited() const {
  return atLeastIOS14() && status == ph::AuthorizationStatus::Limited;
}

// All three conditions must hold: a crop setting and a positive width and height. With crop mode
// on, the bottom bar is removed and a tap opens the editor.
bool QNKVPhotoPickerController::isCropMode() const {
  auto option = QNKVImageManager::manager()->option;
  return option && !option->crop().is_null() && option->cropWidth() > 0 && option->cropHeight() > 0;
}

// When newest-first, the camera cell sits at item 0 and the first scroll goes to the top. With no
// picker this gives false, so the oldest-first layout is used.
bool QNKVPhotoPickerController::newestFirst() const {
  auto nav = picker();
  return nav && !nav->sortAscendingByModificationDate();
}

ui::StatusBarStyle QNKVPhotoPickerController::preferredStatusBarStyle() const {
  return ui::StatusBarStyle::LightContent;
}

// ---- Loading

void QNKVPhotoPickerController::viewDidLoad() {
  // The base class runs first, then the original-photo flag, the title view and the album list are
  // set up before any grid exists; the grid itself waits for fetchAssetModels.
  ui::ViewController::viewDidLoad();
  isFirstAppear = true;
  // On 14 and later the ReadWrite level is queried, because only that query can report Limited;
  // older systems use the single-level call.
  status = atLeastIOS14()
               ? ph::PhotoLibrary::authorizationStatusForAccessLevel(ph::AccessLevel::ReadWrite)
               : ph::PhotoLibrary::authorizationStatus();
  auto nav = picker();
  if (nav) isSelectOriginalPhoto = nav->isSelectOriginalPhoto;
  // Makes the first scrollCollectionViewToBottom move to the newest end of the album.
  shouldScrollToBottom_ = true;
  const std::string name = model ? model->name() : std::string();
  setTitle(name);
  titleView_ = std::make_shared<DZKVPhotoTitleView>();
  titleView_->updateTitleView(name, 0);
  // With reload false, this only fills albumArr for the album pop-up; the grid is not touched.
  loadLocalAssets(false);
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  // In limited mode a library change reloads the albums with reload true, but only while access is
  // still Limited. Both the page and the adapter are captured weakly, so the page, the adapter and
  // the block form no ownership cycle.
  if (atLeastIOS14()) {
    adapter = std::make_shared<iOS14GalleryAdapter>();
    adapter->adapatar();
    std::weak_ptr<iOS14GalleryAdapter> weakAdapter = adapter;
    adapter->setChangeBlock([weak, weakAdapter](const ph::Change&) {
      dispatch::MainQueue::shared()->async([weak, weakAdapter] {
        auto page = weak.lock();
        auto adapter = weakAdapter.lock();
        if (!page || !adapter || adapter->status() != ph::AuthorizationStatus::Limited) return;
        page->status = adapter->status();
        page->loadLocalAssets(true);
      });
    });
  }
  // A tap on the title toggles the album pop-up through clickTitleView.
  titleView_->tapCallback = [weak](long) {
    if (auto page = weak.lock()) page->clickTitleView();
  };
  navigationItem()->setTitleView(titleView_);
  navigationItem()->setRightBarButtonItem(nullptr);
  // The picker's setting block runs before the page sets the title, colour, font and insets, so
  // for those properties the close icon here wins. The -15 left inset pulls the icon towards the
  // screen edge.
  if (nav && nav->navLeftBarButtonSettingBlock) {
    auto button = std::make_shared<ui::Button>(cg::Rect{{0, 0}, {44, 44}});
    button->addTarget(
        [weak](ui::Control&) {
          if (auto page = weak.lock()) page->navLeftBarButtonClick();
        },
        ui::kControlEventTouchUpInside);
    nav->navLeftBarButtonSettingBlock(button);
    button->setTitle(std::string(" ") + kQNIconTextCodeClose, ui::kControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    if (auto font = iconFont(26)) button->titleLabel()->setFont(*font);
    button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({0, -15, 0, 0});
    navigationItem()->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
  }
  // Computed early; initSubviews and album switches compute it again because the album and the
  // picker settings can change.
  showTakePhotoBtn_ = cameraCellAllowed();
  // The token passed here is the same one the destructor removes.
  ns::NotificationCenter::defaultCenter().addObserver(
      ui::kApplicationDidChangeStatusBarOrientationNotification,
      [weak](const ns::Notification&) {
        if (auto page = weak.lock()) page->didChangeStatusBarOrientationNotification();
      },
      this);
  applyColourScheme();
}

// Converts the vertical offset into a count of rows scrolled. For example, offset 530 with
// 101-point items and 5-point spacing gives 530 / 106 = 5 rows, which viewDidLayoutSubviews turns
// back into an offset using the new row height.
void QNKVPhotoPickerController::didChangeStatusBarOrientationNotification() {
  if (!collectionView_ || !layout_) return;
  offsetItemCount_ = collectionView_->contentOffset().y /
                     (layout_->itemSize().height + layout_->minimumLineSpacing());
}

// Each view is skipped while it does not exist yet, so this is safe to call at any stage;
// configCollectionView and configBottomToolBar call it again once their views are built.
void QNKVPhotoPickerController::applyColourScheme() {
  // Always dark, whatever the interface style.
  view()->setBackgroundColor(ui::Color::blackColor());
  if (collectionView_) collectionView_->setBackgroundColor(ui::Color::blackColor());
  if (bottomToolBar_) bottomToolBar_->setBackgroundColor(grey(34, 0.9));
  if (divideLine_) divideLine_->setBackgroundColor(grey(34, 0.9));
  if (previewButton_) {
    previewButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    previewButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateDisabled);
  }
  if (originalPhotoButton_) {
    originalPhotoButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    originalPhotoButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateSelected);
  }
}

// Fetches every album on a global queue. The fetch flag is isFirstAppear as read at call time, and
// reload says whether the grid and the current album should follow the new list.
void QNKVPhotoPickerController::loadLocalAssets(bool reload) {
  auto nav = picker();
  if (!nav) return;
  const bool video = nav->allowPickingVideo();
  const bool image = nav->allowPickingImage();
  const bool fetch = isFirstAppear;
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  auto manager = QNKVImageManager::manager();
  dispatch::globalQueue()->async([weak, manager, video, image, fetch, reload] {
    manager->getAllAlbums(video, image, fetch, [weak, reload](auto albums) {
      dispatch::MainQueue::shared()->async([weak, reload, albums = std::move(albums)] {
        auto page = weak.lock();
        if (!page) return;
        auto nav = page->picker();
        // No albums at all: the picker's selection and the page's data are cleared. models_
        // becomes an empty list rather than no list, so viewWillAppear does not start another
        // fetch.
        if (albums.empty()) {
          if (nav) {
            nav->setSelectedAssets({});
            nav->selectedModels.clear();
            nav->selectedAssetIds.clear();
          }
          page->albumArr.clear();
          page->models_ = std::vector<std::shared_ptr<QNKVAssetModel>>();
          if (reload) {
            if (page->collectionView_) page->collectionView_->reloadData();
            page->refreshBottomToolBarStatus();
          }
          return;
        }
        page->albumArr = albums;
        // On the first load only the list is kept; the grid is built from fetchAssetModels
        // instead.
        if (!reload) return;
        // Selections whose assets no longer exist are dropped before the selection is pushed into
        // the new album objects.
        page->cleanIsNotExistImage();
        // The albums are new objects, so the current album is found again by name, and its models
        // replace the grid's models.
        for (const auto& album : page->albumArr) {
          if (nav) album->setSelectedModels(nav->selectedModels);
          if (page->model && album->name() == page->model->name()) {
            page->model = album;
            page->models_ = album->models();
          }
        }
        // The selected flags are recomputed for the new models before the grid reloads, so the
        // cells show the kept selection.
        page->checkSelectedModels();
        page->cleanIsNotExistImage();
        if (page->collectionView_) page->collectionView_->reloadData();
        page->refreshBottomToolBarStatus();
      });
    });
  });
}

// Copies the picker's original-photo flag on every appearance, since a preview page may have
// changed it while it was on top.
void QNKVPhotoPickerController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  if (auto nav = picker()) isSelectOriginalPhoto = nav->isSelectOriginalPhoto;
  if (originalPhotoButton_) originalPhotoButton_->setSelected(isSelectOriginalPhoto);
  // Fetches only while models_ has never been set; later appearances keep the loaded grid.
  if (!models_) fetchAssetModels();
}

void QNKVPhotoPickerController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  // Writes the page's flag back so the next page and the final callback see the user's choice.
  if (auto nav = picker()) nav->isSelectOriginalPhoto = isSelectOriginalPhoto;
}

// Shows the progress HUD only when the album has no models loaded yet. A newest-first camera roll
// is fetched again as a whole album; any other album reads its models from its fetch result.
void QNKVPhotoPickerController::fetchAssetModels() {
  auto nav = picker();
  if (!nav || !model) return;
  if (!model->hasModels()) nav->showProgressHUD();
  const bool cameraRoll = newestFirst() && model->isCameraRoll;
  const bool video = nav->allowPickingVideo();
  const bool image = nav->allowPickingImage();
  auto album = model;
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  auto manager = QNKVImageManager::manager();
  dispatch::globalQueue()->async([weak, manager, album, cameraRoll, video, image] {
    // Runs on the main queue. It replaces the current album only when a new album came back, then
    // sets the models and builds the views.
    auto done = [weak](std::shared_ptr<QNKVAlbumModel> fetched,
                       std::vector<std::shared_ptr<QNKVAssetModel>> models) {
      dispatch::MainQueue::shared()->async([weak, fetched, models = std::move(models)] {
        auto page = weak.lock();
        if (!page) return;
        if (fetched) page->model = fetched;
        page->models_ = models;
        page->initSubviews();
      });
    };
    if (cameraRoll) {
      manager->getCameraRollAlbum(video, image, true, [&](std::shared_ptr<QNKVAlbumModel> roll) {
        done(roll, roll ? roll->models() : std::vector<std::shared_ptr<QNKVAssetModel>>());
      });
    } else {
      manager->getAssetsFromFetchResult(album->result(),
                                        [&](auto models) { done(nullptr, std::move(models)); });
    }
  });
}

// Needs the camera-roll album and at least one usable capture mode, either pictures with images
// allowed or video with videos allowed.
bool QNKVPhotoPickerController::cameraCellAllowed() const {
  auto nav = picker();
  return model && model->isCameraRoll && nav &&
         ((nav->allowTakePicture && nav->allowPickingImage()) ||
          (nav->allowTakeVideo && nav->allowPickingVideo()));
}

// Hides the HUD that fetchAssetModels may have shown. The selected flags are set before the grid
// is built, and the grid stays hidden until scrollCollectionViewToBottom has put it in place.
void QNKVPhotoPickerController::initSubviews() {
  if (auto nav = picker()) nav->hideProgressHUD();
  // The presenter may change the picker's settings after the page was made.
  showTakePhotoBtn_ = cameraCellAllowed();
  checkSelectedModels();
  configCollectionView();
  collectionView_->setHidden(true);
  configBottomToolBar();
  scrollCollectionViewToBottom();
  view()->setNeedsLayout();
}

// Compares each model's asset with the assets of the picker's selection, so models that are
// different objects for the same asset still show as selected.
void QNKVPhotoPickerController::checkSelectedModels() {
  auto nav = picker();
  if (!nav || !models_) return;
  auto selected = assetsOf(nav->selectedModels);
  auto manager = QNKVImageManager::manager();
  for (const auto& m : *models_) m->isSelected = manager->isAssetsArray(selected, m->asset);
}

// Walks a copy because removeSelectedModel changes selectedModels during the loop. An asset with
// an empty identifier, or one the library no longer returns, is dropped; models whose asset is not
// a ph::Asset are kept.
void QNKVPhotoPickerController::cleanIsNotExistImage() {
  auto nav = picker();
  if (!nav) return;
  auto copy = nav->selectedModels;
  for (const auto& m : copy) {
    auto asset = assetOf(*m);
    if (!asset) continue;
    const std::string id = asset->localIdentifier();
    bool exists = !id.empty() && ph::Asset::fetchAssetsWithLocalIdentifiers({id}).count() > 0;
    if (!exists) nav->removeSelectedModel(m);
  }
}

// Any earlier grid is removed so that repeated calls to initSubviews do not stack grids. Frames
// and item sizes are set later in viewDidLayoutSubviews.
void QNKVPhotoPickerController::configCollectionView() {
  if (collectionView_) collectionView_->removeFromSuperview();
  layout_ = std::make_shared<ui::CollectionViewFlowLayout>();
  collectionView_ = std::make_shared<QNKVCollectionView>(view()->bounds(), layout_);
  collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self()));
  collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self()));
  collectionView_->setAlwaysBounceHorizontal(false);
  collectionView_->setContentInset({5, 5, 5, 5});
  view()->addSubview(collectionView_);
  collectionView_->registerClass<QNKVAssetCell>(kAssetCellIdentifier);
  collectionView_->registerClass<QNKVAssetCameraCell>(kCameraCellIdentifier);
  // The add cell exists only in limited mode, matching the extra item counted in
  // numberOfItemsInSection.
  if (isLimited()) collectionView_->registerClass<QNKVAddCollectionViewCell>(kAddCellIdentifier);
  applyColourScheme();
}

// When no scroll is due, or there is nothing to show, the grid is revealed at once.
void QNKVPhotoPickerController::scrollCollectionViewToBottom() {
  if (!collectionView_) return;
  if (!shouldScrollToBottom_ || !models_ || models_->empty()) {
    collectionView_->setHidden(false);
    return;
  }
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  // The 10 ms delay lets the new grid be laid out before scrolling. Oldest-first scrolls to the
  // last asset, or to the camera cell after it; for example, 30 models with the camera cell go to
  // item 30. Newest-first goes to item 0.
  dispatch::MainQueue::shared()->after(std::chrono::milliseconds(10), [weak] {
    auto page = weak.lock();
    if (!page || !page->collectionView_ || !page->models_) return;
    page->view()->layoutIfNeeded();
    long item = 0;
    if (!page->newestFirst()) {
      item = static_cast<long>(page->models_->size()) - 1 + (page->showTakePhotoBtn_ ? 1 : 0);
    }
    page->collectionView_->scrollToItemAtIndexPath(ui::IndexPath::forItem(item, 0),
                                                   ui::kCollectionViewScrollPositionBottom, false);
    page->shouldScrollToBottom_ = false;
    page->collectionView_->setHidden(false);
  });
}

// ---- Layout and the bar

double QNKVPhotoPickerController::toolBarHeight() const {
  // The bar is 50 points, or 84 on notched devices, plus 70 for the limited-access tips row; a
  // notched device in limited mode gives 154.
  return (QNKVCommonTools::kv_isIPhoneX() ? 84 : 50) + (isLimited() ? 70 : 0);
}

// Runs on every layout pass and rebuilds the frames from scratch, so rotation and bar changes are
// picked up here.
void QNKVPhotoPickerController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  auto nav = picker();
  if (!nav || !collectionView_) return;
  const cg::Size size = view()->bounds().size;
  const double barHeight = toolBarHeight();
  const bool showSelect = nav->showSelectBtn();
  const auto bar = nav->navigationBar();
  const double naviHeight = bar ? bar->frame().size.height : 0;
  const bool statusHidden = ui::Application::sharedApplication()->isStatusBarHidden();
  double top = 0;
  double height = size.height - (showSelect ? barHeight : 0);
  // Under a translucent navigation bar the grid starts below the bar and, if shown, the status
  // bar, so the first row is not covered.
  if (bar && bar->isTranslucent()) {
    top = naviHeight + (statusHidden ? 0 : QNKVCommonTools::kv_statusBarHeight());
    height = size.height - top - (showSelect ? barHeight : 0);
  }
  // In crop mode the bar is removed, so the grid takes the full height.
  if (isCropMode()) height = size.height;
  collectionView_->setFrame({{0, top}, {size.width, height}});
  // With 5-point gaps on both sides and between columns, a 375-point width and 4 columns give (375
  // - 25) / 4 = 87.5-point squares.
  const double side = (size.width - (columnNumber + 1) * 5.0) / columnNumber;
  layout_->setItemSize({side, side});
  layout_->setMinimumInteritemSpacing(5);
  layout_->setMinimumLineSpacing(5);
  collectionView_->setCollectionViewLayout(layout_);
  // Restores the position saved on the last orientation change, measured in rows of the new size.
  if (offsetItemCount_ > 0) {
    collectionView_->setContentOffset({0, offsetItemCount_ * (side + 5)});
  }
  if (bottomToolBar_) {
    double barTop = size.height - barHeight;
    // When the navigation bar is hidden, the bar moves up by the navigation and status bar
    // heights.
    if (nav->isNavigationBarHidden()) {
      barTop -= naviHeight + QNKVCommonTools::kv_statusBarHeight();
    }
    bottomToolBar_->setFrame({{0, barTop}, {size.width, barHeight}});
  }
  // In limited mode the buttons sit below the 70-point tips row; the row of buttons is centred at
  // y 25, or 95 in limited mode.
  const double previewY = isLimited() ? 73 : 3;
  if (previewButton_) {
    // A zero width hides the preview button when previews are off or when selection buttons are
    // hidden; otherwise it is the title's width at 16 points plus 2.
    double width = nav->allowPreview ? titleWidth(nav->previewBtnTitleStr, 16) + 2 : 0;
    if (!showSelect) width = 0;
    previewButton_->setFrame({{10, previewY}, {width, 44}});
  }
  const double centreY = previewY + 22;
  if (originalPhotoButton_) {
    // The original-photo button is the title's width at 13 points plus 56 for its image, centred
    // across the bar and 50 points tall around the button row.
    double width = titleWidth(nav->fullImageBtnTitleStr, 13) + 56;
    originalPhotoButton_->setFrame({{(size.width - width) / 2, centreY - 25}, {width, 50}});
    // Only dims the button; originalPhotoButtonClick ignores taps while originImageOnly is set.
    if (QNKVImageManager::manager()->originImageOnly) originalPhotoButton_->setAlpha(0.4);
  }
  refreshBottomToolBarStatus();
  if (divideLine_) divideLine_->setFrame({{0, 0}, {size.width, 1}});
  // Reloads on every layout pass so the cells follow the new item size.
  collectionView_->reloadData();
}

// Builds the bar only when selection buttons are shown. The bar view is reused and its subviews
// are cleared through a copied list, because removing them changes the live list.
void QNKVPhotoPickerController::configBottomToolBar() {
  auto nav = picker();
  if (!nav || !nav->showSelectBtn()) return;
  if (!bottomToolBar_) bottomToolBar_ = std::make_shared<ui::View>();
  for (const auto& sub : std::vector(bottomToolBar_->subviews())) sub->removeFromSuperview();
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  // Wraps a member function as a control action that does nothing once the page is gone.
  auto on = [weak](void (QNKVPhotoPickerController::*method)()) {
    return [weak, method](ui::Control&) {
      if (auto page = weak.lock()) ((*page).*method)();
    };
  };
  // The limited-mode tips row: a warning icon, a multi-line tip, and a forward button. Both the
  // tip and the button open the system Settings.
  if (isLimited()) {
    const double screenWidth = ui::Screen::mainScreen()->bounds().size.width;
    auto warning = std::make_shared<ui::ImageView>(
        omvi::picker::Bundle::applicationImageNamed("SolluxApi.bundle/limit_warning"));
    warning->setFrame({{10, 25}, {20, 20}});
    auto label = std::make_shared<ui::Label>(cg::Rect{{40, 5}, {screenWidth - 120, 60}});
    label->setText(text("Limit tips"));
    label->setNumberOfLines(0);
    label->setTextColor(grey(133));
    label->setFont(ui::Font::systemFontOfSize(14));
    label->setUserInteractionEnabled(true);
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](auto&) {
      if (auto page = weak.lock()) page->goSystemSetting();
    }));
    auto forward = std::make_shared<ui::Button>(cg::Rect{{screenWidth - 50, 15}, {40, 40}});
    forward->setTitle(std::string(kQNIconTextCodeForward), ui::kControlStateNormal);
    forward->setTitleColor(grey(133), ui::kControlStateNormal);
    forward->setTitleColor(grey(133), ui::kControlStateHighlighted);
    if (auto font = iconFont(20)) forward->titleLabel()->setFont(*font);
    forward->addTarget(on(&QNKVPhotoPickerController::goSystemSetting),
                       ui::kControlEventTouchUpInside);
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{warning, label, forward}) {
      bottomToolBar_->addSubview(v);
    }
  }
  previewButton_ = std::make_shared<ui::Button>();
  previewButton_->setTitle(nav->previewBtnTitleStr, ui::kControlStateNormal);
  previewButton_->setTitle(nav->previewBtnTitleStr, ui::kControlStateDisabled);
  previewButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
  previewButton_->addTarget(on(&QNKVPhotoPickerController::previewButtonClick),
                            ui::kControlEventTouchUpInside);
  // Without permission for original photos, no button is created here, and the layout and colour
  // code skip it.
  if (nav->allowPickingOriginalPhoto) {
    originalPhotoButton_ = std::make_shared<ui::Button>();
    originalPhotoButton_->setImage(
        omvi::picker::Bundle::imageNamedFromMyBundle("new_origin_unselected"),
        ui::kControlStateNormal);
    originalPhotoButton_->setImage(
        omvi::picker::Bundle::imageNamedFromMyBundle("new_origin_selected"),
        ui::kControlStateSelected);
    originalPhotoButton_->setTitle(nav->fullImageBtnTitleStr, ui::kControlStateNormal);
    originalPhotoButton_->setTitle(nav->fullImageBtnTitleStr, ui::kControlStateSelected);
    originalPhotoButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    originalPhotoButton_->setImageEdgeInsets({0, -10, 0, 0});
    originalPhotoButton_->setSelected(isSelectOriginalPhoto);
    originalPhotoButton_->addTarget(on(&QNKVPhotoPickerController::originalPhotoButtonClick),
                                    ui::kControlEventTouchUpInside);
  }
  doneButton_ = std::make_shared<ui::Button>();
  doneButton_->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(16));
  doneButton_->setBackgroundColor(grey(40));
  doneButton_->layer()->setCornerRadius(5);
  doneButton_->addTarget(on(&QNKVPhotoPickerController::doneButtonClick),
                         ui::kControlEventTouchUpInside);
  // A non-empty doneButtonTitle replaces the picker's title everywhere on this button.
  const std::string title = doneButtonTitle.empty() ? nav->doneBtnTitleStr : doneButtonTitle;
  doneButton_->setTitle(title, ui::kControlStateNormal);
  doneButton_->setTitle(title, ui::kControlStateDisabled);
  doneButton_->setTitleColor(nav->oKButtonTitleColorNormal, ui::kControlStateNormal);
  doneButton_->setTitleColor(nav->oKButtonTitleColorDisabled, ui::kControlStateDisabled);
  // Same enabling rule as refreshBottomToolBarStatus: something selected, or Done always enabled.
  doneButton_->setEnabled(!nav->selectedModels.empty() || nav->alwaysEnableDoneBtn);
  divideLine_ = std::make_shared<ui::View>();
  bottomToolBar_->addSubview(divideLine_);
  bottomToolBar_->addSubview(previewButton_);
  bottomToolBar_->addSubview(doneButton_);
  if (originalPhotoButton_) bottomToolBar_->addSubview(originalPhotoButton_);
  // In crop mode a tap opens the editor, so the bar is hidden and taken out of the view.
  if (isCropMode()) {
    bottomToolBar_->setHidden(true);
    bottomToolBar_->removeFromSuperview();
  } else {
    bottomToolBar_->setHidden(false);
    view()->addSubview(bottomToolBar_);
  }
  applyColourScheme();
  refreshBottomToolBarStatus();
}

// Applies the enabled state, the colours, the title and the frame of the Done button from the
// current selection.
void QNKVPhotoPickerController::refreshBottomToolBarStatus() {
  auto nav = picker();
  if (!nav || !doneButton_) return;
  const bool enabled = !nav->selectedModels.empty() || nav->alwaysEnableDoneBtn;
  doneButton_->setEnabled(enabled);
  std::string title;
  double width = 60;
  if (enabled) {
    doneButton_->setBackgroundColor(ui::Color::colorWithRed(3.0 / 255, 184.0 / 255, 89.0 / 255, 1));
    // The count comes after the picker's title, for example "Done(3)" with three models selected;
    // a custom doneButtonTitle shows without a count.
    title = doneButtonTitle.empty()
                ? nav->doneBtnTitleStr + "(" + std::to_string(nav->selectedModels.size()) + ")"
                : doneButtonTitle;
    doneButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
    width = 80;
  } else {
    doneButton_->setBackgroundColor(grey(72));
    title = doneButtonTitle.empty() ? nav->doneBtnTitleStr : doneButtonTitle;
    doneButton_->setTitleColor(grey(40), ui::kControlStateNormal);
    doneButton_->setTitleColor(grey(40), ui::kControlStateDisabled);
  }
  doneButton_->setTitle(title, ui::kControlStateNormal);
  doneButton_->setTitle(title, ui::kControlStateDisabled);
  const double centreY = (isLimited() ? 73 : 3) + 22;
  // Aligned 12 points from the right edge; the 34-point height centred on the button row gives y
  // 8, or 78 in limited mode.
  doneButton_->setFrame({{view()->bounds().size.width - width - 12, centreY - 17}, {width, 34}});
  if (previewButton_) {
    previewButton_->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  }
}

// Toggles the flag only through the button's own state; the flag reaches the picker in
// viewWillDisappear or goes straight into the final callback.
void QNKVPhotoPickerController::originalPhotoButtonClick() {
  if (QNKVImageManager::manager()->originImageOnly || !originalPhotoButton_) return;
  originalPhotoButton_->setSelected(!originalPhotoButton_->isSelected());
  isSelectOriginalPhoto = originalPhotoButton_->isSelected();
}

// The custom left button cancels through the picker, so cancel handling stays in one place.
void QNKVPhotoPickerController::navLeftBarButtonClick() {
  if (auto nav = picker()) nav->cancelButtonClick();
}

void QNKVPhotoPickerController::goSystemSetting() {
  ui::Application::sharedApplication()->openURL(ui::kApplicationOpenSettingsURLString,
                                                Json::object());
}

// ---- Grid

long QNKVPhotoPickerController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  // For example, 20 models with the camera cell in limited mode give 22 items.
  if (!models_) return 0;
  // The camera cell and the add cell each take one item of their own.
  return static_cast<long>(models_->size()) + (showTakePhotoBtn_ ? 1 : 0) + (isLimited() ? 1 : 0);
}

// Item order: the add cell is always the last item in limited mode; the camera cell is item 0 when
// newest-first, or comes right after the assets otherwise. With 20 assets, oldest-first and
// limited mode, items 0–19 are assets, 20 is the camera and 21 is the add cell.
std::shared_ptr<ui::CollectionViewCell>
QNKVPhotoPickerController::collectionView_cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                 const ui::IndexPath& indexPath) {
  auto nav = picker();
  const long n = models_ ? static_cast<long>(models_->size()) : 0;
  const long item = indexPath.item;
  const long total = collectionView_numberOfItemsInSection(collectionView, 0);
  if (isLimited() && item == total - 1) {
    auto cell =
        collectionView.dequeueReusableCellWithReuseIdentifier(kAddCellIdentifier, indexPath);
    if (cell) cell->contentView()->setBackgroundColor(grey(56));
    return cell;
  }
  const bool cameraFirst = showTakePhotoBtn_ && newestFirst();
  const bool cameraLast = showTakePhotoBtn_ && !newestFirst();
  if ((cameraFirst && item == 0) || (cameraLast && item == n)) {
    auto cell = std::dynamic_pointer_cast<QNKVAssetCameraCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kCameraCellIdentifier, indexPath));
    if (cell && nav) {
      cell->imageView()->setImage(nav->takePictureImage);
      // Set with the name below, the image keeps its size in the middle of the cell.
      if (nav->takePictureImage &&
          nav->takePictureImage == omvi::picker::Bundle::imageNamedFromMyBundle("takePicture80")) {
        cell->imageView()->setContentMode(ui::ViewContentMode::Center);
        cell->setBackgroundColor(grey(223));
      } else {
        cell->setBackgroundColor(ui::Color::colorWithWhite(1, 0.5));
      }
    }
    return cell;
  }
  // Shifts past a leading camera cell so the item maps back to its model index.
  const long index = item - (cameraFirst ? 1 : 0);
  auto cell = std::dynamic_pointer_cast<QNKVAssetCell>(
      collectionView.dequeueReusableCellWithReuseIdentifier(kAssetCellIdentifier, indexPath));
  // An item outside the models returns the reused cell unchanged.
  if (!cell || !nav || index < 0 || index >= n) return cell;
  auto m = (*models_)[static_cast<std::size_t>(index)];
  cell->allowPickingMultipleVideo = nav->allowPickingMultipleVideo;
  cell->photoDefImage = nav->photoDefImage;
  cell->photoSelImage = nav->photoSelImage;
  cell->useCachedImage = useCachedImage;
  // Adapts the picker's three-argument blocks to the cell's block type, passing the first three
  // arguments and dropping the rest.
  cell->assetCellDidSetModelBlock =
      nav->assetCellDidSetModelBlock
          ? [block = nav->assetCellDidSetModelBlock](auto c, auto i, auto s, auto, auto, auto,
                                                     auto) { block(c, i, s); }
          : QNKVAssetCell::Block();
  cell->assetCellDidLayoutSubviewsBlock =
      nav->assetCellDidLayoutSubviewsBlock
          ? [block = nav->assetCellDidLayoutSubviewsBlock](auto c, auto i, auto s, auto, auto, auto,
                                                           auto) { block(c, i, s); }
          : QNKVAssetCell::Block();
  cell->allowPickingGif = nav->allowPickingGif;
  cell->setModel(m);
  // The badge is the asset's 1-based place in selectedAssetIds, so the third selected asset shows
  // 3; an asset not found there gets no badge.
  if (m->isSelected && nav->showSelectedIndex()) {
    auto asset = assetOf(*m);
    const std::string id = asset ? asset->localIdentifier() : std::string();
    auto& ids = nav->selectedAssetIds;
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found != ids.end()) cell->setIndex(static_cast<long>(found - ids.begin()) + 1);
  }
  cell->setShowSelectBtn(isCropMode() ? false : nav->showSelectBtn());
  cell->allowPreview = nav->allowPreview;
  // When the selection is full, for example 9 of 9, each unselected cell is covered by the
  // cannot-select layer, if the picker shows that layer.
  const bool full = static_cast<long>(nav->selectedModels.size()) >= nav->maxImagesCount();
  const bool veil = full && nav->showPhotoCannotSelectLayer() && !m->isSelected;
  cell->cannotSelectLayerButton()->setBackgroundColor(nav->cannotSelectLayerColor);
  cell->cannotSelectLayerButton()->setHidden(!veil);
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  std::weak_ptr<QNKVAssetCell> weakCell = cell;
  std::weak_ptr<QNKVAssetModel> weakModel = m;
  // Holds the cell and the model weakly so that the cell's own block does not keep it or its model
  // alive.
  cell->didSelectPhotoBlock = [weak, weakCell, weakModel](bool isSelected) {
    auto page = weak.lock();
    auto cell = weakCell.lock();
    auto m = weakModel.lock();
    if (page && cell && m) page->selectModel(m, isSelected, cell->selectPhotoButton().get());
  };
  return cell;
}

// wasSelected is the state before the tap. Deselecting finds the selected entry by local
// identifier, because the picker's entry can be a different object for the same asset. Selecting
// is refused past maxImagesCount, and the delegate is told instead.
void QNKVPhotoPickerController::selectModel(const std::shared_ptr<QNKVAssetModel>& m,
                                            bool wasSelected, ui::Button* button) {
  auto nav = picker();
  if (!nav) return;
  // Index badges and the cannot-select layer depend on the whole selection, so every cell has to
  // be reloaded when either of them is shown.
  const bool reloads = nav->showSelectedIndex() || nav->showPhotoCannotSelectLayer();
  if (wasSelected) {
    if (button) button->setSelected(false);
    m->isSelected = false;
    auto asset = assetOf(*m);
    const std::string id = asset ? asset->localIdentifier() : std::string();
    auto& selected = nav->selectedModels;
    auto found = std::find_if(selected.begin(), selected.end(), [&](const auto& other) {
      auto otherAsset = assetOf(*other);
      return otherAsset && otherAsset->localIdentifier() == id;
    });
    if (found != selected.end()) nav->removeSelectedModel(*found);
    refreshBottomToolBarStatus();
    if (reloads) setUseCachedImageAndReloadData();
    return;
  }
  if (static_cast<long>(nav->selectedModels.size()) < nav->maxImagesCount()) {
    if (button) button->setSelected(true);
    m->isSelected = true;
    if (reloads) {
      // The animation flag is set and the grid reloaded before the model joins the selection, then
      // the grid is reloaded again once the count has changed.
      m->needOscillatoryAnimation = true;
      setUseCachedImageAndReloadData();
    }
    nav->addSelectedModel(m);
    refreshBottomToolBarStatus();
    if (reloads) setUseCachedImageAndReloadData();
    return;
  }
  if (auto delegate = nav->pickerDelegate())
    delegate->kv_imagePickerControllerPickOverMaxCount(nav);
}

// Cells reloaded in the next 100 ms are told to use their cached thumbnails; after that the flag
// clears itself unless the page is gone.
void QNKVPhotoPickerController::setUseCachedImageAndReloadData() {
  useCachedImage = true;
  if (collectionView_) collectionView_->reloadData();
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  dispatch::MainQueue::shared()->after(std::chrono::milliseconds(100), [weak] {
    if (auto page = weak.lock()) page->useCachedImage = false;
  });
}

void QNKVPhotoPickerController::collectionView_didEndDisplayingCell_forItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewCell& cell, const ui::IndexPath&) {
  // Cached thumbnails only serve reloads of cells on screen; kept on every model, a scroll
  // through a large album would hold them all. A reload ends the display of every cell and
  // shows the same assets again at once, so the drop waits until the grid has been filled and
  // spares the models still on screen.
  auto* asset = dynamic_cast<QNKVAssetCell*>(&cell);
  if (!asset || !asset->model()) return;
  std::weak_ptr<QNKVAssetModel> ended = asset->model();
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  // Posted to the main queue so it runs after the current reload has refilled the grid; a model
  // that is gone, has no cache, or is again on screen is left alone.
  dispatch::MainQueue::shared()->async([weak, ended] {
    auto page = weak.lock();
    auto model = ended.lock();
    if (!page || !model || !model->cachedImage) return;
    if (page->collectionView_) {
      for (const auto& visible : page->collectionView_->visibleCells()) {
        auto* shown = dynamic_cast<QNKVAssetCell*>(visible.get());
        if (shown && shown->model() == model) return;
      }
    }
    model->cachedImage.reset();
  });
}

// Item roles follow the same order as in cellForItem: the add cell, then the camera cell, then the
// assets.
void QNKVPhotoPickerController::collectionView_didSelectItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto nav = picker();
  if (!nav || !models_) return;
  const long n = static_cast<long>(models_->size());
  const long item = indexPath.item;
  if (isLimited() && item == collectionView_numberOfItemsInSection(collectionView, 0) - 1) {
    std::weak_ptr<QNKVPhotoPickerController> weak = self();
    // Presented on the next main-queue pass rather than from within the selection callback.
    dispatch::MainQueue::shared()->async([weak] {
      if (auto page = weak.lock()) {
        ph::PhotoLibrary::sharedPhotoLibrary()->presentLimitedLibraryPickerFromViewController(page);
      }
    });
    return;
  }
  const bool cameraFirst = showTakePhotoBtn_ && newestFirst();
  if ((cameraFirst && item == 0) || (showTakePhotoBtn_ && !newestFirst() && item == n)) {
    takePhoto();
    return;
  }
  const long index = item - (cameraFirst ? 1 : 0);
  if (index < 0 || index >= n) return;
  // In crop mode any asset tap opens the editor with the manager's option instead of a preview.
  if (isCropMode()) {
    goEditPhotoPage(QNKVImageManager::manager()->option, index);
    return;
  }
  auto m = (*models_)[static_cast<std::size_t>(index)];
  // Without multiple-video picking a video is handled alone: with anything already selected an
  // alert is shown, otherwise the video opens in the player.
  if (m->type == Type::Video && !nav->allowPickingMultipleVideo) {
    if (!nav->selectedModels.empty()) {
      nav->showAlertWithTitle(text("Can not choose both video and photo"));
    } else {
      pushVideoPlayerController(m);
    }
    return;
  }
  pushPhotoPrevireViewController(index);
}

// Previews only when something is selected; with no index, the preview is not given the grid's
// models or position.
void QNKVPhotoPickerController::previewButtonClick() {
  auto nav = picker();
  if (nav && !nav->selectedModels.empty()) pushPhotoPrevireViewController(std::nullopt);
}

// The preview gets a copy of the models and the current original-photo flag; its blocks feed
// edits, flags and Done back to this page through a weak reference.
void QNKVPhotoPickerController::pushPhotoPrevireViewController(std::optional<long> currentIndex) {
  auto preview = std::make_shared<QNKVPhotoPreviewController>();
  if (currentIndex && models_) {
    preview->currentIndex = *currentIndex;
    preview->models = *models_;
  }
  preview->isSelectOriginalPhoto = isSelectOriginalPhoto;
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  // An edited model replaces the grid's model at the same index, and indexes outside the grid are
  // ignored; the refresh is posted to the main queue.
  preview->editPhotoImageBlock = [weak](const std::shared_ptr<QNKVAssetModel>& m, long index) {
    auto page = weak.lock();
    if (!page || !page->models_ || index < 0 || index >= static_cast<long>(page->models_->size())) {
      return;
    }
    (*page->models_)[static_cast<std::size_t>(index)] = m;
    dispatch::MainQueue::shared()->async([weak] {
      auto p = weak.lock();
      if (!p) return;
      if (p->collectionView_) p->collectionView_->reloadData();
      p->refreshBottomToolBarStatus();
    });
  };
  preview->backButtonClickBlock = [weak](bool isSelectOriginal) {
    auto page = weak.lock();
    if (!page) return;
    page->isSelectOriginalPhoto = isSelectOriginal;
    if (page->collectionView_) page->collectionView_->reloadData();
    page->refreshBottomToolBarStatus();
  };
  // Done in the preview runs the same path as this page's Done, after taking over the preview's
  // original-photo flag.
  preview->doneButtonClickBlock = [weak](bool isSelectOriginal) {
    auto page = weak.lock();
    if (!page) return;
    page->isSelectOriginalPhoto = isSelectOriginal;
    page->doneButtonClick();
  };
  // A crop result skips doneButtonClick and its count checks, and goes straight to the callbacks
  // with at most one image and one asset.
  preview->doneButtonClickBlockCropMode = [weak](const std::shared_ptr<ui::Image>& cropped,
                                                 const std::shared_ptr<ph::Asset>& asset) {
    auto page = weak.lock();
    if (!page) return;
    std::vector<std::shared_ptr<ui::Image>> photos;
    std::vector<std::shared_ptr<ph::Asset>> assets;
    if (cropped) photos.push_back(cropped);
    if (asset) assets.push_back(asset);
    page->didGetAllPhotos(std::move(photos), std::move(assets), {});
  };
  if (auto nav = navigationController()) nav->pushViewController(preview, true);
}

void QNKVPhotoPickerController::pushVideoPlayerController(
    const std::shared_ptr<QNKVAssetModel>& m) {
  // The player gets only the model; selection of a single video is left to that page.
  auto page = std::make_shared<QNKVVideoPlayerController>();
  page->model = m;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// ---- Crop to size

void QNKVPhotoPickerController::goEditPhotoPage(const std::shared_ptr<PGGalleryOption>& option,
                                                long index) {
  // Indexes outside the grid are ignored. The page is both the presenter and the editor's
  // delegate.
  if (!models_ || index < 0 || index >= static_cast<long>(models_->size())) return;
  omvi::picker::CropHandOver::openEditor(
      self(), option, (*models_)[static_cast<std::size_t>(index)],
      std::static_pointer_cast<MZPhotoEditingControllerDelegate>(self()));
}

// ---- Camera

void QNKVPhotoPickerController::takePhoto() {
  using Status = av::AuthorizationStatus;
  // Each camera authorization state has its own path: restricted or denied shows an alert,
  // not-determined asks first, and any other state opens the camera at once.
  const Status cameraStatus =
      av::CaptureDevice::authorizationStatusForMediaType(av::kMediaTypeVideo);
  if (cameraStatus == Status::Restricted || cameraStatus == Status::Denied) {
    std::string body =
        text("Please allow %@ to access your camera in \"Settings -> Privacy -> Camera\"");
    // The first %@ in the localized text is replaced with the app's name, so the alert names the
    // app.
    if (auto at = body.find("%@"); at != std::string::npos) body.replace(at, 2, appName());
    auto alert = ui::AlertController::alertControllerWithTitle(text("Can not use camera"), body,
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(
        ui::AlertAction::actionWithTitle(text("Cancel"), ui::AlertActionStyle::Cancel, nullptr));
    alert->addAction(ui::AlertAction::actionWithTitle(
        text("Setting"), ui::AlertActionStyle::Default, [](ui::AlertAction&) {
          ui::Application::sharedApplication()->openURL(ui::kApplicationOpenSettingsURLString,
                                                        Json::object());
        }));
    presentViewController(alert, true);
    return;
  }
  // The camera opens only if the user grants access; the answer callback is moved to the main
  // queue before any view work.
  if (cameraStatus == Status::NotDetermined) {
    std::weak_ptr<QNKVPhotoPickerController> weak = self();
    av::CaptureDevice::requestAccessForMediaType(av::kMediaTypeVideo, [weak](bool granted) {
      if (!granted) return;
      dispatch::MainQueue::shared()->async([weak] {
        if (auto page = weak.lock()) page->pushImagePickerController();
      });
    });
    return;
  }
  pushImagePickerController();
}

void QNKVPhotoPickerController::pushImagePickerController() {
  using Source = ui::ImagePickerControllerSourceType;
  // Without a camera, for example in the simulator, this only logs an info message and returns.
  if (!ui::ImagePickerController::isSourceTypeAvailable(Source::Camera)) {
    base::log(base::LogLevel::kInfo,
              QNLocalizable::devLocalizedStringForKey(
                  "The camera cannot be opened in the emulator, please use it in "
                  "the real machine"));
    return;
  }
  auto nav = picker();
  if (!nav) return;
  // One camera controller is created on first use and reused, with the page as its delegate.
  if (!imagePickerVc_) {
    imagePickerVc_ = std::make_shared<ui::ImagePickerController>();
    imagePickerVc_->setImagePickerDelegate(
        std::static_pointer_cast<ui::ImagePickerControllerDelegate>(self()));
  }
  imagePickerVc_->setSourceType(Source::Camera);
  // Media types follow the picker's take-picture and take-video flags; the maximum duration is set
  // only when video is allowed.
  std::vector<std::string> types;
  if (nav->allowTakePicture) types.push_back(ui::kUTTypeImage);
  if (nav->allowTakeVideo) {
    types.push_back(ui::kUTTypeMovie);
    imagePickerVc_->setVideoMaximumDuration(nav->videoMaximumDuration);
  }
  imagePickerVc_->setMediaTypes(types);
  imagePickerVc_->setModalPresentationStyle(ui::ModalPresentationStyle::OverCurrentContext);
  // The picker's setting block runs last, so it can override any of the settings above.
  if (nav->uiImagePickerControllerSettingBlock)
    nav->uiImagePickerControllerSettingBlock(imagePickerVc_);
  presentViewController(imagePickerVc_, true);
}

void QNKVPhotoPickerController::imagePickerController_didFinishPickingMediaWithInfo(
    const std::shared_ptr<ui::ImagePickerController>& camera,
    const ui::ImagePickerMediaInfo& info) {
  // The camera is dismissed first, then the capture is saved to the library; only a successful
  // save reloads the grid.
  if (camera) camera->dismissViewControllerAnimated(true);
  auto nav = picker();
  if (!nav) return;
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  const std::string type = info.mediaType;
  auto saved = [weak, type](const std::optional<ns::Error>& error, const std::string&) {
    // A failed save leaves the page as it is.
    if (error) return;
    if (auto page = weak.lock()) page->reloadPhotoArrayWithMediaType(type);
  };
  if (type == ui::kUTTypeImage && info.originalImage) {
    nav->showProgressHUD();
    QNKVImageManager::manager()->savePhotoWithImage(info.originalImage, saved);
  } else if (type == ui::kUTTypeMovie && info.mediaURL) {
    // A URL that cannot be parsed returns before the HUD is shown.
    auto url = ns::Url::urlWithString(*info.mediaURL);
    if (!url) return;
    nav->showProgressHUD();
    QNKVImageManager::manager()->saveVideoWithUrl(*url, saved);
  }
}

void QNKVPhotoPickerController::imagePickerControllerDidCancel(
    const std::shared_ptr<ui::ImagePickerController>& camera) {
  if (camera) camera->dismissViewControllerAnimated(true);
}

// roll and fetched are read right after each call, so this depends on the manager calling back
// before the call returns.
void QNKVPhotoPickerController::reloadPhotoArrayWithMediaType(const std::string& mediaType) {
  auto nav = picker();
  if (!nav) return;
  auto manager = QNKVImageManager::manager();
  std::shared_ptr<QNKVAlbumModel> roll;
  manager->getCameraRollAlbum(nav->allowPickingVideo(), nav->allowPickingImage(), false,
                              [&](std::shared_ptr<QNKVAlbumModel> album) { roll = album; });
  if (!roll) {
    nav->hideProgressHUD();
    return;
  }
  // The camera roll becomes the current album, because the new capture lives there.
  model = roll;
  std::vector<std::shared_ptr<QNKVAssetModel>> fetched;
  manager->getAssetsFromFetchResult(roll->result(),
                                    [&](auto models) { fetched = std::move(models); });
  nav->hideProgressHUD();
  if (fetched.empty()) return;
  if (!models_) models_ = std::vector<std::shared_ptr<QNKVAssetModel>>();
  std::shared_ptr<QNKVAssetModel> added;
  // The newest asset is the first fetched item when newest-first and the last otherwise, and it is
  // added at the same end of the grid.
  if (newestFirst()) {
    added = fetched.front();
    models_->insert(models_->begin(), added);
  } else {
    added = fetched.back();
    models_->push_back(added);
  }
  const bool movie = mediaType == ui::kUTTypeMovie;
  // In multi-select the capture is selected automatically if there is room, and, for a movie, only
  // when multiple videos are allowed. The grid is then hidden, reloaded and scrolled so the new
  // item shows.
  if (nav->maxImagesCount() > 1) {
    if (static_cast<long>(nav->selectedModels.size()) < nav->maxImagesCount() &&
        (!movie || nav->allowPickingMultipleVideo)) {
      added->isSelected = true;
      nav->addSelectedModel(added);
      refreshBottomToolBarStatus();
    }
    if (collectionView_) {
      collectionView_->setHidden(true);
      collectionView_->reloadData();
    }
    shouldScrollToBottom_ = true;
    scrollCollectionViewToBottom();
    return;
  }
  // In single-select with cropping, the preview opens on the new item at index 0 or at the last
  // index; without cropping the capture is selected and finished at once.
  if (nav->allowCrop()) {
    pushPhotoPrevireViewController(newestFirst() ? 0 : static_cast<long>(models_->size()) - 1);
    return;
  }
  nav->addSelectedModel(added);
  doneButtonClick();
}

// ---- Done

void QNKVPhotoPickerController::doneButtonClick() {
  // Done is disabled first so a second tap cannot start another run while this one works.
  auto nav = picker();
  if (!nav) return;
  if (doneButton_) doneButton_->setEnabled(false);
  // A minimum count blocks finishing: with a minimum of 3 and 1 selected, %zd becomes 3 in the
  // alert text and nothing else happens.
  if (nav->minImagesCount > 0 &&
      static_cast<long>(nav->selectedModels.size()) < nav->minImagesCount) {
    std::string title = text("Select a minimum of %zd photos");
    if (auto at = title.find("%zd"); at != std::string::npos) {
      title.replace(at, 3, std::to_string(nav->minImagesCount));
    }
    nav->showAlertWithTitle(title);
    return;
  }
  cleanIsNotExistImage();
  // If cleaning deleted assets empties the selection, the callbacks get empty lists and the picker
  // is dismissed.
  if (nav->selectedModels.empty()) {
    didGetAllPhotos({}, {}, {});
    nav->dismissViewControllerAnimated(true);
    return;
  }
  nav->showProgressHUD();
  const auto selection = nav->selectedModels;
  // With onlyReturnAsset the assets go straight to the callbacks with no images or infos.
  if (nav->onlyReturnAsset) {
    std::vector<std::shared_ptr<ph::Asset>> assets;
    for (const auto& m : selection) assets.push_back(assetOf(*m));
    didGetAllPhotos({}, std::move(assets), {});
    return;
  }
  // The full run of image requests goes to DoneRun, with orientation fixing switched on and the
  // picker's photo width.
  QNKVImageManager::manager()->shouldFixOrientation = true;
  omvi::picker::DoneRun::start(self(), selection, nav->photoWidth());
}

// Hides the HUD, shows the message, and refreshes the bar, which enables Done again whenever the
// selection allows it.
void QNKVPhotoPickerController::doneFailed(const std::string& message) {
  auto nav = picker();
  if (!nav) return;
  nav->hideProgressHUD();
  nav->showAlertWithTitle(message);
  refreshBottomToolBarStatus();
}

void QNKVPhotoPickerController::videoDownloadFailed(const std::shared_ptr<ph::Asset>& asset,
                                                    const std::string& message) {
  auto nav = picker();
  if (!nav) return;
  // When the delegate handles the failure, only the HUD is hidden; otherwise the user sees the
  // message through doneFailed.
  auto delegate = nav->pickerDelegate();
  if (delegate && delegate->kv_imagePickerController_didFailToDownloadVideo(nav, asset)) {
    nav->hideProgressHUD();
    return;
  }
  doneFailed(message);
}

void QNKVPhotoPickerController::didGetAllPhotos(std::vector<std::shared_ptr<ui::Image>> photos,
                                                std::vector<std::shared_ptr<ph::Asset>> assets,
                                                std::vector<Json> infos) {
  auto nav = picker();
  if (!nav) return;
  // With autoDismiss the picker is dismissed first and the callbacks run in its completion. If the
  // page is gone by then, no callback is made.
  if (nav->autoDismiss) {
    std::weak_ptr<QNKVPhotoPickerController> weak = self();
    nav->dismissViewControllerAnimated(true, [weak, photos, assets, infos] {
      if (auto page = weak.lock()) page->callDelegateMethodWithPhotos(photos, assets, infos);
    });
    return;
  }
  callDelegateMethodWithPhotos(photos, assets, infos);
}

void QNKVPhotoPickerController::callDelegateMethodWithPhotos(
    const std::vector<std::shared_ptr<ui::Image>>& photos,
    const std::vector<std::shared_ptr<ph::Asset>>& assets, const std::vector<Json>& infos) {
  auto nav = picker();
  if (!nav) return;
  auto delegate = nav->pickerDelegate();
  const bool flag = isSelectOriginalPhoto;
  // The single-video callbacks are used only when images are not allowed, videos are allowed and
  // the maximum is 1; any other setting calls both photo delegate methods and both photo handlers,
  // in that order.
  if (nav->allowPickingImage() || !nav->allowPickingVideo() || nav->maxImagesCount() != 1) {
    if (delegate) {
      delegate->imagePickerController_didFinishPickingPhotos(nav, photos, assets, flag);
      delegate->imagePickerController_didFinishPickingPhotos_infos(nav, photos, assets, flag,
                                                                   infos);
    }
    if (nav->didFinishPickingPhotosHandle) nav->didFinishPickingPhotosHandle(photos, assets, flag);
    if (nav->didFinishPickingPhotosWithInfosHandle) {
      nav->didFinishPickingPhotosWithInfosHandle(photos, assets, flag, infos);
    }
    return;
  }
  // A single video: nothing to index when the selection came back empty.
  auto photo = photos.empty() ? nullptr : photos.front();
  auto asset = assets.empty() ? nullptr : assets.front();
  if (delegate) delegate->imagePickerController_didFinishPickingVideo(nav, photo, asset, flag);
  if (nav->didFinishPickingVideoHandle) nav->didFinishPickingVideoHandle(photo, asset);
}

// ---- Album pop-up

void QNKVPhotoPickerController::clickTitleView() {
  // Style 1 means the pop-up is open, so a tap flips between 1 and 0; the change runs on the next
  // main-queue pass.
  if (!titleView_) return;
  const long style = titleView_->style() == 1 ? 0 : 1;
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  dispatch::MainQueue::shared()->async([weak, style] {
    if (auto page = weak.lock()) page->updatePopTableViewByStyle(style);
  });
}

void QNKVPhotoPickerController::updatePopTableViewByStyle(long style) {
  // The title arrow changes at once, while the list is shown or hidden in the completion of the
  // 0.5 s animation, whose animation block is empty.
  titleView_->updateTitleView(model ? model->name() : std::string(), style);
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  ui::View::animateWithDuration(
      0.5, [] {},
      [weak, style](bool) {
        auto page = weak.lock();
        if (!page) return;
        if (style == 1) {
          page->showAlbumTableView();
        } else {
          page->hideAlbumTableView();
        }
      });
}

void QNKVPhotoPickerController::showAlbumTableView() {
  // The dimmed container, the list and the tap area are built once and reused; a tap below the
  // list closes the pop-up through the title toggle.
  if (!blackContainer_) {
    blackContainer_ = std::make_shared<ui::View>();
    blackContainer_->setBackgroundColor(ui::Color::colorWithWhite(0, 0.5));
    popTableView_ = std::make_shared<ui::TableView>(cg::Rect{}, ui::TableViewStyle::Plain);
    popTableView_->setBackgroundColor(grey(41));
    popTableView_->setTableFooterView(std::make_shared<ui::View>());
    popTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self()));
    popTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self()));
    popTableView_->registerClass<QNKVAlbumCell>(kAlbumCellIdentifier);
    emptyContainer_ = std::make_shared<ui::View>();
    std::weak_ptr<QNKVPhotoPickerController> weak = self();
    emptyContainer_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](auto&) {
      if (auto page = weak.lock()) page->clickTitleView();
    }));
  }
  const cg::Rect bounds = view()->bounds();
  blackContainer_->setFrame(bounds);
  // The list covers the top three quarters of the view; with a height of 800, the list is 600 and
  // the tap area below it is 200.
  const double listHeight = bounds.size.height * 3 / 4;
  popTableView_->setFrame({{0, 0}, {bounds.size.width, listHeight}});
  emptyContainer_->setFrame(
      {{0, listHeight}, {bounds.size.width, bounds.size.height - listHeight}});
  // hideAlbumTableView zeroes alpha and hides these views, so they are reset before being shown
  // again.
  for (const auto& v :
       std::vector<std::shared_ptr<ui::View>>{blackContainer_, popTableView_, emptyContainer_}) {
    v->setHidden(false);
    v->setAlpha(1);
  }
  popTableView_->reloadData();
  blackContainer_->addSubview(popTableView_);
  blackContainer_->addSubview(emptyContainer_);
  view()->addSubview(blackContainer_);
}

void QNKVPhotoPickerController::hideAlbumTableView() {
  // Views that were never built are skipped; the built ones are kept for the next showing.
  for (const auto& v :
       std::vector<std::shared_ptr<ui::View>>{popTableView_, emptyContainer_, blackContainer_}) {
    if (!v) continue;
    v->setFrame({});
    v->setHidden(true);
    v->setAlpha(0);
    v->removeFromSuperview();
  }
}

long QNKVPhotoPickerController::tableView_numberOfRowsInSection(ui::TableView&, long) {
  // One row for each album from the last album load.
  return static_cast<long>(albumArr.size());
}

std::optional<double> QNKVPhotoPickerController::tableView_heightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return 50.0;
}

std::shared_ptr<ui::TableViewCell> QNKVPhotoPickerController::tableView_cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<QNKVAlbumCell>(
      tableView.dequeueReusableCellWithIdentifier(kAlbumCellIdentifier, indexPath));
  if (!cell) return nullptr;
  auto nav = picker();
  if (nav) {
    cell->albumCellDidLayoutSubviewsBlock = nav->albumCellDidLayoutSubviewsBlock;
    cell->albumCellDidSetModelBlock = nav->albumCellDidSetModelBlock;
  }
  // Rows outside albumArr get the cell with only the picker's blocks set.
  const auto row = static_cast<std::size_t>(indexPath.row());
  if (row >= albumArr.size()) return cell;
  cell->setModel(albumArr[row]);
  // The check mark goes by name, so each album whose name equals the current album's name is
  // marked.
  const bool current = model && albumArr[row]->name() == model->name();
  cell->setAccessoryType(current ? ui::TableViewCellAccessoryType::Checkmark
                                 : ui::TableViewCellAccessoryType::None);
  return cell;
}

void QNKVPhotoPickerController::tableView_didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  const auto row = static_cast<std::size_t>(indexPath.row());
  if (row >= albumArr.size()) return;
  // Switching takes the album's already-loaded models with no new fetch, recomputes the camera
  // cell and the selected flags, then closes the pop-up through the title toggle.
  model = albumArr[row];
  models_ = model->models();
  showTakePhotoBtn_ = cameraCellAllowed();
  checkSelectedModels();
  clickTitleView();
  std::weak_ptr<QNKVPhotoPickerController> weak = self();
  // The reload and the scroll to the album's newest end wait until the next main-queue pass.
  dispatch::MainQueue::shared()->async([weak] {
    auto page = weak.lock();
    if (!page || !page->collectionView_) return;
    page->collectionView_->reloadData();
    page->shouldScrollToBottom_ = true;
    page->scrollCollectionViewToBottom();
  });
}
