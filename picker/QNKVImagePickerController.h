#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picker/QNKVImagePickerControllerDelegate.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/NavigationController.h"

class QNKVAlbumPickerController;
class QNKVAssetModel;
class iOS14GalleryAdapter;
namespace dispatch {
class Timer;
}
namespace ui {
class ActivityIndicatorView;
class AlertController;
class ImagePickerController;
class Button;
class Image;
class Label;
class View;
}  // namespace ui

// The navigation controller through which the user picks photos and videos: the album list as
// its root and, once the library may be read, the camera roll's grid over it. It carries every
// picker setting (the pages read them through their navigation controller; the ones fetching
// needs are pushed into the picker manager and config at once, so the last picker made wins),
// shows a tip while access is missing (polling every 0.2 s while the user has not answered) and
// a small progress HUD, and reports to its delegate and handler blocks. Main thread.
class QNKVImagePickerController : public ui::NavigationController {
 public:
  using Delegate = QNKVImagePickerControllerDelegate;

  // Made with create(); the constructor only holds the root page.
  static std::shared_ptr<QNKVImagePickerController> initWithMaxImagesCount(
      long maxImagesCount, long columnNumber, std::weak_ptr<Delegate> delegate,
      bool pushPhotoPickerVc);
  static std::shared_ptr<QNKVImagePickerController> initWithMaxImagesCount(
      long maxImagesCount, long columnNumber, std::weak_ptr<Delegate> delegate);
  static std::shared_ptr<QNKVImagePickerController> initWithMaxImagesCount(
      long maxImagesCount, std::weak_ptr<Delegate> delegate);
  static std::shared_ptr<QNKVImagePickerController> init();
  // A picker whose root is the preview pager over the given assets and their images, opened at
  // `index`; its Done dismisses the picker and then calls didFinishPickingPhotosHandle.
  static std::shared_ptr<QNKVImagePickerController> initWithSelectedAssets(
      std::vector<std::shared_ptr<ph::Asset>> assets,
      std::vector<std::shared_ptr<ui::Image>> photos, long index);
  // A picker whose root is the pager in single-photo crop mode for the one asset; its Done
  // dismisses the picker and then hands the crop and the asset to `completion`.
  static std::shared_ptr<QNKVImagePickerController> initCropTypeWithAsset(
      std::shared_ptr<ph::Asset> asset, std::shared_ptr<ui::Image> photo,
      std::function<void(const std::shared_ptr<ui::Image>& cropped,
                         const std::shared_ptr<ph::Asset>& asset)>
          completion);

  explicit QNKVImagePickerController(std::shared_ptr<QNKVAlbumPickerController> albumPage);
  // Another root page than the album list.
  explicit QNKVImagePickerController(std::shared_ptr<ui::ViewController> rootPage);
  ~QNKVImagePickerController() override;

