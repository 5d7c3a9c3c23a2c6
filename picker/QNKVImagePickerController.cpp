/*
 * Sets up and runs the picker's navigation stack. Normally the album list is the root and the
 * photo grid is pushed over it once access is authorised; for reviewing a given selection or
 * cropping one photo, a preview page is the root instead. `setUp` applies defaults through the
 * setters, which copy many values into the shared image manager and picker config so that pages
 * without access to the controller see them. Without authorisation it shows a tip and a settings
 * button, polls the status while it is undetermined, and pushes the grid once access is granted.
 * It also keeps the selection lists, a timed progress HUD and the portrait and landscape crop
 * rectangles.
 */
#include "picker/QNKVImagePickerController.h"

#include <algorithm>
#include <chrono>

#include "picker/Bundle.h"
#include "picker/PGGalleryOption.h"
#include "picker/PreviewChrome.h"
#include "picker/QNKVAlbumModel.h"
#include "picker/QNKVAlbumPickerController.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVCommonTools.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerConfig.h"
#include "picker/QNKVPhotoPickerController.h"
#include "picker/QNKVPhotoPreviewController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertAction.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

namespace {

// The gap between authorisation checks while the user has not yet answered the system prompt.
constexpr auto kPollInterval = std::chrono::milliseconds(200);

std::string bundleText(const std::string& key) {
  return omvi::picker::Bundle::qnkv_localizedStringForKey(key);
}

}  // namespace

// The album page is both the navigation root and `albumPage_`, so the authorisation path can
// rebuild its table later.
QNKVImagePickerController::QNKVImagePickerController(
    std::shared_ptr<QNKVAlbumPickerController> albumPage)
    : ui::NavigationController(albumPage), albumPage_(std::move(albumPage)) {}

// With any other root `albumPage_` stays empty, so the album refresh after authorisation is
// skipped.
QNKVImagePickerController::QNKVImagePickerController(std::shared_ptr<ui::ViewController> rootPage)
    : ui::NavigationController(std::move(rootPage)) {}

QNKVImagePickerController::~QNKVImagePickerController() = default;

// Needs the controller to be owned by a shared_ptr already. This is why every factory calls
// `setUp`, which reaches this through the push and tip code, only after `make_shared` returns.
std::shared_ptr<QNKVImagePickerController> QNKVImagePickerController::self() {
  return std::static_pointer_cast<QNKVImagePickerController>(shared_from_this());
}

std::shared_ptr<QNKVImagePickerController> QNKVImagePickerController::initWithMaxImagesCount(
    long maxImagesCount, long columnNumber, std::weak_ptr<Delegate> delegate,
    bool pushPhotoPickerVc) {
  // The album page gets the raw column count here; `setUp` then clamps it through
  // `setColumnNumber`, which overwrites this value.
  auto albumPage = std::make_shared<QNKVAlbumPickerController>();
  albumPage->isFirstAppear = true;
  albumPage->columnNumber = columnNumber;
  auto picker = std::make_shared<QNKVImagePickerController>(albumPage);
  picker->setUp(maxImagesCount, columnNumber, std::move(delegate), pushPhotoPickerVc);
  return picker;
}

std::shared_ptr<QNKVImagePickerController> QNKVImagePickerController::initWithMaxImagesCount(
    long maxImagesCount, long columnNumber, std::weak_ptr<Delegate> delegate) {
  return initWithMaxImagesCount(maxImagesCount, columnNumber, std::move(delegate), true);
}

std::shared_ptr<QNKVImagePickerController> QNKVImagePickerController::initWithMaxImagesCount(
    long maxImagesCount, std::weak_ptr<Delegate> delegate) {
  // Defaults to four columns, with the grid pushed over the album list.
  return initWithMaxImagesCount(maxImagesCount, 4, std::move(delegate), true);
}

std::shared_ptr<QNKVImagePickerController> QNKVImagePickerController::init() {
  // Nine images at most, four columns and no delegate.
  return initWithMaxImagesCount(9, {});
}

