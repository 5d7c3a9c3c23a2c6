/*
 * Base screen for the photo editors. It fixes the allowed orientations, gives each editor its own
 * brush cache for its lifetime, and adjusts the window and presentation while it is on screen.
 * Appearing raises the key window above the status bar and disappearing lowers it again. On phone
 * page sheets, swipe dismissal and the drop-shadow pan are held off until the screen leaves. A
 * lazily built progress HUD is shown over the view or the key window and hidden again, and short
 * info and error messages go to the notice bar.
 */
#include "editor/toolkit/MZBaseEditingController.h"

#include "editor/toolkit/MZBrushCache.h"
#include "editor/toolkit/MZEasyNoticeBar.h"
#include "editor/toolkit/MZEasyNoticeBarConfig.h"
#include "editor/toolkit/MZMEUtilities.h"
#include "editor/toolkit/MZPresentation.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ApplicationDelegate.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/ProgressView.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"

namespace {

constexpr double kBoxWidth = 120;
constexpr double kBoxHeight = 90;
constexpr double kBoxHeightWithProgress = 100;

int systemMajor() { return ui::Device::currentDevice()->profile().majorSystemVersion(); }

void setKeyWindowLevel(double level) {
  if (auto window = ui::Application::sharedApplication()->keyWindow())
    window->setWindowLevel(level);
}

}  // namespace

MZBaseEditingController::MZBaseEditingController(long orientation)
    : orientation(orientation),
      oKButtonTitleColorNormal(ui::Color::colorWithRed(26.0 / 255, 173.0 / 255, 25.0 / 255, 1)),
      cancelButtonTitleColorNormal(ui::Color::colorWithWhite(0.8, 1)) {
  MZME_setOrientation(orientation);
  // Each editor brushes into its own cache, so one closing cannot empty the next one's.
  brushCache_ = MZBrushCache::renew();
  brushCache_->setCountLimit(20);
  setAutomaticallyAdjustsScrollViewInsets(false);
  // The window's bottom inset is only checked on system 11 and later. Earlier systems keep
  // isHiddenStatusBar as it was.
  if (systemMajor() >= 11) {
    auto delegate = ui::Application::sharedApplication()->delegate();
    auto window = delegate ? delegate->window() : nullptr;
    // A home indicator leaves no room for the status bar above the editor's top bar.
    if (window && window->safeAreaInsets().bottom > 0) isHiddenStatusBar = true;
  }
}

MZBaseEditingController::~MZBaseEditingController() {
  // Gives back the cache made in the constructor and takes down any HUD still on screen, which may
  // be hosted by the key window rather than this view.
  MZBrushCache::free(brushCache_);
  hideProgressHUD();
}

void MZBaseEditingController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // Being outside a navigation controller is reported through the current assertion handler with
  // this message.
  if (!navigationController()) {
    ns::AssertionHandler::currentHandler().handleFailureInFunction(
        "-[MZBaseEditingController viewDidLoad]", "MZBaseEditingController.m", __LINE__,
        "You must wrap it with UINavigationController");
  }
  view()->setBackgroundColor(ui::Color::blackColor());
}

void MZBaseEditingController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // Lifting the key window one level above the status bar lets the editor cover it.
  // viewWillDisappear puts the level back to normal.
  setKeyWindowLevel(ui::kWindowLevelStatusBar + 1);
}

void MZBaseEditingController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // Only a page sheet on a phone is made modal, which blocks swipe-to-dismiss, and has its
  // drop-shadow pan turned off. viewWillDisappear turns that pan back on for system 13 and later.
  if (!isPhonePageSheet()) return;
  setModalInPresentation(true);
  setDropShadowPanEnabled(false);
}

bool MZBaseEditingController::isPhonePageSheet() const {
  // Page sheets are only checked from system 13, and an unspecified idiom counts as a phone.
  if (systemMajor() < 13) return false;
  auto idiom = ui::Device::currentDevice()->userInterfaceIdiom();
  if (idiom != ui::UserInterfaceIdiom::Phone && idiom != ui::UserInterfaceIdiom::Unspecified)
    return false;
  auto navigation = navigationController();
  return navigation &&
         navigation->modalPresentationStyle() == ui::ModalPresentationStyle::PageSheet;
}

void MZBaseEditingController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  setKeyWindowLevel(ui::kWindowLevelNormal);
  if (systemMajor() >= 13) setDropShadowPanEnabled(true);
}

void MZBaseEditingController::setDropShadowPanEnabled(bool enabled) {
  if (auto pan = MZPresentation::mz_dropShadowPanGestureRecognizer(*this)) pan->setEnabled(enabled);
}

