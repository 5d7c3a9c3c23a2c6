#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "picker/PhotoEditing.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/CollectionViewDataSource.h"
#include "platform/uikit/CollectionViewDelegate.h"
#include "platform/uikit/ViewController.h"

class QNKVAssetModel;
class QNKVImagePickerController;
class QNKVPhotoPreviewCell;
namespace ph {
class Asset;
}
namespace ui {
class AlertController;
class Button;
class CollectionView;
class CollectionViewFlowLayout;
class Image;
class Label;
class View;
}  // namespace ui

// The picker's full-screen pager: one page per model (W + 20 wide, from x -10, so a black gap
// shows between pages), a top bar with back, select and the selection number, and a tool bar
// with Edit, Full image and Done. In the picker's single-photo crop mode a fixed crop frame
// shades the rest of the page. Main thread.
class QNKVPhotoPreviewController : public ui::ViewController,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegate,
                                   public MZPhotoEditingControllerDelegate {
 public:
  static constexpr const char* kPhotoCellIdentifier = "KVPhotoPreviewCell";
  static constexpr const char* kVideoCellIdentifier = "KVVideoPreviewCell";
  static constexpr const char* kGifCellIdentifier = "KVGifPreviewCell";

  ~QNKVPhotoPreviewController() override;

  std::vector<std::shared_ptr<QNKVAssetModel>> models;
  long currentIndex = 0;
  bool isSelectOriginalPhoto = false;
  const std::vector<std::shared_ptr<ui::Image>>& photos() const { return photos_; }
  // Also keeps the given images for preview-mode select and deselect.
  void setPhotos(std::vector<std::shared_ptr<ui::Image>> photos);
  // Pages over the picker's selection (what an empty page shows); the picker's initialisers call
  // it once they have set the selection, which may come after the page has loaded.
  void takeSelection(const QNKVImagePickerController& picker);

  std::function<void(const std::shared_ptr<QNKVAssetModel>& model, long index)> editPhotoImageBlock;
  std::function<void(bool isSelectOriginalPhoto)> backButtonClickBlock;
  std::function<void(bool isSelectOriginalPhoto)> doneButtonClickBlock;
  std::function<void(const std::shared_ptr<ui::Image>& cropped,
                     const std::shared_ptr<ph::Asset>& asset)>
      doneButtonClickBlockCropMode;
  std::function<void(const std::vector<std::shared_ptr<ui::Image>>& photos,
                     const std::vector<std::shared_ptr<ph::Asset>>& assets,
                     bool isSelectOriginalPhoto)>
      doneButtonClickBlockWithPreviewType;

  // Actions.
  void backButtonClick();
  void select(ui::Button& selectButton);
  void originalPhotoButtonClick();
  void editPhotoButtonClick();
  void doneButtonClick();
  void didTapPreviewCell();
  void refreshNaviBarAndBottomBarState();
  // The full edit's answers: an edit, or nothing when confirmed unchanged.
  void mz_PhotoEditingController_didFinishPhotoEdit(
      const Editor& editor, const std::shared_ptr<MZPhotoEdit>& edit) override;
  bool mz_PhotoEditingControllerDidCancel(const Editor& editor) override;

  // Views, for the picker's hooks and for tests.
  const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<ui::CollectionViewFlowLayout>& layout() const { return layout_; }
  const std::shared_ptr<ui::View>& naviBar() const { return naviBar_; }
  const std::shared_ptr<ui::Button>& backButton() const { return backButton_; }
  const std::shared_ptr<ui::Button>& selectButton() const { return selectButton_; }
  const std::shared_ptr<ui::Label>& indexLabel() const { return indexLabel_; }
  const std::shared_ptr<ui::View>& toolBar() const { return toolBar_; }
  const std::shared_ptr<ui::Button>& editButton() const { return editButton_; }
  const std::shared_ptr<ui::Button>& originalPhotoButton() const { return originalPhotoButton_; }
  const std::shared_ptr<ui::Button>& doneButton() const { return doneButton_; }
  const std::shared_ptr<ui::View>& cropBgView() const { return cropBgView_; }
  const std::shared_ptr<ui::View>& cropView() const { return cropView_; }
  const std::shared_ptr<ui::AlertController>& alertView() const { return alertView_; }
  bool isHideNaviBar() const { return isHideNaviBar_; }
  // The download progress last reported for the asset (0 when none was).
  double progressForModel(const QNKVAssetModel& model) const;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  bool prefersStatusBarHidden() const override { return true; }

  long collectionView_numberOfItemsInSection(ui::CollectionView& collectionView,
                                             long section) override;
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(
      ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
  void collectionView_willDisplayCell_forItemAtIndexPath(ui::CollectionView& collectionView,
                                                         ui::CollectionViewCell& cell,
                                                         const ui::IndexPath& indexPath) override;
  void collectionView_didEndDisplayingCell_forItemAtIndexPath(
      ui::CollectionView& collectionView, ui::CollectionViewCell& cell,
      const ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;

 private:
  std::shared_ptr<QNKVPhotoPreviewController> self();
  std::shared_ptr<QNKVImagePickerController> picker() const;
  std::shared_ptr<QNKVAssetModel> currentModel() const;
  void configCollectionView();
  void configCustomNaviBar();
  void configBottomToolBar();
  void configCropView();
  void callPageBlock(bool didLayout);
  void refreshSelectButtonImageViewContentMode();
  void cellReportedProgress(const std::weak_ptr<QNKVPhotoPreviewCell>& cell,
                            const std::string& assetId, double progress);
  // The image the editors start from: the model's edit, else the library's full data.
  void withEditImage(const std::shared_ptr<QNKVAssetModel>& model,
                     std::function<void(std::shared_ptr<ui::Image>)> then);
  void pushEditor(const std::shared_ptr<omvi::picker::PhotoEditing>& editor);
  bool isCropMode() const;

  std::vector<std::shared_ptr<ui::Image>> photos_;
  std::vector<std::shared_ptr<ui::Image>> photosTemp_;
  std::vector<std::shared_ptr<ph::Asset>> assetsTemp_;
  bool isHideNaviBar_ = false;
  std::map<std::string, double> progress_;
  std::shared_ptr<ui::AlertController> alertView_;
  double offsetItemCount_ = 0;
  std::shared_ptr<ui::CollectionView> collectionView_;
  std::shared_ptr<ui::CollectionViewFlowLayout> layout_;
  std::shared_ptr<ui::View> naviBar_;
  std::shared_ptr<ui::Button> backButton_;
  std::shared_ptr<ui::Button> selectButton_;
  std::shared_ptr<ui::Label> indexLabel_;
  std::shared_ptr<ui::View> toolBar_;
  std::shared_ptr<ui::Button> editButton_;
  std::shared_ptr<ui::Button> originalPhotoButton_;
  std::shared_ptr<ui::Button> doneButton_;
  std::shared_ptr<ui::View> cropBgView_;
  std::shared_ptr<ui::View> cropView_;
  cg::Size croppedLayoutSize_;
};