std::shared_ptr<QNKVImagePickerController> QNKVImagePickerController::initWithSelectedAssets(
    std::vector<std::shared_ptr<ph::Asset>> assets, std::vector<std::shared_ptr<ui::Image>> photos,
    long index) {
  auto preview = std::make_shared<QNKVPhotoPreviewController>();
  auto picker = std::make_shared<QNKVImagePickerController>(
      std::static_pointer_cast<ui::ViewController>(preview));
  // Passing false for pushing the grid keeps the preview as the only page. The selection is set
  // before the preview takes it from the picker.
  picker->setUp(9, 4, {}, false);
  picker->setSelectedAssets(std::move(assets));
  preview->takeSelection(*picker);
  preview->setPhotos(std::move(photos));
  preview->currentIndex = index;
  // A weak capture, because the picker owns the preview, which owns this block. Inside the
  // dismissal completion, the strong `p` keeps the picker alive until the handler has run.
  std::weak_ptr<QNKVImagePickerController> weak = picker;
  preview->doneButtonClickBlockWithPreviewType =
      [weak](const Delegate::Images& images, const Delegate::Assets& chosen, bool original) {
        auto p = weak.lock();
        if (!p) return;
        // The finish handler is called only after the dismissal has ended.
        p->dismissViewControllerAnimated(true, [p, images, chosen, original] {
          if (p->didFinishPickingPhotosHandle)
            p->didFinishPickingPhotosHandle(images, chosen, original);
        });
      };
  return picker;
}

std::shared_ptr<QNKVImagePickerController> QNKVImagePickerController::initCropTypeWithAsset(
    std::shared_ptr<ph::Asset> asset, std::shared_ptr<ui::Image> photo,
    std::function<void(const std::shared_ptr<ui::Image>&, const std::shared_ptr<ph::Asset>&)>
        completion) {
  auto preview = std::make_shared<QNKVPhotoPreviewController>();
  auto picker = std::make_shared<QNKVImagePickerController>(
      std::static_pointer_cast<ui::ViewController>(preview));
  // One image at most, so `setAllowCrop(true)` keeps crop on. It also turns original-photo and GIF
  // picking off.
  picker->setUp(1, 4, {}, false);
  picker->setAllowCrop(true);
  // A null asset leaves the selection empty rather than holding a null entry.
  if (asset) picker->setSelectedAssets({asset});
  preview->takeSelection(*picker);
  if (photo) preview->setPhotos({photo});
  preview->currentIndex = 0;
  std::weak_ptr<QNKVImagePickerController> weak = picker;
  preview->doneButtonClickBlockCropMode = [weak, completion](
                                              const std::shared_ptr<ui::Image>& cropped,
                                              const std::shared_ptr<ph::Asset>& chosen) {
    auto p = weak.lock();
    if (!p) return;
    p->dismissViewControllerAnimated(true, [p, completion, cropped, chosen] {
      if (completion) completion(cropped, chosen);
    });
  };
  return picker;
}

// `setMaxImagesCount` runs before anything that reads `maxImagesCount_`. `configDefaultSetting`
// fills the button titles before `showAuthorizationTip` uses `settingBtnTitleStr`.
// `allowTakePicture` and `allowTakeVideo` are set after the picking setters, because those setters
// can only clear them.
void QNKVImagePickerController::setUp(long maxImagesCount, long columnNumber,
                                      std::weak_ptr<Delegate> delegate, bool pushGrid) {
  pushPhotoPickerVc_ = pushGrid;
  setMaxImagesCount(maxImagesCount);
  setPickerDelegate(std::move(delegate));
  selectedAssets_.clear();
  allowPickingOriginalPhoto = true;
  setAllowPickingVideo(true);
  setAllowPickingImage(true);
  allowTakePicture = true;
  allowTakeVideo = true;
  videoMaximumDuration = 600;
  setSortAscendingByModificationDate(true);
  autoDismiss = true;
  setColumnNumber(columnNumber);
  configDefaultSetting();
  navLeftBarButtonSettingBlock = [](const std::shared_ptr<ui::Button>&) {};
  // Asks the user when the status is not determined yet.
  if (QNKVImageManager::manager()->authorizationStatusAuthorized()) {
    pushPhotoPickerVc();
  } else {
    showAuthorizationTip();
  }
}