  // Behaviour.
  long maxImagesCount() const { return maxImagesCount_; }
  // Below 1 gives 9; above 0 also shows the select button and turns crop off.
  void setMaxImagesCount(long count);
  long minImagesCount = 0;
  bool alwaysEnableDoneBtn = false;
  long columnNumber() const { return columnNumber_; }
  // Below 3 gives 2, above 5 gives 6; also the album page's and the manager's.
  void setColumnNumber(long columns);
  bool sortAscendingByModificationDate() const { return sortAscending_; }
  void setSortAscendingByModificationDate(bool ascending);
  double photoWidth() const { return photoWidth_; }
  void setPhotoWidth(double width);
  double photoPreviewMaxWidth() const { return photoPreviewMaxWidth_; }
  // Kept within 500..800.
  void setPhotoPreviewMaxWidth(double width);
  long timeout() const { return timeout_; }
  // Seconds, kept within 5..60.
  void setTimeout(long seconds);
  bool allowPickingOriginalPhoto = true;
  bool isSelectOriginalPhoto = false;
  bool allowPickingImage() const { return allowPickingImage_; }
  // Also the config's; no also switches the camera's photo mode off.
  void setAllowPickingImage(bool allow);
  bool allowPickingVideo() const { return allowPickingVideo_; }
  void setAllowPickingVideo(bool allow);
  bool allowPickingMultipleVideo = false;
  bool allowPickingGif = false;
  bool allowTakePicture = true;
  bool allowTakeVideo = true;
  double videoMaximumDuration = 600;
  bool allowPreview = true;
  bool autoDismiss = true;
  bool onlyReturnAsset = false;
  bool showSelectedIndex() const { return showSelectedIndex_; }
  // Also the config's; yes also makes the selected image a filled circle in the theme colour.
  void setShowSelectedIndex(bool show);
  bool showPhotoCannotSelectLayer() const { return showPhotoCannotSelectLayer_; }
  void setShowPhotoCannotSelectLayer(bool show);
  ui::Color cannotSelectLayerColor;
  long minPhotoWidthSelectable() const { return minPhotoWidthSelectable_; }
  void setMinPhotoWidthSelectable(long pixels);
  long minPhotoHeightSelectable() const { return minPhotoHeightSelectable_; }
  void setMinPhotoHeightSelectable(long pixels);
  bool hideWhenCanNotSelect() const { return hideWhenCanNotSelect_; }
  void setHideWhenCanNotSelect(bool hide);
  bool showSelectBtn() const { return showSelectBtn_; }
  // No is refused while two or more items may be picked.
  void setShowSelectBtn(bool show);
  bool allowCrop() const { return allowCrop_; }
  // Stored off while two or more items may be picked; yes switches full size and GIFs off.
  void setAllowCrop(bool allow);
  cg::Rect cropRect() const { return cropRect_; }
  cg::Rect cropRectPortrait() const { return cropRectPortrait_; }
  cg::Rect cropRectLandscape() const { return cropRectLandscape_; }
  void setCropRect(const cg::Rect& rect);
  bool needCircleCrop = false;
  long circleCropRadius() const { return circleCropRadius_; }
  // Also a square crop of twice the radius in the middle of the view.
  void setCircleCropRadius(long radius);
  const std::vector<std::shared_ptr<ph::Asset>>& selectedAssets() const { return selectedAssets_; }
  // Each becomes a selected model.
  void setSelectedAssets(std::vector<std::shared_ptr<ph::Asset>> assets);
  std::vector<std::shared_ptr<QNKVAssetModel>> selectedModels;
  std::vector<std::string> selectedAssetIds;
  long statusBarStyle = 1;
  bool isStatusBarDefault() const { return statusBarStyle == 0; }
  void setIsStatusBarDefault(bool isDefault) { statusBarStyle = isDefault ? 0 : 1; }
  bool needShowStatusBar = true;
  const std::optional<std::string>& preferredLanguage() const { return preferredLanguage_; }
  void setPreferredLanguage(std::optional<std::string> language);
  std::shared_ptr<Delegate> pickerDelegate() const { return pickerDelegate_.lock(); }
  void setPickerDelegate(std::weak_ptr<Delegate> delegate);
  std::shared_ptr<ui::ViewController> photoPickerVc;
  std::shared_ptr<QNKVAlbumPickerController> albumPickerVc;
  std::shared_ptr<iOS14GalleryAdapter> adapter;

