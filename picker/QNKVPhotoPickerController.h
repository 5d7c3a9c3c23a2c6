#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picker/PhotoEditing.h"
#include "platform/foundation/Json.h"
#include "platform/photos/PhotosTypes.h"
#include "platform/uikit/CollectionViewDataSource.h"
#include "platform/uikit/CollectionViewDelegate.h"
#include "platform/uikit/ImagePickerControllerDelegate.h"
#include "platform/uikit/TableViewDataSource.h"
#include "platform/uikit/TableViewDelegate.h"
#include "platform/uikit/ViewController.h"

class DZKVPhotoTitleView;
class PGGalleryOption;
class QNKVAlbumModel;
class QNKVAssetModel;
class QNKVCollectionView;
class QNKVImagePickerController;
class iOS14GalleryAdapter;
namespace omvi::picker {
class DoneRun;
}
namespace ph {
class Asset;
}
namespace ui {
class AlertController;
class Button;
class CollectionViewFlowLayout;
class ImagePickerController;
class ImageView;
class Label;
class TableView;
class View;
}  // namespace ui

// The picker's grid of one album's photos and videos: album pop-up under the title, select
// buttons up to the picker's maximum, the camera and limited-library add cells, the bottom bar
// with full-size toggle and Done, and in crop mode a tap that opens the crop-to-size editor.
// Reads its settings from its navigation controller (the picker). Main thread; albums and assets
// load on a global queue.
class QNKVPhotoPickerController : public ui::ViewController,
                                  public ui::CollectionViewDataSource,
                                  public ui::CollectionViewDelegate,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public ui::ImagePickerControllerDelegate,
                                  public MZPhotoEditingControllerDelegate {
 public:
  static constexpr const char* kAssetCellIdentifier = "KVAssetCell";
  static constexpr const char* kCameraCellIdentifier = "KVAssetCameraCell";
  static constexpr const char* kAddCellIdentifier = "QNKVAddTableViewCell";
  static constexpr const char* kAlbumCellIdentifier = "KVAlbumCell";

  QNKVPhotoPickerController();
  ~QNKVPhotoPickerController() override;

  std::shared_ptr<QNKVAlbumModel> model;
  std::vector<std::shared_ptr<QNKVAlbumModel>> albumArr;
  long columnNumber = 4;
  bool isFirstAppear = false;
  bool isSelectOriginalPhoto = false;
  bool useCachedImage = false;
  ph::AuthorizationStatus status = ph::AuthorizationStatus::NotDetermined;
  std::shared_ptr<iOS14GalleryAdapter> adapter;
  std::string doneButtonTitle;

  // The album's items in grid order; nothing until fetched.
  const std::optional<std::vector<std::shared_ptr<QNKVAssetModel>>>& models() const {
    return models_;
  }
  bool isLimited() const;
  bool isCropMode() const;
  bool showTakePhotoBtn() const { return showTakePhotoBtn_; }

  void doneButtonClick();
  void refreshBottomToolBarStatus();
  void goEditPhotoPage(const std::shared_ptr<PGGalleryOption>& option, long index);
  // Opens the preview page at the item (nothing: the selection). The preview page does not exist
  // yet, so this does nothing; the thumbnail tap and the preview button come here.
  void pushPhotoPrevireViewController(std::optional<long> currentIndex);
  // Opens the video page for a video when several videos may not be picked; not built yet.
  void pushVideoPlayerController(const std::shared_ptr<QNKVAssetModel>& model);
  void didGetAllPhotos(std::vector<std::shared_ptr<ui::Image>> photos,
                       std::vector<std::shared_ptr<ph::Asset>> assets, std::vector<Json> infos);
  void previewButtonClick();
  void originalPhotoButtonClick();
  void navLeftBarButtonClick();
  void clickTitleView();
  void takePhoto();
  void goSystemSetting();
  void loadLocalAssets(bool reload);
  void didChangeStatusBarOrientationNotification();

  // Views, for tests and page hooks.
  const std::shared_ptr<QNKVCollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<ui::View>& bottomToolBar() const { return bottomToolBar_; }
  const std::shared_ptr<ui::Button>& doneButton() const { return doneButton_; }
  const std::shared_ptr<ui::Button>& previewButton() const { return previewButton_; }
  const std::shared_ptr<ui::Button>& originalPhotoButton() const { return originalPhotoButton_; }
  const std::shared_ptr<DZKVPhotoTitleView>& titleView() const { return titleView_; }
  const std::shared_ptr<ui::TableView>& popTableView() const { return popTableView_; }
  const std::shared_ptr<ui::ImagePickerController>& imagePickerVc() const { return imagePickerVc_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool prefersStatusBarHidden() const override { return false; }
  ui::StatusBarStyle preferredStatusBarStyle() const override;

  long collectionView_numberOfItemsInSection(ui::CollectionView& collectionView,
                                             long section) override;
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(
      ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
  void collectionView_didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                               const ui::IndexPath& indexPath) override;
  void collectionView_didEndDisplayingCell_forItemAtIndexPath(
      ui::CollectionView& collectionView, ui::CollectionViewCell& cell,
      const ui::IndexPath& indexPath) override;

  long tableView_numberOfRowsInSection(ui::TableView& tableView, long section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(
      ui::TableView& tableView, const ui::IndexPath& indexPath) override;
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView& tableView,
                                                          const ui::IndexPath& indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView& tableView,
                                         const ui::IndexPath& indexPath) override;

  void imagePickerController_didFinishPickingMediaWithInfo(
      const std::shared_ptr<ui::ImagePickerController>& picker,
      const ui::ImagePickerMediaInfo& info) override;
  void imagePickerControllerDidCancel(
      const std::shared_ptr<ui::ImagePickerController>& picker) override;

 private:
  // A run of Done reports back through the picker and doneFailed.
  friend class omvi::picker::DoneRun;

  std::shared_ptr<QNKVPhotoPickerController> self();
  std::shared_ptr<QNKVImagePickerController> picker() const;
  bool newestFirst() const;
  bool cameraCellAllowed() const;
  void fetchAssetModels();
  void initSubviews();
  void checkSelectedModels();
  void cleanIsNotExistImage();
  void configCollectionView();
  void configBottomToolBar();
  void scrollCollectionViewToBottom();
  void setUseCachedImageAndReloadData();
  void applyColourScheme();
  void selectModel(const std::shared_ptr<QNKVAssetModel>& model, bool wasSelected,
                   ui::Button* button);
  void updatePopTableViewByStyle(long style);
  void showAlbumTableView();
  void hideAlbumTableView();
  void pushImagePickerController();
  void reloadPhotoArrayWithMediaType(const std::string& mediaType);
  void callDelegateMethodWithPhotos(const std::vector<std::shared_ptr<ui::Image>>& photos,
                                    const std::vector<std::shared_ptr<ph::Asset>>& assets,
                                    const std::vector<Json>& infos);
  // A Done run that cannot finish: the HUD and the sync alert go, the user hears why, and Done
  // may be tried again.
  void doneFailed(const std::string& message);
  // A Done run whose video could not be downloaded: the delegate is told (and answers whether it
  // took it); else as doneFailed.
  void videoDownloadFailed(const std::shared_ptr<ph::Asset>& asset, const std::string& message);
  double toolBarHeight() const;

  std::optional<std::vector<std::shared_ptr<QNKVAssetModel>>> models_;
  std::shared_ptr<DZKVPhotoTitleView> titleView_;
  std::shared_ptr<ui::TableView> popTableView_;
  std::shared_ptr<ui::View> blackContainer_;
  std::shared_ptr<ui::View> emptyContainer_;
  std::shared_ptr<QNKVCollectionView> collectionView_;
  std::shared_ptr<ui::CollectionViewFlowLayout> layout_;
  std::shared_ptr<ui::ImagePickerController> imagePickerVc_;
  std::shared_ptr<ui::View> bottomToolBar_;
  std::shared_ptr<ui::Button> previewButton_;
  std::shared_ptr<ui::Button> originalPhotoButton_;
  std::shared_ptr<ui::Button> doneButton_;
  std::shared_ptr<ui::View> divideLine_;
  bool shouldScrollToBottom_ = false;
  bool showTakePhotoBtn_ = false;
  double offsetItemCount_ = 0;
  std::vector<std::shared_ptr<ui::AlertController>> doneAlerts_;
};