// Puts a centred label and a settings button on the navigation view. The app's display name, or
// its bundle name when that is empty, replaces only the first "%@" in the localised text. A text
// without "%@" is shown unchanged.
void QNKVImagePickerController::showAuthorizationTip() {
  auto view = this->view();
  double width = view->bounds().size.width;
  Json info = QNKVCommonTools::kv_getInfoDictionary();
  std::string appName = info.value("CFBundleDisplayName", "");
  if (appName.empty()) appName = info.value("CFBundleName", "");
  std::string tip =
      bundleText("Allow %@ to access your album in \"Settings -> Privacy -> Photos\"");
  if (auto at = tip.find("%@"); at != std::string::npos) tip.replace(at, 2, appName);
  tipLabel_ = std::make_shared<ui::Label>(cg::Rect{{8, 120}, {width - 16, 60}});
  tipLabel_->setTextAlignment(ui::TextAlignment::Center);
  tipLabel_->setNumberOfLines(0);
  tipLabel_->setFont(ui::Font::systemFontOfSize(16));
  tipLabel_->setTextColor(ui::Color::blackColor());
  tipLabel_->setText(tip);
  view->addSubview(tipLabel_);

  settingBtn_ = ui::Button::buttonWithType(ui::ButtonType::System);
  settingBtn_->setTitle(settingBtnTitleStr, ui::kControlStateNormal);
  settingBtn_->setFrame(cg::Rect{{0, 180}, {width, 44}});
  settingBtn_->titleLabel()->setFont(ui::Font::systemFontOfSize(18));
  // A weak capture, so the button's target does not keep the picker alive.
  std::weak_ptr<QNKVImagePickerController> weak = self();
  settingBtn_->addTarget(
      [weak](ui::Control&) {
        if (auto picker = weak.lock()) picker->settingBtnClick();
      },
      ui::kControlEventTouchUpInside);
  view->addSubview(settingBtn_);
  // Only an unanswered status is polled. For any other status the tip and button stay as they are.
  if (QNKVImageManager::authorizationStatus() == ph::AuthorizationStatus::NotDetermined) {
    scheduleAuthorizationPoll();
  }
}

// Each poll makes a new timer and then the handler schedules the next one, so one check is pending
// at a time. Assigning `timer_` drops the previous timer.
void QNKVImagePickerController::scheduleAuthorizationPoll() {
  std::weak_ptr<QNKVImagePickerController> weak = self();
  timer_ = std::make_unique<dispatch::Timer>(
      dispatch::MainQueue::shared(), kPollInterval,
      [weak] {
        if (auto picker = weak.lock()) picker->observeAuthrizationStatusChange();
      },
      false);
}

void QNKVImagePickerController::observeAuthrizationStatusChange() {
  // The current timer is cancelled, and the next check is scheduled first while the status is
  // still unanswered. `authorizationStatusAuthorized` may then prompt the user.
  if (timer_) timer_->cancel();
  if (QNKVImageManager::authorizationStatus() == ph::AuthorizationStatus::NotDetermined) {
    scheduleAuthorizationPoll();
  }
  if (!QNKVImageManager::manager()->authorizationStatusAuthorized()) return;
  // Once authorised, the tip and button are removed and the grid is pushed. The album table is
  // rebuilt only if the album list is the visible page.
  if (tipLabel_) tipLabel_->removeFromSuperview();
  if (settingBtn_) settingBtn_->removeFromSuperview();
  tipLabel_.reset();
  settingBtn_.reset();
  pushPhotoPickerVc();
  if (visibleViewController() == albumPage_) albumPage_->configTableView();
}

void QNKVImagePickerController::pushPhotoPickerVc() {
  // The flag is reset even when pushing is off, so it stays false for a preview-rooted picker.
  didPushPhotoPickerVc_ = false;
  if (!pushPhotoPickerVc_) return;
  auto grid = std::make_shared<QNKVPhotoPickerController>();
  grid->isFirstAppear = true;
  grid->columnNumber = columnNumber_;
  // Set before the fetch, so `photoPickerVc` names the grid even when no push follows.
  photoPickerVc = grid;
  std::weak_ptr<QNKVImagePickerController> weak = self();
  // The camera roll is fetched without its assets (third argument false). The manager answers
  // before the fetch returns, and the grid is captured strongly so it lives until then.
  QNKVImageManager::manager()->getCameraRollAlbum(
      allowPickingVideo_, allowPickingImage_, false,
      [weak, grid](std::shared_ptr<QNKVAlbumModel> album) {
        auto picker = weak.lock();
        // Without a camera roll the album list stays on top.
        if (!picker || !album) return;
        grid->model = album;
        picker->pushViewController(grid, true);
        picker->didPushPhotoPickerVc_ = true;
      });
}

