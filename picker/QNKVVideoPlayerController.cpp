/*
 * Runs the single-video preview page: it fetches the asset's still picture and its player item,
 * and once the item arrives it builds the player, its layer, the play button and the bottom bar on
 * the main queue. The play button toggles playback and hides or restores the navigation, tool and
 * status bars; the app resigning active and the item's end both go through
 * pausePlayerAndShowNaviBar. Done works once the non-degraded picture is in, and only once, then
 * reports picture and asset to the picker's delegate and handler. The picker's optional blocks get
 * the play button, bar and Done after they are built and laid out.
 */
#include "picker/QNKVVideoPlayerController.h"

#include "picker/Bundle.h"
#include "picker/PreviewChrome.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVCommonTools.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "platform/avfoundation/Player.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/avfoundation/PlayerLayer.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/photos/Asset.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"

namespace {

using omvi::picker::photoAssetOf;
using omvi::picker::standaloneDoneColor;

}  // namespace

QNKVVideoPlayerController::~QNKVVideoPlayerController() {
  // Removes both observers, the resign-active one from viewDidLoad and the end-of-item one, since
  // both were registered with this page as their owner.
  ns::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<QNKVImagePickerController> QNKVVideoPlayerController::picker() const {
  // Null when there is no navigation controller or it is of another type; the page then uses its
  // own title, colours and dismissal.
  return std::dynamic_pointer_cast<QNKVImagePickerController>(navigationController());
}

void QNKVVideoPlayerController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // Read before playback hides the status bar, so pausing shows it again only if it was visible
  // when the page loaded.
  needShowStatusBar = !ui::Application::sharedApplication()->isStatusBarHidden();
  view()->setBackgroundColor(ui::Color::blackColor());
  if (auto nav = picker()) setTitle(nav->previewBtnTitleStr);
  configMoviePlayer();
  // The observer block holds the page weakly, so registration does not keep the page alive.
  std::weak_ptr<QNKVVideoPlayerController> weak =
      std::static_pointer_cast<QNKVVideoPlayerController>(shared_from_this());
  ns::NotificationCenter::defaultCenter().addObserver(
      ui::kApplicationWillResignActiveNotification,
      [weak](const ns::Notification&) {
        if (auto page = weak.lock()) page->pausePlayerAndShowNaviBar();
      },
      this);
}

void QNKVVideoPlayerController::configMoviePlayer() {
  // Without a photo asset nothing is fetched, and no player, play button or bar is built.
  auto asset = photoAssetOf(model);
  if (!asset) return;
  auto manager = QNKVImageManager::manager();
  std::weak_ptr<QNKVVideoPlayerController> weak =
      std::static_pointer_cast<QNKVVideoPlayerController>(shared_from_this());
  manager->getPhotoWithAsset(
      asset, [weak](std::shared_ptr<ui::Image> photo, const Json&, bool isDegraded) {
        auto page = weak.lock();
        // Degraded deliveries are skipped, so Done stays off until the final picture arrives.
        if (!page || !photo || isDegraded) return;
        page->cover_ = std::move(photo);
        // If the bar already exists Done is enabled here; otherwise configBottomToolBar reads
        // cover_ when it builds Done. A finished page keeps Done off.
        if (page->doneButton_ && !page->done_) page->doneButton_->setEnabled(true);
      });
  manager->getVideoWithAsset(asset, [weak](std::shared_ptr<av::PlayerItem> item, const Json&) {
    if (!item) return;
    // View work is moved to the main queue, and the page may be gone by then, hence the second
    // lock.
    dispatch::MainQueue::shared()->async([weak, item] {
      auto page = weak.lock();
      if (!page) return;
      page->player_ = av::Player::playerWithPlayerItem(item);
      page->playerLayer_ = av::PlayerLayer::playerLayerWithPlayer(page->player_);
      // The layer is added before the play button and bar, so those subviews draw above it.
      page->playerLayer_->setFrame(page->view()->bounds());
      page->view()->layer()->addSublayer(page->playerLayer_);
      page->configPlayButton();
      page->configBottomToolBar();
      // Observes only this item's end, with the page as owner so the destructor's
      // removeObserver(this) covers it.
      ns::NotificationCenter::defaultCenter().addObserver(
          av::kPlayerItemDidPlayToEndTimeNotification, item,
          [weak](const ns::Notification&) {
            if (auto p = weak.lock()) p->pausePlayerAndShowNaviBar();
          },
          page.get());
      // The button and bar were created with no frame; this makes viewDidLayoutSubviews size them.
      page->view()->setNeedsLayout();
    });
  });
}