ui::InterfaceOrientationMask MZBaseEditingController::supportedInterfaceOrientations() const {
  // Values 3 and 4 give landscape; every other value gives portrait.
  return orientation == 3 || orientation == 4 ? ui::kInterfaceOrientationMaskLandscape
                                              : ui::kInterfaceOrientationMaskPortrait;
}

void MZBaseEditingController::showProgressHUDText(const std::optional<std::string>& text,
                                                  bool isTop, bool needProcess) {
  // Removing any HUD first lets a second call move it to the new host and restart it with the new
  // text.
  hideProgressHUD();
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  const double W = screen.width(), H = screen.height();
  // The HUD is built once and reused: a clear full-screen button that takes touches meant for
  // views beneath, holding a rounded translucent box. On a 375 × 667 screen the box sits at
  // (127.5, 288.5), and the 30-point indicator at x 45 is centred in the 120-point width.
  if (!progressHUD_) {
    progressHUD_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    progressHUD_->setBackgroundColor(ui::Color::clearColor());
    progressHUD_->setFrame(screen);
    hudContainer_ = std::make_shared<ui::View>();
    hudContainer_->setFrame(
        cg::Rect::make((W - kBoxWidth) / 2, (H - kBoxHeight) / 2, kBoxWidth, kBoxHeight));
    hudContainer_->layer()->setCornerRadius(8);
    hudContainer_->setClipsToBounds(true);
    hudContainer_->setBackgroundColor(ui::Color::darkGrayColor());
    hudContainer_->setAlpha(0.7);
    hudIndicatorView_ =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
    hudIndicatorView_->setFrame(cg::Rect::make(45, 15, 30, 30));
    hudLabel_ = std::make_shared<ui::Label>();
    hudLabel_->setFrame(cg::Rect::make(0, 40, kBoxWidth, 50));
    hudLabel_->setTextAlignment(ui::TextAlignment::Center);
    hudLabel_->setFont(ui::Font::systemFontOfSize(15));
    hudLabel_->setTextColor(ui::Color::whiteColor());
    hudContainer_->addSubview(hudLabel_);
    hudContainer_->addSubview(hudIndicatorView_);
    progressHUD_->addSubview(hudContainer_);
  }
  if (needProcess) {
    // With progress the box grows to 100 points tall. The bar goes under the label at y 90, 100
    // points wide, with a 10-point margin on each side.
    hudContainer_->setFrame(cg::Rect::make((W - kBoxWidth) / 2, (H - kBoxHeight) / 2, kBoxWidth,
                                           kBoxHeightWithProgress));
    if (!progressView_) {
      progressView_ = std::make_shared<ui::ProgressView>(
          cg::Rect::make(10, hudLabel_->frame().maxY(), hudContainer_->frame().width() - 20, 2.5));
      hudContainer_->addSubview(progressView_);
    }
  }
  // When no text is given, the localized processing hint is shown.
  hudLabel_->setText(text ? *text
                          : VexlorEditing::MZME_localizedStringForKey("_MZME_processHintStr"));
  hudIndicatorView_->startAnimating();
  std::shared_ptr<ui::View> host =
      isTop ? std::static_pointer_cast<ui::View>(ui::Application::sharedApplication()->keyWindow())
            : view();
  if (host) host->addSubview(progressHUD_);
}

void MZBaseEditingController::setProgress(float progress) {
  // Does nothing until a HUD has been shown with needProcess, since only then does the bar exist.
  if (progressView_) progressView_->setProgress(progress, true);
}

void MZBaseEditingController::hideProgressHUD() {
  if (!progressHUD_) return;
  hudIndicatorView_->stopAnimating();
  progressHUD_->removeFromSuperview();
  // The views are kept for reuse. The bar is reset to empty without animation so the next HUD
  // starts at zero.
  if (progressView_) progressView_->setProgress(0, false);
}

namespace {

// Type values are passed to the notice bar unchanged: info messages use 0 and error messages use
// 3.
void showNotice(const std::string& message, unsigned long type) {
  auto config = std::make_shared<MZEasyNoticeBarConfig>();
  config->title = message;
  config->type = type;
  MZEasyNoticeBar::showAnimationWithConfig(config);
}

}  // namespace

void MZBaseEditingController::showInfoMessage(const std::string& message) {
  showNotice(message, 0);
}

void MZBaseEditingController::showErrorMessage(const std::string& message) {
  showNotice(message, 3);
}