void QNKVImagePickerController::settingBtnClick() {
  ui::Application::sharedApplication()->openURL(ui::kApplicationOpenSettingsURLString,
                                                Json::object());
}

void QNKVImagePickerController::setMaxImagesCount(long count) {
  // A count below 1 becomes 9, and only a positive count turns the select button on and crop off.
  // For example, 0 stores 9 but leaves both flags as they were.
  maxImagesCount_ = count < 1 ? 9 : count;
  if (count > 0) {
    showSelectBtn_ = true;
    allowCrop_ = false;
  }
}

void QNKVImagePickerController::setColumnNumber(long columns) {
  // Clamped to 2–6, so 1 becomes 2 and 8 becomes 6. The album page and the manager, which
  // recomputes the grid thumbnail size, both get the clamped value.
  if (columns <= 2) {
    columns = 2;
  } else if (columns >= 6) {
    columns = 6;
  }
  columnNumber_ = columns;
  if (albumPage_) albumPage_->columnNumber = columns;
  QNKVImageManager::manager()->setColumnNumber(columns);
}

void QNKVImagePickerController::setSortAscendingByModificationDate(bool ascending) {
  sortAscending_ = ascending;
  QNKVImageManager::manager()->sortAscendingByModificationDate = ascending;
}

void QNKVImagePickerController::setPhotoWidth(double width) {
  photoWidth_ = width;
  QNKVImageManager::manager()->setPhotoWidth(width);
}

void QNKVImagePickerController::setPhotoPreviewMaxWidth(double width) {
  // Held between 500 and 800 points: 1000 becomes 800 and 300 becomes 500.
  photoPreviewMaxWidth_ = std::clamp(width, 500.0, 800.0);
  QNKVImageManager::manager()->photoPreviewMaxWidth = photoPreviewMaxWidth_;
}

void QNKVImagePickerController::setTimeout(long seconds) {
  // The number of seconds a timed progress HUD stays up before hiding itself, kept within 5–60.
  timeout_ = std::clamp(seconds, 5L, 60L);
}

void QNKVImagePickerController::setAllowPickingImage(bool allow) {
  allowPickingImage_ = allow;
  QNKVImagePickerConfig::sharedInstance()->setAllowPickingImage(allow);
  // Forbidding images also forbids taking pictures. Allowing images does not turn taking pictures
  // back on.
  if (!allow) allowTakePicture = false;
}

void QNKVImagePickerController::setAllowPickingVideo(bool allow) {
  allowPickingVideo_ = allow;
  QNKVImagePickerConfig::sharedInstance()->setAllowPickingVideo(allow);
  if (!allow) allowTakeVideo = false;
}

void QNKVImagePickerController::setShowSelectedIndex(bool show) {
  showSelectedIndex_ = show;
  // A selection number needs a filled 48-point circle in the theme colour (radius 24 makes it
  // round) in place of the named tick image. Turning the index off does not restore that image.
  if (show) photoSelImage = createImageWithColor(std::nullopt, cg::Size{48, 48}, 24);
  QNKVImagePickerConfig::sharedInstance()->setShowSelectedIndex(show);
}

void QNKVImagePickerController::setShowPhotoCannotSelectLayer(bool show) {
  showPhotoCannotSelectLayer_ = show;
  QNKVImagePickerConfig::sharedInstance()->setShowPhotoCannotSelectLayer(show);
}

void QNKVImagePickerController::setMinPhotoWidthSelectable(long pixels) {
  minPhotoWidthSelectable_ = pixels;
  QNKVImageManager::manager()->minPhotoWidthSelectable = pixels;
}

void QNKVImagePickerController::setMinPhotoHeightSelectable(long pixels) {
  minPhotoHeightSelectable_ = pixels;
  QNKVImageManager::manager()->minPhotoHeightSelectable = pixels;
}

void QNKVImagePickerController::setHideWhenCanNotSelect(bool hide) {
  hideWhenCanNotSelect_ = hide;
  QNKVImageManager::manager()->hideWhenCanNotSelect = hide;
}

void QNKVImagePickerController::setShowSelectBtn(bool show) {
  // Several items can only be picked with the button.
  if (!show && maxImagesCount_ > 1) return;
  showSelectBtn_ = show;
}