void QNKVVideoPlayerController::configPlayButton() {
  // Laid out over the whole area between the bars, so a tap anywhere on the picture plays or
  // pauses.
  playButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  playButton_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("MMVideoPreviewPlay"),
                        ui::kControlStateNormal);
  playButton_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("MMVideoPreviewPlayHL"),
                        ui::kControlStateHighlighted);
  std::weak_ptr<QNKVVideoPlayerController> weak =
      std::static_pointer_cast<QNKVVideoPlayerController>(shared_from_this());
  playButton_->addTarget(
      [weak](ui::Control&) {
        if (auto page = weak.lock()) page->playButtonClick();
      },
      ui::kControlEventTouchUpInside);
  view()->addSubview(playButton_);
}

void QNKVVideoPlayerController::configBottomToolBar() {
  auto nav = picker();
  toolBar_ = std::make_shared<ui::View>();
  toolBar_->setBackgroundColor(omvi::picker::translucentBarColor());
  doneButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  doneButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
  // On only if the picture has already arrived and the page has not finished; otherwise the photo
  // callback enables it later.
  doneButton_->setEnabled(cover_ != nullptr && !done_);
  std::weak_ptr<QNKVVideoPlayerController> weak =
      std::static_pointer_cast<QNKVVideoPlayerController>(shared_from_this());
  doneButton_->addTarget(
      [weak](ui::Control&) {
        if (auto page = weak.lock()) page->doneButtonClick();
      },
      ui::kControlEventTouchUpInside);
  // Inside the picker, the title and colours come from it; on its own the page uses a localized
  // "Done" and a fixed colour, with no disabled colour set.
  if (nav) {
    doneButton_->setTitle(nav->doneBtnTitleStr, ui::kControlStateNormal);
    doneButton_->setTitleColor(nav->oKButtonTitleColorNormal, ui::kControlStateNormal);
    doneButton_->setTitleColor(nav->oKButtonTitleColorDisabled, ui::kControlStateDisabled);
  } else {
    doneButton_->setTitle(omvi::picker::Bundle::qnkv_localizedStringForKey("Done"),
                          ui::kControlStateNormal);
    doneButton_->setTitleColor(standaloneDoneColor(), ui::kControlStateNormal);
  }
  toolBar_->addSubview(doneButton_);
  view()->addSubview(toolBar_);
  // Runs after the page's own setup, so the block's changes are not overwritten here.
  if (nav && nav->videoPreviewPageUIConfigBlock) {
    nav->videoPreviewPageUIConfigBlock(playButton_, toolBar_, doneButton_);
  }
}

void QNKVVideoPlayerController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  const cg::Size size = view()->bounds().size;
  double barHeight = 0;
  // Bar height stays zero without a navigation controller, and the play button then starts right
  // below the status bar.
  if (auto nav = navigationController()) barHeight = nav->navigationBar()->frame().size.height;
  const double top = QNKVCommonTools::kv_statusBarHeight() + barHeight;
  // On a 375 by 812 view with kv_isIPhoneX true, the bar sits at y 734 and is 78 high, Done sits
  // at x 319 in it, and the play button spans from top down to 734.
  const double bottom = QNKVCommonTools::kv_isIPhoneX() ? 78 : 44;
  if (playerLayer_) playerLayer_->setFrame(view()->bounds());
  if (toolBar_) toolBar_->setFrame({{0, size.height - bottom}, {size.width, bottom}});
  if (doneButton_) doneButton_->setFrame({{size.width - 44 - 12, 0}, {44, 44}});
  if (playButton_) playButton_->setFrame({{0, top}, {size.width, size.height - top - bottom}});
  auto nav = picker();
  // Called on every layout after the page sets its frames, so the block can adjust them each time.
  if (nav && nav->videoPreviewPageDidLayoutSubviewsBlock) {
    nav->videoPreviewPageDidLayoutSubviewsBlock(playButton_, toolBar_, doneButton_);
  }
}

