/*
 * Implements the page host. It gives the engine its view as page container and itself as
 * presenting controller, and answers orientation questions from the engine settings, falling back
 * to portrait when no engine runs. It tracks two reasons to hide the status bar, full-screen mode
 * and a hide not caused by it, and prefersStatusBarHidden reports their union.
 * qn_setStatusBarHidden is the path that moves the bar; on a system isLegacySystem flags, it also
 * resizes the view by hand. Rotations and memory warnings reach the engine as system events.
 */
#include "app/ViewController.h"

#include <string>

#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/CoreSettings.h"
#include "runtime/core/QNLocalizable.h"
#include "runtime/core/SLXCore.h"
#include "runtime/kit/H5PUIToast.h"
#include "runtime/kit/PTDeviceOSInfo.h"
#include "runtime/kit/StatusBar.h"

namespace {

// Status bar height the legacy layout leaves free.
constexpr double kLegacyStatusBarHeight = 20;

// Null when no engine instance exists; each caller then falls back to the default style or to
// portrait.
std::shared_ptr<omvi::core::CoreSettings> engineSettings() {
  auto core = SLXCore::Instance();
  return core ? core->settings() : nullptr;
}

bool isLegacySystem() { return PTDeviceOSInfo::systemVersion() <= 1; }

bool isPad() {
  return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
}

// Events are dropped when no engine instance exists.
void sendToEngine(int event, std::any object = {}) {
  if (auto core = SLXCore::Instance()) core->instanceHandleSysEvent(event, std::move(object));
}

}  // namespace

// Null only when init refuses.
std::shared_ptr<ViewController> ViewController::create() {
  auto controller = std::make_shared<ViewController>();
  return controller->init() ? controller : nullptr;
}

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

bool ViewController::init() {
  auto settings = engineSettings();
  setStatusBarStyle(settings ? settings->statusBarStyle() : ui::StatusBarStyle::Default);
  auto application = ui::Application::sharedApplication();
  // Starts from the application's current bar state; the settings win only when they differ, and
  // the change also requests an appearance update.
  fullScreen_ = application->isStatusBarHidden();
  if (settings && settings->fullScreen() != fullScreen_) {
    fullScreen_ = settings->fullScreen();
    setNeedsStatusBarAppearanceUpdate();
  }
  return true;
}

void ViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
  // This overrides any value set before the view loaded, so the check below shows the loading page
  // whenever an engine exists.
  showLoadingView_ = true;
  setAutomaticallyAdjustsScrollViewInsets(false);
  view()->setBackgroundColor(ui::Color::whiteColor());

  auto core = SLXCore::Instance();
  if (!core) return;
  core->setContainerView(view());
  core->setPersentViewController(std::static_pointer_cast<ui::ViewController>(shared_from_this()));
  if (showLoadingView_) core->showLoadingPage();

  // In sync-debug mode, a bottom toast names which debugging playground is running, chosen by the
  // first app's ID and localised through the dev string table.
  if (core->settings()->syncDebug()) {
    auto app = core->appManager()->getFirstApp();
    const bool resigned = app && app->appInfo()->appID() == "Forgewell";
    const std::string text =
        resigned ? "The current application is running on the re-signed playground."
                 : "The current application is running in the custom debugging playground. "
                   "Please do not check the custom debugging playground when you package the "
                   "official version.";
    H5PUIToast::show(QNLocalizable::devLocalizedStringForKey(text), H5PUIToast::kAlignBottom);
  }
}

ui::InterfaceOrientationMask ViewController::supportedInterfaceOrientations() const {
  auto settings = engineSettings();
  return settings ? settings->supportedInterfaceOrientations()
                  : ui::kInterfaceOrientationMaskPortrait;
}

// Without settings only portrait is accepted, matching the portrait fallback of
// supportedInterfaceOrientations.
bool ViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) const {
  auto settings = engineSettings();
  if (!settings) return orientation == ui::InterfaceOrientation::Portrait;
  return settings->supportsOrientation(orientation);
}

void ViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation orientation,
                                                               double duration) {
  ui::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
  // On iPad the bar is left alone. On a phone, landscape hides the bar under the non-full-screen
  // reason; going back clears that reason and the bar follows full-screen mode alone. For example,
  // with fullScreen_ false, turning to landscape sets the flag and hides the bar, and turning back
  // clears it and shows the bar.
  if (!isPad()) {
    if (ui::isLandscape(orientation)) {
      if (!fullScreen_) {
        statusBarHiddenNotBecauseOfFullScreen_ = true;
        qn_setStatusBarHidden(true);
      }
    } else {
      statusBarHiddenNotBecauseOfFullScreen_ = false;
      qn_setStatusBarHidden(fullScreen_);
    }
  }
  // The orientation's numeric value goes to the engine as a long inside std::any.
  sendToEngine(SLXSysEventRotation, static_cast<long>(orientation));
}

bool ViewController::prefersStatusBarHidden() const {
  return statusBarHiddenNotBecauseOfFullScreen_ || fullScreen_;
}

void ViewController::didReceiveMemoryWarning() {
  sendToEngine(SLXSysEventReceiveMemoryWarning);
  ui::ViewController::didReceiveMemoryWarning();
}

bool ViewController::getStatusBarHidden() {
  // On a legacy system the application's flag is read, because there the bar is moved through the
  // application rather than by appearance updates.
  if (isLegacySystem()) return ui::Application::sharedApplication()->isStatusBarHidden();
  return fullScreen_;
}

void ViewController::setStatusBarHidden(bool hidden) {
  // Setting the flag whatever the request would keep a page that asks to show the bar from
  // ever getting it back at the next appearance update.
  statusBarHiddenNotBecauseOfFullScreen_ = hidden;
  qn_setStatusBarHidden(hidden);
}

void ViewController::setStatusBarStyle(ui::StatusBarStyle style) {
  // A style equal to the application's current one is ignored; otherwise the stored style is what
  // preferredStatusBarStyle and getStatusBarStyle report after the update.
  if (style == omvi::kit::StatusBar::qn_getStatusBarStyle(*ui::Application::sharedApplication()))
    return;
  statusBarStyle_ = style;
  setNeedsStatusBarAppearanceUpdate();
}

void ViewController::setHomeIndicatorAutoHidden(bool hidden) {
  if (hidden == homeIndicatorAutoHidden_) return;
  homeIndicatorAutoHidden_ = hidden;
  // The flag is always stored, but the update request is made only on system 11 and later.
  if (ui::Device::currentDevice()->profile().majorSystemVersion() >= 11) {
    setNeedsUpdateOfHomeIndicatorAutoHidden();
  }
}

void ViewController::wantsFullScreen(bool fullScreen) {
  // A repeated request is ignored, so the bar is not toggled again.
  if (fullScreen == fullScreen_) return;
  fullScreen_ = fullScreen;
  qn_setStatusBarHidden(fullScreen);
  // On a legacy system, the engine hears of the changed frame through a rotation event with value
  // 0.
  if (isLegacySystem()) sendToEngine(SLXSysEventRotation, 0L);
}

void ViewController::qn_setStatusBarHidden(bool hidden) {
  auto application = ui::Application::sharedApplication();
  application->setStatusBarHidden(
      hidden, hidden ? ui::StatusBarAnimation::None : ui::StatusBarAnimation::Fade);
  // Newer systems let prefersStatusBarHidden decide; the legacy path below positions the view
  // itself.
  if (!isLegacySystem()) {
    setNeedsStatusBarAppearanceUpdate();
    return;
  }
  auto keyWindow = application->keyWindow();
  // Nothing is resized before the view is loaded or while there is no key window.
  if (!keyWindow || !isViewLoaded()) return;
  cg::Rect frame = keyWindow->bounds();
  if (!hidden) {
    // For example, a 320x480 portrait window with the bar shown gives a frame at y 20 with height
    // 460; in landscape only 20 comes off the width and the origin stays.
    if (ui::isLandscape(application->statusBarOrientation())) {
      frame.size.width -= kLegacyStatusBarHeight;
    } else {
      frame.size.height -= kLegacyStatusBarHeight;
      frame.origin.y += kLegacyStatusBarHeight;
    }
  }
  // The frame change is animated.
  ui::View::beginAnimations();
  view()->setFrame(frame);
  ui::View::commitAnimations();
}