void QNKVImagePickerController::setAllowCrop(bool allow) {
  // With more than one image crop is always off, yet `allow` still turns off original-photo and
  // GIF picking. For example, a maximum of 9 with `allow` true leaves crop false and both of those
  // off.
  allowCrop_ = maxImagesCount_ > 1 ? false : allow;
  if (allow) {
    allowPickingOriginalPhoto = false;
    allowPickingGif = false;
  }
}

void QNKVImagePickerController::setCropRect(const cg::Rect& rect) {
  // The portrait rectangle is the one given. The landscape one is a square of the given width,
  // centred on the current view height and placed at the given x. In a 375×812 view, a 250-wide
  // rectangle at x 62.5 gives a landscape square at (281, 62.5).
  cropRect_ = rect;
  cropRectPortrait_ = rect;
  double height = view()->bounds().size.height;
  double side = rect.size.width;
  cropRectLandscape_ = cg::Rect{{(height - side) / 2, rect.origin.x}, {side, side}};
}

void QNKVImagePickerController::setCircleCropRadius(long radius) {
  circleCropRadius_ = radius;
  // The crop square is the circle's bounding box, centred in the view. Radius 100 in a 375×812
  // view gives a side of 200 at (87.5, 306).
  auto size = view()->bounds().size;
  double side = 2.0 * static_cast<double>(radius);
  setCropRect(cg::Rect{{(size.width - side) / 2, (size.height - side) / 2}, {side, side}});
}

void QNKVImagePickerController::setSelectedAssets(std::vector<std::shared_ptr<ph::Asset>> assets) {
  // Replaces the whole selection, rebuilding models and identifiers from the assets with each
  // model marked as selected. Null assets are skipped for models but stay in `selectedAssets_`.
  selectedAssets_ = std::move(assets);
  selectedModels.clear();
  selectedAssetIds.clear();
  auto manager = QNKVImageManager::manager();
  for (const auto& asset : selectedAssets_) {
    if (!asset) continue;
    auto model = QNKVAssetModel::modelWithAsset(asset, manager->getAssetType(*asset));
    model->isSelected = true;
    addSelectedModel(model);
  }
}

void QNKVImagePickerController::setPreferredLanguage(std::optional<std::string> language) {
  preferredLanguage_ = language;
  QNKVImagePickerConfig::sharedInstance()->setPreferredLanguage(std::move(language));
  // The button titles are reloaded after the config has switched language.
  configDefaultBtnTitle();
}

void QNKVImagePickerController::setPickerDelegate(std::weak_ptr<Delegate> delegate) {
  pickerDelegate_ = delegate;
  QNKVImageManager::manager()->pickerDelegate = std::move(delegate);
}

void QNKVImagePickerController::setNaviBgColor(std::optional<ui::Color> color) {
  naviBgColor_ = color;
  navigationBar()->setBarTintColor(color);
}

void QNKVImagePickerController::applyTitleAttributes() {
  // Colour and font are written together over the bar's current attributes, so setting one keeps
  // the other.
  ui::TextAttributes attributes = navigationBar()->titleTextAttributes();
  attributes.foregroundColor = naviTitleColor_;
  attributes.font = naviTitleFont_;
  navigationBar()->setTitleTextAttributes(attributes);
}

void QNKVImagePickerController::setNaviTitleColor(ui::Color color) {
  naviTitleColor_ = color;
  applyTitleAttributes();
}

void QNKVImagePickerController::setNaviTitleFont(ui::Font font) {
  naviTitleFont_ = font;
  applyTitleAttributes();
}

void QNKVImagePickerController::setIconThemeColor(ui::Color color) {
  iconThemeColor_ = color;
  // Reloads every default icon, so any custom icon name set earlier is replaced by the defaults.
  configDefaultImageName();
}

std::shared_ptr<ui::Image> QNKVImagePickerController::imageNamed(const std::string& name) const {
  return omvi::picker::Bundle::imageNamedFromMyBundle(name);
}