void QNKVVideoPlayerController::playButtonClick() {
  // Before the player item arrives there is nothing to play.
  if (!player_) return;
  // A nonzero rate means the player is running, so this tap pauses.
  if (player_->rate() != 0) {
    pausePlayerAndShowNaviBar();
    return;
  }
  if (auto item = player_->currentItem()) {
    const av::Time duration = item->duration();
    // At or past the end, playback rewinds to zero first; an invalid duration skips the rewind.
    if (duration.isValid() && player_->currentTime().seconds() >= duration.seconds()) {
      player_->seekToTime(av::Time::make(0, 1));
    }
  }
  player_->play();
  // Playback hides the navigation bar, tool bar, play image and status bar, and
  // pausePlayerAndShowNaviBar restores each. The button stays with no image, so a tap on the
  // picture still reaches it.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
  if (toolBar_) toolBar_->setHidden(true);
  playButton_->setImage(nullptr, ui::kControlStateNormal);
  ui::Application::sharedApplication()->setStatusBarHidden(true);
}

void QNKVVideoPlayerController::pausePlayerAndShowNaviBar() {
  if (player_) player_->pause();
  if (toolBar_) toolBar_->setHidden(false);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
  if (playButton_) {
    playButton_->setImage(omvi::picker::Bundle::imageNamedFromMyBundle("MMVideoPreviewPlay"),
                          ui::kControlStateNormal);
  }
  // The status bar comes back only if it was visible when the page loaded.
  if (needShowStatusBar) ui::Application::sharedApplication()->setStatusBarHidden(false);
}

void QNKVVideoPlayerController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  auto app = ui::Application::sharedApplication();
  // Saved here and restored in viewWillDisappear, so the light style lasts only while the page is
  // shown.
  originStatusBarStyle_ = app->statusBarStyle();
  app->setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

void QNKVVideoPlayerController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  ui::Application::sharedApplication()->setStatusBarStyle(originStatusBarStyle_);
}

void QNKVVideoPlayerController::viewDidDisappear(bool animated) {
  ui::ViewController::viewDidDisappear(animated);
  // Hides the HUD that Done shows, once the page is off screen.
  if (auto nav = picker()) nav->hideProgressHUD();
}

void QNKVVideoPlayerController::doneButtonClick() {
  // Ignores repeat taps and any tap before the picture exists.
  if (done_ || !cover_) return;
  done_ = true;
  if (playButton_) playButton_->setHidden(true);
  if (doneButton_) doneButton_->setEnabled(false);
  auto nav = picker();
  // The page must outlive the dismissal to report after it.
  auto self = std::static_pointer_cast<QNKVVideoPlayerController>(shared_from_this());
  auto call = [self] { self->callDelegateMethod(); };
  // Outside the picker, the page dismisses itself and calls callDelegateMethod when the dismissal
  // completes.
  if (!nav) {
    dismissViewControllerAnimated(true, call);
    return;
  }
  nav->showProgressHUD(false);
  // With autoDismiss, the report waits until the whole picker has closed; otherwise it goes out at
  // once and the picker stays.
  if (nav->autoDismiss) {
    nav->dismissViewControllerAnimated(true, call);
  } else {
    callDelegateMethod();
  }
}

void QNKVVideoPlayerController::callDelegateMethod() {
  auto nav = picker();
  if (!nav) return;
  auto asset = photoAssetOf(model);
  if (auto delegate = nav->pickerDelegate()) {
    // The delegate is called first, then the handler, and both get the same cover and asset.
    delegate->imagePickerController_didFinishPickingVideo(nav, cover_, asset, false);
  }
  if (nav->didFinishPickingVideoHandle) nav->didFinishPickingVideoHandle(cover_, asset);
}