  // Appearance.
  std::optional<ui::Color> naviBgColor() const { return naviBgColor_; }
  void setNaviBgColor(std::optional<ui::Color> color);
  void setNaviTitleColor(ui::Color color);
  void setNaviTitleFont(ui::Font font);
  ui::Color naviTitleColor() const { return naviTitleColor_; }
  ui::Font naviTitleFont() const { return naviTitleFont_; }
  ui::Color barItemTextColor = ui::Color::whiteColor();
  ui::Font barItemTextFont = ui::Font::systemFontOfSize(15);
  ui::Color oKButtonTitleColorNormal = ui::Color::whiteColor();
  ui::Color oKButtonTitleColorDisabled = ui::Color::grayColor();
  ui::Color iconThemeColor() const { return iconThemeColor_; }
  // Also remakes the default images.
  void setIconThemeColor(ui::Color color);
  std::string doneBtnTitleStr;
  std::string cancelBtnTitleStr;
  std::string previewBtnTitleStr;
  std::string fullImageBtnTitleStr;
  std::string settingBtnTitleStr;
  std::string processHintStr;
  // Setting a name loads its image from the picker bundle.
  void setTakePictureImageName(std::string name);
  void setPhotoSelImageName(std::string name);
  void setPhotoDefImageName(std::string name);
  void setPhotoOriginSelImageName(std::string name);
  void setPhotoOriginDefImageName(std::string name);
  void setPhotoPreviewOriginDefImageName(std::string name);
  void setPhotoNumberIconImageName(std::string name);
  std::shared_ptr<ui::Image> takePictureImage, photoSelImage, photoDefImage, photoOriginSelImage,
      photoOriginDefImage, photoPreviewOriginDefImage, photoNumberIconImage;

  // Customisation blocks.
  std::function<void(const std::shared_ptr<ui::Button>&)> navLeftBarButtonSettingBlock;
  using CellBlock = std::function<void(const std::shared_ptr<ui::View>& cell,
                                       const std::shared_ptr<ui::View>& imageView,
                                       const std::shared_ptr<ui::View>& label)>;
  // Given the grid's system camera before it is shown.
  std::function<void(const std::shared_ptr<ui::ImagePickerController>&)>
      uiImagePickerControllerSettingBlock;
  CellBlock albumCellDidSetModelBlock;
  CellBlock albumCellDidLayoutSubviewsBlock;
  CellBlock assetCellDidSetModelBlock;
  CellBlock assetCellDidLayoutSubviewsBlock;
  // The preview pages' views as their hooks get them; slots a page has no view for stay empty.
  struct PhotoPreviewPageViews {
    std::shared_ptr<ui::View> collectionView, naviBar, backButton, selectButton, indexLabel,
        toolBar, originalPhotoButton, originalPhotoLabel, doneButton, numberImageView, numberLabel;
  };
  std::function<void(const PhotoPreviewPageViews&)> photoPreviewPageUIConfigBlock;
  std::function<void(const PhotoPreviewPageViews&)> photoPreviewPageDidLayoutSubviewsBlock;
  std::function<void(const std::shared_ptr<ui::View>& cropView)> cropViewSettingBlock;
  using GifPageBlock = std::function<void(const std::shared_ptr<ui::View>& toolBar,
                                          const std::shared_ptr<ui::Button>& doneButton)>;
  GifPageBlock gifPreviewPageUIConfigBlock;
  GifPageBlock gifPreviewPageDidLayoutSubviewsBlock;
  using VideoPageBlock = std::function<void(const std::shared_ptr<ui::Button>& playButton,
                                            const std::shared_ptr<ui::View>& toolBar,
                                            const std::shared_ptr<ui::Button>& doneButton)>;
  VideoPageBlock videoPreviewPageUIConfigBlock;
  VideoPageBlock videoPreviewPageDidLayoutSubviewsBlock;

  // Result handlers, after the delegate's callbacks of the same event.
  std::function<void(const Delegate::Images&, const Delegate::Assets&, bool)>
      didFinishPickingPhotosHandle;
  std::function<void(const Delegate::Images&, const Delegate::Assets&, bool,
                     const std::vector<Json>&)>
      didFinishPickingPhotosWithInfosHandle;
  std::function<void()> imagePickerControllerDidCancelHandle;
  std::function<void(const std::shared_ptr<ui::Image>&, const std::shared_ptr<ph::Asset>&)>
      didFinishPickingVideoHandle;
  std::function<void(const std::shared_ptr<ui::Image>&, const std::shared_ptr<ph::Asset>&)>
      didFinishPickingGifImageHandle;