void QNKVImagePickerController::setTakePictureImageName(std::string name) {
  takePictureImage = imageNamed(name);
}
void QNKVImagePickerController::setPhotoSelImageName(std::string name) {
  photoSelImageName_ = name;
  photoSelImage = imageNamed(name);
}
void QNKVImagePickerController::setPhotoDefImageName(std::string name) {
  photoDefImage = imageNamed(name);
}
void QNKVImagePickerController::setPhotoOriginSelImageName(std::string name) {
  photoOriginSelImage = imageNamed(name);
}
void QNKVImagePickerController::setPhotoOriginDefImageName(std::string name) {
  photoOriginDefImage = imageNamed(name);
}
void QNKVImagePickerController::setPhotoPreviewOriginDefImageName(std::string name) {
  photoPreviewOriginDefImage = imageNamed(name);
}
void QNKVImagePickerController::setPhotoNumberIconImageName(std::string name) {
  photoNumberIconImage = imageNamed(name);
}

// The icon theme colour is set before the titles, and its setter also loads the default icons.
void QNKVImagePickerController::configDefaultSetting() {
  setTimeout(15);
  setPhotoWidth(828);
  setPhotoPreviewMaxWidth(600);
  setNaviTitleColor(ui::Color::whiteColor());
  setNaviTitleFont(ui::Font::systemFontOfSize(17));
  barItemTextFont = ui::Font::systemFontOfSize(15);
  barItemTextColor = ui::Color::whiteColor();
  allowPreview = true;
  statusBarStyle = 1;
  cannotSelectLayerColor = ui::Color::colorWithWhite(1, 0.8);
  setIconThemeColor(ui::Color::colorWithRed(31 / 255.0, 185 / 255.0, 34 / 255.0, 1));
  configDefaultBtnTitle();
  auto size = view()->bounds().size;
  // The default crop area is a centred square with sides two thirds of the view's shorter side. A
  // 375×812 view gives a side of 250 at (62.5, 281).
  double side = std::min(size.width, size.height) * 2 / 3;
  setCropRect(cg::Rect{{(size.width - side) / 2, (size.height - side) / 2}, {side, side}});
}

void QNKVImagePickerController::configDefaultImageName() {
  setTakePictureImageName("takePicture80");
  setPhotoSelImageName("photo_sel_photoPickerVc");
  setPhotoDefImageName("new_origin_unselected");
  // The number badge is a filled 48-point circle in the theme colour, not a named image.
  photoNumberIconImage = createImageWithColor(std::nullopt, cg::Size{48, 48}, 24);
  setPhotoOriginDefImageName("new_origin_unselected");
  setPhotoOriginSelImageName("new_origin_selected");
  setPhotoPreviewOriginDefImageName("preview_original_def");
  // A selection number needs the filled circle in the new colour.
  if (showSelectedIndex_) photoSelImage = createImageWithColor(std::nullopt, cg::Size{48, 48}, 24);
}

void QNKVImagePickerController::configDefaultBtnTitle() {
  std::string confirm;
  // The gallery option's confirm text, when one is set and not empty, replaces the localised
  // "Done".
  if (auto option = QNKVImageManager::manager()->option) confirm = option->confirmText();
  doneBtnTitleStr = confirm.empty() ? bundleText("Done") : confirm;
  cancelBtnTitleStr = bundleText("Cancel");
  previewBtnTitleStr = bundleText("Preview");
  fullImageBtnTitleStr = bundleText("Full image");
  settingBtnTitleStr = bundleText("Setting");
  processHintStr = bundleText("Processing...");
}

std::shared_ptr<ui::Image> QNKVImagePickerController::createImageWithColor(
    std::optional<ui::Color> color, cg::Size size, double radius) const {
  // Drawn at the screen scale. With no colour given, the icon theme colour fills the rounded
  // rectangle.
  ui::GraphicsBeginImageContextWithOptions(size, false, ui::Screen::mainScreen()->scale());
  auto context = ui::GraphicsGetCurrentContext();
  if (context) {
    context->setFillColor(color.value_or(iconThemeColor_));
    ui::BezierPath::bezierPathWithRoundedRect(cg::Rect{{0, 0}, size}, radius).fill(*context);
  }
  auto image = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return image;
}

std::shared_ptr<ui::AlertController> QNKVImagePickerController::showAlertWithTitle(
    const std::string& title) {
  // The only action is OK with no handler, so it only closes the alert. The alert is returned so
  // that `hideAlertView` can dismiss it.
  auto alert = ui::AlertController::alertControllerWithTitle(title, std::nullopt,
                                                             ui::AlertControllerStyle::Alert);
  alert->addAction(
      ui::AlertAction::actionWithTitle(bundleText("OK"), ui::AlertActionStyle::Default, nullptr));
  presentViewController(alert, true);
  return alert;
}

void QNKVImagePickerController::hideAlertView(const std::shared_ptr<ui::AlertController>& alert) {
  if (alert) alert->dismissViewControllerAnimated(true);
}

void QNKVImagePickerController::showProgressHUD() { showProgressHUD(true); }

void QNKVImagePickerController::showProgressHUD(bool timed) {
  // The HUD views are built once and reused by later showings.
  if (!hudButton_) {
    hudButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    hudButton_->setBackgroundColor(ui::Color::clearColor());
    hudContainer_ = std::make_shared<ui::View>();
    hudContainer_->layer()->setCornerRadius(8);
    hudContainer_->setClipsToBounds(true);
    hudContainer_->setBackgroundColor(ui::Color::darkGrayColor());
    hudContainer_->setAlpha(0.7);
    hudButton_->addSubview(hudContainer_);
    hudIndicator_ =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    hudContainer_->addSubview(hudIndicator_);
    hudLabel_ = std::make_shared<ui::Label>();
    hudLabel_->setText(processHintStr);
    hudLabel_->setTextAlignment(ui::TextAlignment::Center);
    hudLabel_->setFont(ui::Font::systemFontOfSize(15));
    hudLabel_->setTextColor(ui::Color::whiteColor());
    hudContainer_->addSubview(hudLabel_);
  }
  hudIndicator_->startAnimating();
  // With no key window the button is not added, so `isProgressHUDShown` stays false even though
  // the indicator is animating.
  if (auto window = ui::Application::sharedApplication()->keyWindow()) {
    window->addSubview(hudButton_);
  }
  // The HUD container is placed in `viewDidLayoutSubviews`.
  view()->setNeedsLayout();
  // Each showing gets a number. A timed hide acts only if no later showing has happened: after
  // showings 3 and 4, the timer of showing 3 finds 4 and does nothing.
  const unsigned long showing = ++hudShowing_;
  if (!timed) return;
  // A HUD nothing hides goes away after the time-out.
  std::weak_ptr<QNKVImagePickerController> weak = self();
  dispatch::MainQueue::shared()->after(std::chrono::seconds(timeout_), [weak, showing] {
    auto picker = weak.lock();
    if (picker && picker->hudShowing_ == showing) picker->hideProgressHUD();
  });
}

void QNKVImagePickerController::hideProgressHUD() {
  // The views are kept for the next showing. `hudShowing_` is not changed, so a pending time-out
  // for this showing still calls hide once more.
  if (!hudButton_) return;
  hudIndicator_->stopAnimating();
  hudButton_->removeFromSuperview();
}

bool QNKVImagePickerController::isProgressHUDShown() const {
  return hudButton_ && hudButton_->superview() != nullptr;
}

void QNKVImagePickerController::addSelectedModel(const std::shared_ptr<QNKVAssetModel>& model) {
  if (!model) return;
  // Only photo-library assets add an identifier, so `selectedAssetIds` can be shorter than
  // `selectedModels`.
  selectedModels.push_back(model);
  if (auto asset = std::dynamic_pointer_cast<ph::Asset>(model->asset)) {
    selectedAssetIds.push_back(asset->localIdentifier());
  }
}

void QNKVImagePickerController::removeSelectedModel(const std::shared_ptr<QNKVAssetModel>& entry) {
  // A copy: the caller may pass an element of the selection itself, which the erase moves.
  const auto model = entry;
  if (!model) return;
  // Erases every entry holding this same model pointer, and every copy of its identifier.
  std::erase(selectedModels, model);
  if (auto asset = std::dynamic_pointer_cast<ph::Asset>(model->asset)) {
    std::erase(selectedAssetIds, asset->localIdentifier());
  }
}

void QNKVImagePickerController::addSelectedAsset(const std::shared_ptr<ph::Asset>& asset) {
  if (asset) selectedAssets_.push_back(asset);
}

void QNKVImagePickerController::removeSelectedAsset(const std::shared_ptr<ph::Asset>& asset) {
  // Removes only the first matching pointer.
  auto found = std::find(selectedAssets_.begin(), selectedAssets_.end(), asset);
  if (found != selectedAssets_.end()) selectedAssets_.erase(found);
}