  // For the pages.
  std::shared_ptr<ui::AlertController> showAlertWithTitle(const std::string& title);
  void hideAlertView(const std::shared_ptr<ui::AlertController>& alert);
  void showProgressHUD();
  // A timed HUD hides itself after `timeout` seconds.
  void showProgressHUD(bool timed);
  void hideProgressHUD();
  bool isProgressHUDShown() const;
  void addSelectedModel(const std::shared_ptr<QNKVAssetModel>& model);
  void removeSelectedModel(const std::shared_ptr<QNKVAssetModel>& model);
  // The given assets of a preview opened with images: appended, or the first equal one removed.
  void addSelectedAsset(const std::shared_ptr<ph::Asset>& asset);
  void removeSelectedAsset(const std::shared_ptr<ph::Asset>& asset);
  void cancelButtonClick();
  void callDelegateMethod();
  void pushPhotoPickerVc();
  bool didPushPhotoPickerVc() const { return didPushPhotoPickerVc_; }
  void settingBtnClick();
  // A rounded rectangle of the whole size at the screen scale; the theme colour without one.
  std::shared_ptr<ui::Image> createImageWithColor(std::optional<ui::Color> color, cg::Size size,
                                                  double radius) const;
  void configDefaultSetting();
  void configDefaultImageName();
  void configDefaultBtnTitle();
  void observeAuthrizationStatusChange();
  // The authorisation tip while access is missing.
  std::shared_ptr<ui::Label> tipLabel() const { return tipLabel_; }
  std::shared_ptr<ui::Button> settingBtn() const { return settingBtn_; }

  void pushViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated);

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void viewWillTransitionToSize(const cg::Size& size) override;
  bool shouldAutorotate() const override { return false; }
  ui::StatusBarStyle preferredStatusBarStyle() const override;

 private:
  std::shared_ptr<QNKVImagePickerController> self();
  void setUp(long maxImagesCount, long columnNumber, std::weak_ptr<Delegate> delegate,
             bool pushPhotoPickerVc);
  void showAuthorizationTip();
  void scheduleAuthorizationPoll();
  std::shared_ptr<ui::Image> imageNamed(const std::string& name) const;
  void applyTitleAttributes();

  std::shared_ptr<QNKVAlbumPickerController> albumPage_;
  long maxImagesCount_ = 9;
  long columnNumber_ = 4;
  bool sortAscending_ = true;
  double photoWidth_ = 828;
  double photoPreviewMaxWidth_ = 600;
  long timeout_ = 15;
  bool allowPickingImage_ = true;
  bool allowPickingVideo_ = true;
  bool showSelectedIndex_ = false;
  bool showPhotoCannotSelectLayer_ = false;
  long minPhotoWidthSelectable_ = 0;
  long minPhotoHeightSelectable_ = 0;
  bool hideWhenCanNotSelect_ = false;
  bool showSelectBtn_ = true;
  bool allowCrop_ = false;
  cg::Rect cropRect_, cropRectPortrait_, cropRectLandscape_;
  long circleCropRadius_ = 0;
  std::vector<std::shared_ptr<ph::Asset>> selectedAssets_;
  std::optional<std::string> preferredLanguage_;
  std::weak_ptr<Delegate> pickerDelegate_;
  std::optional<ui::Color> naviBgColor_;
  ui::Color naviTitleColor_ = ui::Color::whiteColor();
  ui::Font naviTitleFont_ = ui::Font::systemFontOfSize(17);
  ui::Color iconThemeColor_;
  std::string photoSelImageName_;

  bool pushPhotoPickerVc_ = true;
  bool didPushPhotoPickerVc_ = false;
  std::shared_ptr<ui::Label> tipLabel_;
  std::shared_ptr<ui::Button> settingBtn_;
  std::unique_ptr<dispatch::Timer> timer_;
  std::shared_ptr<ui::Button> hudButton_;
  std::shared_ptr<ui::View> hudContainer_;
  std::shared_ptr<ui::ActivityIndicatorView> hudIndicator_;
  std::shared_ptr<ui::Label> hudLabel_;
  unsigned long hudShowing_ = 0;
};