void QNKVImagePickerController::cancelButtonClick() {
  // With `autoDismiss` off, the delegate is told at once and the picker stays. Otherwise it is
  // told after the dismissal has finished.
  if (!autoDismiss) {
    callDelegateMethod();
    return;
  }
  std::weak_ptr<QNKVImagePickerController> weak = self();
  dismissViewControllerAnimated(true, [weak] {
    if (auto picker = weak.lock()) picker->callDelegateMethod();
  });
}

void QNKVImagePickerController::callDelegateMethod() {
  auto picker = self();
  // The delegate is told first, then the handler block; either is skipped when not set.
  if (auto delegate = pickerDelegate()) delegate->kv_imagePickerControllerDidCancel(picker);
  if (imagePickerControllerDidCancelHandle) imagePickerControllerDidCancelHandle();
}

void QNKVImagePickerController::pushViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated) {
  // Every pushed page has automatic scroll-inset adjustment turned off.
  if (controller) controller->setAutomaticallyAdjustsScrollViewInsets(false);
  ui::NavigationController::pushViewController(controller, animated);
}

void QNKVImagePickerController::viewDidLoad() {
  ui::NavigationController::viewDidLoad();
  // True when the status bar was not hidden at load time. The manager's orientation fixing is
  // turned off for every new picker.
  needShowStatusBar = !ui::Application::sharedApplication()->isStatusBarHidden();
  view()->setBackgroundColor(ui::Color::whiteColor());
  auto bar = navigationBar();
  bar->setBarStyle(ui::BarStyle::Black);
  bar->setTranslucent(false);
  auto back = omvi::picker::Bundle::applicationImageNamed("navi_back");
  bar->setBackIndicatorImage(back);
  bar->setBackIndicatorTransitionMaskImage(back);
  bar->setBarTintColor(omvi::picker::rgbColor(34, 34, 34));
  bar->setTintColor(ui::Color::whiteColor());
  oKButtonTitleColorNormal = ui::Color::whiteColor();
  oKButtonTitleColorDisabled = ui::Color::grayColor();
  QNKVImageManager::manager()->shouldFixOrientation = false;
  setAutomaticallyAdjustsScrollViewInsets(false);
  // On system version 15 and later, the same dark colour is also set through an appearance for
  // both the standard and scroll-edge states.
  if (ui::Device::currentDevice()->profile().majorSystemVersion() >= 15) {
    ui::NavigationBarAppearance appearance;
    appearance.backgroundColor = omvi::picker::rgbColor(34, 34, 34);
    appearance.titleTextAttributes = bar->titleTextAttributes();
    bar->setStandardAppearance(appearance);
    bar->setScrollEdgeAppearance(appearance);
  }
}

void QNKVImagePickerController::viewWillDisappear(bool animated) {
  ui::NavigationController::viewWillDisappear(animated);
  // The HUD is on the key window rather than this view, so it is removed explicitly when the
  // picker goes away.
  hideProgressHUD();
}

void QNKVImagePickerController::viewDidLayoutSubviews() {
  ui::NavigationController::viewDidLayoutSubviews();
  if (!hudContainer_) return;
  auto size = view()->bounds().size;
  // A 120×90 box centred in the view, with the spinner at the top middle and the label below it. A
  // 375×812 view puts the box at (127.5, 361).
  hudContainer_->setFrame(cg::Rect{{(size.width - 120) / 2, (size.height - 90) / 2}, {120, 90}});
  hudIndicator_->setFrame(cg::Rect{{45, 15}, {30, 30}});
  hudLabel_->setFrame(cg::Rect{{0, 40}, {120, 50}});
}

void QNKVImagePickerController::viewWillTransitionToSize(const cg::Size& size) {
  ui::NavigationController::viewWillTransitionToSize(size);
  // The landscape rectangle is used when the new size is wider than tall, otherwise the portrait
  // one. Both were computed from the view size at the last `setCropRect` call.
  cropRect_ = size.width > size.height ? cropRectLandscape_ : cropRectPortrait_;
}

ui::StatusBarStyle QNKVImagePickerController::preferredStatusBarStyle() const {
  // The integer `statusBarStyle` is cast directly to the style. Its default of 1 comes from
  // `configDefaultSetting`.
  return static_cast<ui::StatusBarStyle>(statusBarStyle);
}
