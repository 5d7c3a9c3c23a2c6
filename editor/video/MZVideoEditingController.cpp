/*
 * Runs the video editing screen: it builds a full-screen editing canvas, a custom top bar with
 * Cancel and OK, and a bottom toolbar whose tools open sliding panels for stickers, filters, text,
 * audio and clip mode. operationType and operationAttrs_ choose the tools, clip limits, colours,
 * brush, rate, audio tracks and the tool opened first. The asset, URL or edit setters have to run
 * before the views are built, because configEditingView hands them to the canvas only then.
 * Toolbar, panel and canvas callbacks come back here, are forwarded to the canvas helpers, and
 * show or hide the top and bottom bars through isHideNaviBar_. OK exports the trimmed video and
 * gives the delegate an MZVideoEdit; Cancel tells the delegate without one.
 */
#include "editor/video/MZVideoEditingController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/toolkit/MZFilterSuite.h"
#include "editor/toolkit/MZStickerContent.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/SubTypeRange.h"
#include "editor/toolkit/VexlorEditing.h"
#include "editor/video/MZAssetDegress.h"
#include "editor/video/MZAudioItem.h"
#include "editor/video/MZVideoEdit.h"
#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AudioSession.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/TextLayout.h"
#include "platform/objc/Array.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Touch.h"

using namespace UIView_MZEditingProtocol;
using namespace MZAssetDegress;
using omvi::editor::kDrawBrushSubTypes;
using omvi::editor::kDrawColorSubTypes;
using omvi::editor::kFilterSubTypes;
using omvi::editor::kTextColorSubTypes;

namespace {

constexpr double kNaviBarAlpha = 0.7;
constexpr double kBarHeight = 44;

// Dark grey, the same value for red, green and blue, at the given opacity; shared by the top bar
// (0.7) and the filter bar (0.85).
ui::Color barColor(double alpha) {
  return ui::Color::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, alpha);
}

int systemMajorVersion() { return ui::Device::currentDevice()->profile().majorSystemVersion(); }

double titleWidth(const std::string& title, const ui::Font& font) {
  ui::TextAttributes attributes;
  attributes.font = font;
  return ui::TextLayout::boundingRectWithSize(ns::AttributedString(title, attributes), {0, 0})
      .width();
}

// Moves a full-screen panel to `y` within 0.25 s (linear timing when leaving), then `completion`.
void slidePanel(const std::shared_ptr<ui::View>& panel, double y, bool linear,
                ui::View::Completion completion) {
  // Held weakly so the animation block does nothing if the panel is gone before it runs.
  std::weak_ptr<ui::View> weak = panel;
  auto move = [weak, y] {
    if (auto p = weak.lock()) {
      cg::Rect frame = p->frame();
      frame.origin.y = y;
      p->setFrame(frame);
    }
  };
  if (linear) {
    ui::View::animateWithDuration(0.25, 0, ui::kViewAnimationOptionCurveLinear, move,
                                  std::move(completion));
  } else {
    ui::View::animateWithDuration(0.25, move, std::move(completion));
  }
}

// Hands the message to the current assertion handler under fixed function and file names, so
// clip-limit problems are reported against configEditingView.
void reportClipDuration(const char* message) {
  ns::AssertionHandler::currentHandler().handleFailureInFunction(
      "-[MZVideoEditingController configEditingView]", "MZVideoEditingController.m", __LINE__,
      message);
}

}  // namespace

MZVideoEditingController::MZVideoEditingController(long orientation)
    : MZBaseEditingController(orientation) {}

// Cancels any pending delayed bar reveal from showBarsLater, so it cannot fire after the
// controller is gone.
MZVideoEditingController::~MZVideoEditingController() { MZDispatchCancel(delayCancelBlock_); }

// Needs the controller to be owned by a shared_ptr already; calling it earlier fails, because
// shared_from_this has no owner to share.
std::shared_ptr<MZVideoEditingController> MZVideoEditingController::self() {
  return std::static_pointer_cast<MZVideoEditingController>(shared_from_this());
}

void MZVideoEditingController::setVideoURL(const ns::Url& url,
                                           std::shared_ptr<ui::Image> placeholderImage) {
  setVideoAsset(av::Asset::assetWithURL(url), std::move(placeholderImage));
}

void MZVideoEditingController::setVideoAsset(std::shared_ptr<av::Asset> asset,
                                             std::shared_ptr<ui::Image> placeholderImage) {
  asset_ = std::move(asset);
  placeholderImage_ = std::move(placeholderImage);
}

// The preview image becomes the placeholder. The edit data is kept until configEditingView applies
// it once and clears it.
void MZVideoEditingController::setVideoEdit(const std::shared_ptr<MZVideoEdit>& edit) {
  setVideoAsset(edit->editAsset(), edit->editPreviewImage());
  editData_ = edit->editData();
}

// Stored twice: defaultOperationType_ stays for the tips and trimming-only checks, while
// initSelectedOperationType_ is used up bit by bit in configDefaultOperation.
void MZVideoEditingController::setDefaultOperationType(unsigned long type) {
  defaultOperationType_ = type;
  initSelectedOperationType_ = type;
}

void MZVideoEditingController::setMinClippingDuration(double seconds) {
  // Only values above 0.999 are taken; for example 0.5 is ignored and 1.0 is stored. The value is
  // also passed to the canvas if it already exists.
  if (seconds > 0.999) {
    minClippingDuration_ = seconds;
    if (editingView_) editingView_->setMinClippingDuration(seconds);
  }
}

bool MZVideoEditingController::filtersAvailable() const { return systemMajorVersion() >= 9; }

// 0 before system 11 or without a navigation controller. Otherwise it is the navigation view's
// bottom safe-area inset, which the bottom panels add to their height.
double MZVideoEditingController::bottomInset() const {
  if (systemMajorVersion() < 11) return 0;
  auto navigation = navigationController();
  return navigation ? navigation->view()->safeAreaInsets().bottom : 0;
}

// Falls back to the 44-point bar height when there is no navigation controller to measure.
double MZVideoEditingController::naviBarHeight() const {
  auto navigation = navigationController();
  return navigation ? navigation->navigationBar()->frame().size.height : kBarHeight;
}

// MARK: - View set-up

void MZVideoEditingController::viewDidLoad() {
  MZBaseEditingController::viewDidLoad();
  // On a phone page sheet that is being presented, building waits until viewWillAppear, where the
  // missing editingView_ triggers configViews.
  if (isPhonePageSheet() && presentingViewController()) {
    return;  // built in viewWillAppear, once the sheet has its size
  }
  configViews();
}

void MZVideoEditingController::configViews() {
  // Opening the first tool lays the view out: no coach mark before that tool (clip mode) is on.
  buildingViews_ = true;
  configEditingView();
  configCustomNaviBar();
  configToolbar();
  configDefaultOperation();
  buildingViews_ = false;
}

void MZVideoEditingController::viewWillAppear(bool animated) {
  MZBaseEditingController::viewWillAppear(animated);
  // editingView_ doubles as the "already built" flag, so the views are built only once, in
  // viewDidLoad or here.
  if (!editingView_) configViews();
}

void MZVideoEditingController::viewWillLayoutSubviews() {
  MZBaseEditingController::viewWillLayoutSubviews();
  // Nothing to size before configCustomNaviBar has run.
  if (!naviBar_) return;
  double top = 0;
  if (systemMajorVersion() >= 11) {
    auto navigation = navigationController();
    top = navigation ? navigation->view()->safeAreaInsets().top : 0;
  } else {
    // Before system 11 the status bar height stands in for the top safe-area inset; for example a
    // 44-point bar plus a 20-point status bar gives a 64-point top bar.
    top = ui::Application::sharedApplication()->statusBarFrame().size.height;
  }
  cg::Rect frame = naviBar_->frame();
  frame.size.height = naviBarHeight() + top;
  naviBar_->setFrame(frame);
}

void MZVideoEditingController::viewDidLayoutSubviews() {
  MZBaseEditingController::viewDidLayoutSubviews();
  configTipsGuide();
}

void MZVideoEditingController::configEditingView() {
  auto root = view();
  // The canvas fills the root view and follows its size through the autoresizing mask.
  editingView_ = MZVideoEditingView::create(root->bounds());
  editingView_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                    ui::kViewAutoresizingFlexibleHeight);
  setEditDelegate(*editingView_, self());
  editingView_->setPlayerDelegate(self());

  std::weak_ptr<MZVideoEditingController> weak = self();
  // The tap toggles the top and bottom bars; the controller is captured weakly so the recognizer
  // does not keep it alive.
  singleTap_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto controller = weak.lock()) controller->singlePressed();
  });
  // gestureRecognizer below accepts only touches inside the canvas, so taps on the bars do not
  // toggle them.
  singleTap_->setDelegate(weak);
  root->addGestureRecognizer(singleTap_);
  root->addSubview(editingView_);

  double min = operationAttrs_.operationDoubleForKey(MZVideoEditClipMinDurationAttributeName);
  double max = operationAttrs_.operationDoubleForKey(MZVideoEditClipMaxDurationAttributeName);
  // A max of 0 skips every comparison with min. Otherwise min has to be above 0 and below max, or
  // the problem is reported; either way both values still reach the canvas.
  if (!(min > 0) || (max != 0 && !(min < max))) {
    reportClipDuration(
        "Must be greater than 0 and less than MZVideoEditClipMaxDurationAttributeName");
  }
  if (max != 0 && !(max > min)) {
    reportClipDuration("Must be greater than MZVideoEditClipMinDurationAttributeName");
  }
  editingView_->setMinClippingDuration(min);
  editingView_->setMaxClippingDuration(max);

  editingView_->setVideoAsset(asset_, placeholderImage_);
  // Restoring a saved edit returns here, so the audio, mute and filter defaults below apply only
  // to a fresh edit. The data is cleared so a later build does not apply it again.
  if (editData_) {
    editingView_->setVideoEditData(editData_);
    editData_.reset();
    return;
  }

  // Audio. The list goes back to the canvas even without new tracks, so that the player hears
  // the mute flag the export and the audio bar will read.
  std::vector<std::shared_ptr<MZAudioItem>> audioUrls = editingView_->audioUrls();
  for (const auto& item : audioUrls) {
    // Only the first original track takes the mute attribute; its isEnable is the opposite of the
    // mute flag.
    if (item->isOriginal()) {
      item->isEnable = !operationAttrs_.operationBOOLForKey(MZVideoEditAudioMuteAttributeName);
      break;
    }
  }
  for (const ns::Url& url : operationAttrs_.urlsForKey(MZVideoEditAudioUrlsAttributeName)) {
    // The title is the file name without its extension; for example ".../song.m4a" becomes "song".
    // Added tracks are created with the third argument true.
    std::string title = std::filesystem::path(url.path()).stem().string();
    audioUrls.push_back(std::make_shared<MZAudioItem>(title, url, true));
  }
  editingView_->setAudioUrls(audioUrls);

  // The filter default applies only when the system supports filters and the filter tool is
  // enabled.
  if (filtersAvailable() && (operationType & MZVideoEditOperationTypeFilter)) {
    long filter = operationAttrs_.operationSubTypeForKey(MZVideoEditFilterAttributeName);
    // Filter type 0 is none.
    if (kFilterSubTypes.contains(filter))
      changeFilterType(*editingView_, static_cast<long>(kFilterSubTypes.offset(filter)) + 1);
  }
}

void MZVideoEditingController::configCustomNaviBar() {
  auto root = view();
  double width = root->frame().size.width;
  double height = naviBarHeight();
  double top = root->safeAreaInsets().top;
  // The bar covers the top safe-area inset plus the bar height; the buttons sit in a content view
  // placed below the inset.
  naviBar_ = std::make_shared<ui::View>(cg::Rect::make(0, 0, width, height + top));
  naviBar_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleBottomMargin);
  naviBar_->setBackgroundColor(barColor(kNaviBarAlpha));
  root->addSubview(naviBar_);

  auto content = std::make_shared<ui::View>(cg::Rect::make(0, top, width, height));
  content->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                               ui::kViewAutoresizingFlexibleTopMargin);
  naviBar_->addSubview(content);

  ui::Font font = ui::Font::systemFontOfSize(15);
  std::weak_ptr<MZVideoEditingController> weak = self();
  // Cancel on the left, OK on the right, each as wide as its title and a margin.
  auto topButton = [&](const char* key, const ui::Color& color, bool right,
                       void (MZVideoEditingController::*action)()) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    const std::string title = VexlorEditing::MZME_localizedStringForKey(key);
    // Each button is its title width plus 30 points, with a 5-point outer margin. For example, a
    // 30-point title on a 375-point screen gives a 60-point OK button at x = 310.
    const double buttonWidth = titleWidth(title, font) + 30;
    button->setFrame(cg::Rect::make(right ? width - buttonWidth - 5 : 5, 0, buttonWidth, height));
    button->setAutoresizingMask((right ? ui::kViewAutoresizingFlexibleLeftMargin
                                       : ui::kViewAutoresizingFlexibleRightMargin) |
                                ui::kViewAutoresizingFlexibleTopMargin |
                                ui::kViewAutoresizingFlexibleBottomMargin);
    button->setTitle(title, ui::kControlStateNormal);
    button->titleLabel()->setFont(font);
    button->setTitleColor(color, ui::kControlStateNormal);
    // The controller is captured weakly and the member action is called through a pointer, so one
    // builder serves both buttons.
    button->addTarget(
        [weak, action](ui::Control&) {
          if (auto controller = weak.lock()) ((*controller).*action)();
        },
        ui::kControlEventTouchUpInside);
    content->addSubview(button);
  };
  topButton("_MZME_cancelButtonTitle", cancelButtonTitleColorNormal, false,
            &MZVideoEditingController::cancelButtonClick);
  topButton("_MZME_oKButtonTitle", oKButtonTitleColorNormal, true,
            &MZVideoEditingController::finishButtonClick);
}

void MZVideoEditingController::configToolbar() {
  // The toolbar type depends on the enabled operations and on filter support, so without filter
  // support the filter tool is left out.
  toolBar_ = MZEditToolbar::initWithType(MZVideoEditToolbarType(operationType, filtersAvailable()));
  toolBar_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleTopMargin);
  toolBar_->setDelegate(self());
  if (operationType & MZVideoEditOperationTypeDraw) {
    long color = operationAttrs_.operationSubTypeForKey(MZVideoEditDrawColorAttributeName);
    // Without a colour the third of the slider.
    toolBar_->setDrawSliderColorAtIndex(
        kDrawColorSubTypes.contains(color) ? kDrawColorSubTypes.offset(color) : 2);
    // Row i gives the two toolbar indexes for brush sub-type offset i; the last three offsets
    // share the first index 4 and differ in the second. Unknown brushes take row 0.
    static const unsigned long brushes[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0},
                                               {4, 0}, {4, 1}, {4, 2}};
    long brush = operationAttrs_.operationSubTypeForKey(MZVideoEditDrawBrushAttributeName);
    const unsigned long* chosen =
        kDrawBrushSubTypes.contains(brush) ? brushes[kDrawBrushSubTypes.offset(brush)] : brushes[0];
    toolBar_->setDrawBrushAtIndex(chosen[0], chosen[1]);
  }
  // The attribute rate is applied only while the canvas is still at 1.0, so a rate the canvas
  // already holds is kept.
  if ((operationType & MZVideoEditOperationTypeRate) && editingView_->rate() == 1.0f) {
    auto rate =
        static_cast<float>(operationAttrs_.operationDoubleForKey(MZVideoEditRateAttributeName));
    toolBar_->setRate(rate);
    editingView_->setRate(rate);
  }
  view()->addSubview(toolBar_);
}

void MZVideoEditingController::configDefaultOperation() {
  if (initSelectedOperationType_ == 0) return;
  // A tool qualifies only if it is both enabled and still requested, and claiming it clears its
  // bit from initSelectedOperationType_.
  auto qualifies = [this](unsigned long bit) {
    if ((operationType & bit) && (initSelectedOperationType_ & bit)) {
      initSelectedOperationType_ &= ~bit;
      return true;
    }
    return false;
  };
  // Clip returns without clearing the remaining bits, so when clip mode is cancelled or finished
  // the call here runs again and opens the next requested tool. For example, Clip|Text opens clip
  // first, then text.
  if (qualifies(MZVideoEditOperationTypeClip)) {
    toolBar_->selectMainMenuIndex(MZEditToolbarType_clip);
    return;
  }
  const std::pair<unsigned long, unsigned long> order[] = {
      {MZVideoEditOperationTypeDraw, MZEditToolbarType_draw},
      {MZVideoEditOperationTypeSticker, MZEditToolbarType_sticker},
      {MZVideoEditOperationTypeText, MZEditToolbarType_text},
      {MZVideoEditOperationTypeAudio, MZEditToolbarType_audio},
      {MZVideoEditOperationTypeFilter, MZEditToolbarType_filter},
      {MZVideoEditOperationTypeRate, MZEditToolbarType_rate},
  };
  for (auto [bit, item] : order) {
    // Filter is skipped where filters are unsupported, because that toolbar has no filter tool.
    if (bit == MZVideoEditOperationTypeFilter && !filtersAvailable()) continue;
    if (qualifies(bit)) {
      toolBar_->selectMainMenuIndex(item);
      break;
    }
  }
  // After a non-clip tool, or none, every remaining request is dropped, so later calls return at
  // once.
  initSelectedOperationType_ = 0;
}

void MZVideoEditingController::configTipsGuide() {
  // No tip while the views are being built, since opening the default tool lays out the view.
  if (!toolBar_ || !editingView_ || buildingViews_) return;
  // The tip is held back while a clip-first screen is still in clip mode, and it is shown only
  // when the toolbar has more than 6 items.
  if ((defaultOperationType_ & MZVideoEditOperationTypeClip) && editingView_->isClipping()) return;
  if (toolBar_->items() <= 6) return;
  auto navigation = navigationController();
  if (!navigation) return;
  cg::Rect bounds = view()->frame();
  // The highlight covers the bottom toolbar strip. For example, an 812-point view with a 34-point
  // inset gives h = 78 at y = 734.
  double h = kBarHeight + (systemMajorVersion() >= 11 ? view()->safeAreaInsets().bottom : 0);
  mz_showInView(
      *this, navigation->view(),
      std::vector<cg::Rect>{cg::Rect::make(0, bounds.size.height - h, bounds.size.width, h)},
      {VexlorEditing::MZME_localizedStringForKey("_MZME_UserGuide_ToolBar_Scroll")});
}

// MARK: - Toolbar

void MZVideoEditingController::mz_editToolbar_mainDidSelectAtIndex(MZEditToolbar& toolbar,
                                                                   unsigned long index) {
  // Any selected sticker is deselected before every tool change.
  stickerDeactivated(*editingView_);
  switch (index) {
    case MZEditToolbarType_draw:
      // Draw and splash exclude each other: turning one on turns the other off, and tapping the
      // same tool again toggles it.
      setSplashEnable(*editingView_, false);
      setDrawEnable(*editingView_, !drawEnable(*editingView_));
      break;
    case MZEditToolbarType_splash:
      setDrawEnable(*editingView_, false);
      setSplashEnable(*editingView_, !splashEnable(*editingView_));
      break;
    case MZEditToolbarType_sticker:
      // singlePressed has to come first, because the bar change it triggers closes the sticker and
      // filter menus that would otherwise be closed right after opening.
      singlePressed();
      changeStickerMenu(true, true);
      break;
    case MZEditToolbarType_text:
      showTextBarController(std::nullopt);
      break;
    case MZEditToolbarType_audio:
      showAudioTrackBar();
      break;
    case MZEditToolbarType_clip:
      editingView_->setIsClipping(true, true);
      changeClipMenu(true);
      break;
    case MZEditToolbarType_filter:
      singlePressed();
      changeFilterMenu(true, true);
      break;
    case MZEditToolbarType_rate:
      // Only syncs the toolbar with the canvas rate; changes come back through
      // mz_editToolbar_rateDidChange.
      toolbar.setRate(editingView_->rate());
      break;
    default:
      break;
  }
}

void MZVideoEditingController::mz_editToolbar_subDidRevokeAtIndex(MZEditToolbar&,
                                                                  unsigned long index) {
  // Only draw and splash have undo; other indexes are ignored here and report false below.
  if (index == MZEditToolbarType_draw) drawUndo(*editingView_);
  if (index == MZEditToolbarType_splash) splashUndo(*editingView_);
}

bool MZVideoEditingController::mz_editToolbar_canRevokeAtIndex(MZEditToolbar&,
                                                               unsigned long index) {
  if (index == MZEditToolbarType_draw) return drawCanUndo(*editingView_);
  if (index == MZEditToolbarType_splash) return splashCanUndo(*editingView_);
  return false;
}

void MZVideoEditingController::mz_editToolbar_drawColorDidChange(MZEditToolbar&,
                                                                 const ui::Color& color) {
  setDrawColor(*editingView_, color);
}

void MZVideoEditingController::mz_editToolbar_drawBrushDidChange(
    MZEditToolbar&, const std::shared_ptr<MZBrush>& brush) {
  setDrawBrush(*editingView_, brush);
}

void MZVideoEditingController::mz_editToolbar_rateDidChange(MZEditToolbar&, float rate) {
  editingView_->setRate(rate);
}

// MARK: - Bars

void MZVideoEditingController::singlePressedWithAnimated(bool animated) {
  // Taps during a stroke do not toggle the bars.
  if (isDrawing(*editingView_) || isSplashing(*editingView_)) return;
  isHideNaviBar_ = !isHideNaviBar_;
  changedBarStateWithAnimated(animated);
}

void MZVideoEditingController::changedBarStateWithAnimated(bool animated) {
  // Any pending reveal is cancelled first, so a bar state set now is not undone a second later.
  MZDispatchCancel(delayCancelBlock_);
  delayCancelBlock_ = nullptr;
  // Every bar state change also closes the sticker and filter menus.
  changeStickerMenu(false, animated);
  changeFilterMenu(false, animated);
  double alpha = isHideNaviBar_ ? 0 : 1;
  std::weak_ptr<MZVideoEditingController> weak = self();
  auto apply = [weak, alpha] {
    auto controller = weak.lock();
    if (!controller) return;
    controller->naviBar_->setAlpha(alpha);
    controller->toolBar_->setAlpha(alpha);
  };
  if (animated) {
    ui::View::animateWithDuration(0.25, apply);
  } else {
    apply();
  }
}

void MZVideoEditingController::showBarsLater() {
  // Each call restarts the one-second timer, so bars come back one second after the last stroke
  // ends.
  MZDispatchCancel(delayCancelBlock_);
  std::weak_ptr<MZVideoEditingController> weak = self();
  delayCancelBlock_ = MZDispatchAfterCancelable(
      [weak] {
        auto controller = weak.lock();
        if (!controller) return;
        controller->isHideNaviBar_ = false;
        controller->changedBarStateWithAnimated(true);
      },
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::seconds(1)));
}

// Slides a bottom bar up into view, or down and out; `drop` runs once it is gone.
template <class Bar>
static void slideBar(const std::shared_ptr<ui::View>& root, std::shared_ptr<Bar>& bar, bool show,
                     bool animated, const std::function<void(Bar&)>& drop) {
  // Callers create bars with their top at the root's bottom edge; showing slides the bar to height
  // minus bar height, for example 667 - 404 = 263 for a 404-point sticker bar.
  double height = root->frame().size.height;
  if (show) {
    root->addSubview(bar);
    std::weak_ptr<Bar> weak = bar;
    auto up = [weak, height] {
      if (auto b = weak.lock()) {
        cg::Rect frame = b->frame();
        frame.origin.y = height - frame.size.height;
        b->setFrame(frame);
      }
    };
    if (animated) {
      ui::View::animateWithDuration(0.25, up);
    } else {
      up();
    }
    return;
  }
  // Hiding a bar that is absent or already removed does nothing.
  if (!bar || !bar->superview()) return;
  // Moving the bar out of the member leaves it null, so the next show builds a fresh bar, while
  // the local copy keeps this one alive until its slide-out finishes.
  std::shared_ptr<Bar> leaving = std::move(bar);
  // drop runs before removal; the sticker menu uses it to save the bar's cached resources.
  drop(*leaving);
  if (!animated) {
    leaving->removeFromSuperview();
    return;
  }
  ui::View::animateWithDuration(
      0.25,
      [leaving, height] {
        cg::Rect frame = leaving->frame();
        frame.origin.y = height;
        leaving->setFrame(frame);
      },
      [leaving](bool) { leaving->removeFromSuperview(); });
}

void MZVideoEditingController::changeStickerMenu(bool show, bool animated) {
  auto root = view();
  if (show && !stickerBar_) {
    // 370 points plus the bottom inset, starting just below the screen.
    double height = 370 + bottomInset();
    cg::Rect frame = cg::Rect::make(0, root->frame().size.height, root->frame().size.width, height);
    // A bar rebuilt after hiding reuses the resources cached by the previous one.
    if (stickerBarCacheResource_.has_value()) {
      stickerBar_ = MZStickerBar::initWithFrame_cacheResources(frame, stickerBarCacheResource_);
    } else {
      std::vector<std::shared_ptr<MZStickerContent>> resources;
      if (auto list =
              operationAttrs_.operationArrayForKey(MZVideoEditStickerContentsAttributeName)) {
        for (const objc::Id& item : list->items()) {
          // Items of the list that are not sticker contents are dropped.
          if (auto content = std::dynamic_pointer_cast<MZStickerContent>(item)) {
            resources.push_back(content);
          }
        }
      } else {
        // Without the attribute there are two groups: the default stickers and the whole album.
        resources = {
            MZStickerContent::stickerContentWithTitle_contents(
                "默认",
                {omvi::editor::StickerSource(std::string(kMZStickerContentDefaultSticker))}),
            MZStickerContent::stickerContentWithTitle_contents(
                "相册", {omvi::editor::StickerSource(std::string(kMZStickerContentAllAlbum))})};
      }
      stickerBar_ = MZStickerBar::initWithFrame_resources(frame, std::move(resources));
    }
    stickerBar_->setDelegate(self());
  }
  slideBar<MZStickerBar>(root, stickerBar_, show, animated, [this](MZStickerBar& bar) {
    stickerBarCacheResource_ = bar.cacheResources();
  });
}

void MZVideoEditingController::changeFilterMenu(bool show, bool animated) {
  auto root = view();
  if (show && !filterBar_) {
    double height = 100 + bottomInset();
    cg::Rect frame = cg::Rect::make(0, root->frame().size.height, root->frame().size.width, height);
    filterBar_ =
        std::make_shared<JRFilterBar>(frame, getFilterType(*editingView_),
                                      std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    filterBar_->setBackgroundColor(barColor(0.85));
    filterBar_->setDefaultColor(cancelButtonTitleColorNormal);
    filterBar_->setSelectColor(oKButtonTitleColorNormal);
    filterBar_->setDelegate(self());
    filterBar_->setDataSource(self());
  }
  slideBar<JRFilterBar>(root, filterBar_, show, animated, [](JRFilterBar&) {});
}

void MZVideoEditingController::mz_stickerBar_didSelectImage(MZStickerBar&,
                                                            std::shared_ptr<ui::Image> image) {
  // A null image adds nothing but still toggles the bars.
  if (image) {
    auto item = std::make_shared<MZStickerItem>();
    item->setImage(image);
    createSticker(*editingView_, item);
  }
  singlePressed();
}

void MZVideoEditingController::jr_filterBar_didSelectImage_effectType(JRFilterBar&,
                                                                      std::shared_ptr<ui::Image>,
                                                                      long effectType) {
  changeFilterType(*editingView_, effectType);
}

std::shared_ptr<ui::Image> MZVideoEditingController::jr_async_filterBarImageForEffectType(
    long effectType) {
  // The thumbnail is made once and then reused for every effect; a failed attempt leaves it empty,
  // so the next call tries again.
  if (!filterSmallImage_) {
    cg::Size size = asset_ ? videoNaturalSize(*asset_) : cg::Size{};
    // Without a usable size there is nothing to scale a thumbnail from.
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    // The width is at most 100 points in pixels and never wider than the video, and the height
    // keeps the aspect ratio, rounded down. For example, a 1920x1080 video at scale 3 gives
    // 300x168.
    double w = std::min(100 * ui::Screen::mainScreen()->scale(), size.width);
    double h = std::floor(size.height * w / size.width);
    if (!(h > 0)) return nullptr;
    auto frame = mz_firstImageWithSize(asset_, {w, h}, nullptr);
    if (!frame) return nullptr;
    filterSmallImage_ = ui::Image::imageWithCGImage(frame);
  }
  return MZFilterSuiteApplyToImage(filterSmallImage_, static_cast<unsigned long>(effectType));
}

std::string MZVideoEditingController::jr_filterBarNameForEffectType(long effectType) {
  std::string name = MZFilterSuiteDisplayName(static_cast<unsigned long>(effectType));
  // Effects without a display name get an empty string instead of a localization lookup.
  if (name.empty()) return {};
  return VexlorEditing::MZME_localizedStringForKey("_MZME_filter_" + name);
}

// MARK: - Text

template <typename Bar>
void MZVideoEditingController::styleSlidingBar(Bar& bar) const {
  bar.oKButtonTitleColorNormal = oKButtonTitleColorNormal;
  bar.cancelButtonTitleColorNormal = cancelButtonTitleColorNormal;
  bar.oKButtonTitle = VexlorEditing::MZME_localizedStringForKey("_MZME_oKButtonTitle");
  bar.cancelButtonTitle = VexlorEditing::MZME_localizedStringForKey("_MZME_cancelButtonTitle");
  // customTopbarHeight includes the top safe-area inset, while naviHeight is the bare bar height.
  bar.customTopbarHeight = naviBar_->frame().size.height;
  bar.naviHeight = naviBarHeight();
}

void MZVideoEditingController::showTextBarController(const std::optional<MZText>& text) {
  auto root = view();
  // The tag stops a second text bar from opening while one is on screen.
  if (root->viewWithTag(kTextBarTag)) return;
  cg::Rect bounds = root->frame();
  std::weak_ptr<MZVideoEditingController> weak = self();
  // Full-screen and starting just below the screen, the bar slides to y = 0. Its styling comes
  // through the callback, which does nothing once the controller is gone.
  auto bar = MZTextBar::create(
      cg::Rect::make(0, bounds.size.height, bounds.size.width, bounds.size.height),
      [weak](MZTextBar& bar) {
        auto controller = weak.lock();
        if (!controller) return;
        controller->styleSlidingBar(bar);
      });
  bar->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                           ui::kViewAutoresizingFlexibleHeight);
  bar->setShowText(text);
  bar->delegate = self();
  bar->setTag(kTextBarTag);
  // Opening with existing text means editing the selected sticker; opening without text creates a
  // new one. mz_textBarController_didFinishText uses this to choose.
  editingText_ = text.has_value();
  if (!text) {
    long color = operationAttrs_.operationSubTypeForKey(MZVideoEditTextColorAttributeName);
    bar->setTextSliderColorAtIndex(
        kTextColorSubTypes.contains(color) ? kTextColorSubTypes.offset(color) + 1 : 0);
  }
  root->addSubview(bar);
  bar->becomeFirstResponder();
  slidePanel(bar, 0, false, [weak](bool) {
    auto controller = weak.lock();
    if (!controller) return;
    controller->isHideNaviBar_ = true;
    controller->changedBarStateWithAnimated(true);
  });
}

void MZVideoEditingController::hideTextBar(MZTextBar& bar) {
  isHideNaviBar_ = false;
  changedBarStateWithAnimated(true);
  // The sticker being edited was deactivated when the bar opened, so it is made active again.
  if (editingText_) activeSelectStickerView(*editingView_);
  editingText_ = false;
  bar.resignFirstResponder();
  // The bar is held through its own shared pointer until the slide-out completion removes it.
  auto leaving = std::static_pointer_cast<ui::View>(bar.shared_from_this());
  slidePanel(leaving, view()->frame().size.height, true,
             [leaving](bool) { leaving->removeFromSuperview(); });
}

void MZVideoEditingController::mz_textBarController_didFinishText(
    MZTextBar& bar, const std::optional<MZText>& text) {
  if (text) {
    auto item = std::make_shared<MZStickerItem>();
    item->setText(*text);
    if (editingText_) {
      changeSelectSticker(*editingView_, item);
    } else {
      createSticker(*editingView_, item);
    }
  } else if (editingText_) {
    // Finishing an edit with no text deletes the selected sticker. Clearing the flag keeps
    // hideTextBar from reactivating the removed sticker.
    removeSelectStickerView(*editingView_);
    editingText_ = false;
  }
  hideTextBar(bar);
}

void MZVideoEditingController::mz_textBarControllerDidCancel(MZTextBar& bar) { hideTextBar(bar); }

void MZVideoEditingController::mz_textBarControllerDidReachMaximumLimit(MZTextBar&) {
  showInfoMessage(VexlorEditing::MZME_localizedStringForKey("_MZME_reachMaximumLimitTitle"));
}

// MARK: - Audio tracks

void MZVideoEditingController::showAudioTrackBar() {
  auto root = view();
  cg::Rect bounds = root->frame();
  std::weak_ptr<MZVideoEditingController> weak = self();
  auto bar = MZAudioTrackBar::create(
      cg::Rect::make(0, bounds.size.height, bounds.size.width, bounds.size.height),
      [weak](MZAudioTrackBar& bar) {
        auto controller = weak.lock();
        if (!controller) return;
        controller->styleSlidingBar(bar);
        // The bar's bottom toolbar is 44 points plus the bottom inset.
        bar.customToolbarHeight = kBarHeight + controller->bottomInset();
      });
  bar->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                           ui::kViewAutoresizingFlexibleHeight);
  bar->setDelegate(self());
  // The bar starts from the canvas's current track list, including the mute state set during
  // set-up.
  bar->setAudioUrls(editingView_->audioUrls());
  root->addSubview(bar);
  slidePanel(bar, 0, false, [weak](bool) {
    auto controller = weak.lock();
    if (!controller) return;
    controller->isHideNaviBar_ = true;
    controller->changedBarStateWithAnimated(true);
    // Once the panel covers the screen, canvas taps are turned off and the video display is reset;
    // hideAudioTrackBar turns taps back on and resumes playback.
    controller->singleTap_->setEnabled(false);
    controller->editingView_->resetVideoDisplay();
  });
}

void MZVideoEditingController::hideAudioTrackBar(MZAudioTrackBar& bar) {
  editingView_->playVideo();
  isHideNaviBar_ = false;
  changedBarStateWithAnimated(true);
  auto leaving = std::static_pointer_cast<ui::View>(bar.shared_from_this());
  std::weak_ptr<MZVideoEditingController> weak = self();
  slidePanel(leaving, view()->frame().size.height, true, [leaving, weak](bool) {
    leaving->removeFromSuperview();
    if (auto controller = weak.lock()) controller->singleTap_->setEnabled(true);
  });
}

void MZVideoEditingController::mz_audioTrackBar_didFinishAudioUrls(
    MZAudioTrackBar& bar, const std::vector<std::shared_ptr<MZAudioItem>>& audioUrls) {
  // The chosen list replaces the canvas's tracks before the panel leaves; cancelling leaves them
  // as they were.
  editingView_->setAudioUrls(audioUrls);
  hideAudioTrackBar(bar);
}

void MZVideoEditingController::mz_audioTrackBarDidCancel(MZAudioTrackBar& bar) {
  hideAudioTrackBar(bar);
}

// MARK: - Clip mode

void MZVideoEditingController::changeClipMenu(bool show, bool animated) {
  auto root = view();
  if (show) {
    // Canvas editing is turned off during clip mode and turned back on when the clip toolbar goes
    // away.
    photoEditEnable(*editingView_, false);
    // Unlike the sliding menus, the clip toolbar is created once and kept for later openings.
    if (!clipToolbar_) {
      double height = kBarHeight + bottomInset();
      cg::Rect bounds = root->frame();
      clipToolbar_ = MZVideoClipToolbar::create(
          cg::Rect::make(0, bounds.size.height - height, bounds.size.width, height));
      clipToolbar_->setDelegate(self());
    }
    clipToolbar_->setAlpha(0);
    root->addSubview(clipToolbar_);
    std::weak_ptr<MZVideoClipToolbar> weakBar = clipToolbar_;
    auto fade = [weakBar] {
      if (auto b = weakBar.lock()) b->setAlpha(1);
    };
    if (animated) {
      ui::View::animateWithDuration(0.25, fade);
    } else {
      fade();
    }
    singleTap_->setEnabled(false);
    // Toggling through singlePressedWithAnimated hides the bars on entry and shows them again on
    // exit.
    singlePressedWithAnimated(animated);
    return;
  }
  // Closing when the clip toolbar is absent or not shown does nothing, including leaving taps and
  // bars alone.
  if (!clipToolbar_ || !clipToolbar_->superview()) return;
  photoEditEnable(*editingView_, true);
  singleTap_->setEnabled(true);
  std::shared_ptr<MZVideoClipToolbar> bar = clipToolbar_;
  if (animated) {
    ui::View::animateWithDuration(
        0.25, [bar] { bar->setAlpha(0); }, [bar](bool) { bar->removeFromSuperview(); });
  } else {
    bar->removeFromSuperview();
  }
  singlePressedWithAnimated(animated);
}

bool MZVideoEditingController::isTrimmingOnly() const {
  // True only for a screen limited to clip, opened on clip, with no tool requests left. Its clip
  // toolbar's Cancel and OK then close the whole screen.
  return initSelectedOperationType_ == 0 && operationType == MZVideoEditOperationTypeClip &&
         defaultOperationType_ == MZVideoEditOperationTypeClip;
}

void MZVideoEditingController::mz_videoClipToolbarDidCancel(MZVideoClipToolbar&) {
  if (isTrimmingOnly()) {
    cancelButtonClick();
    return;
  }
  editingView_->cancelClipping(true);
  changeClipMenu(false);
  // After leaving clip mode, the next requested default tool opens and the tip can be shown.
  configDefaultOperation();
  configTipsGuide();
}

void MZVideoEditingController::mz_videoClipToolbarDidFinish(MZVideoClipToolbar&) {
  if (isTrimmingOnly()) {
    finishButtonClick();
    return;
  }
  editingView_->setIsClipping(false, true);
  changeClipMenu(false);
  configDefaultOperation();
  configTipsGuide();
}

// MARK: - Canvas reports

void MZVideoEditingController::mz_photoEditDrawBegan() {
  // Bars hide while drawing; splash and sticker moves use the same path.
  isHideNaviBar_ = true;
  changedBarStateWithAnimated(true);
}

void MZVideoEditingController::mz_photoEditDrawEnded() {
  // The revoke button turns on only when the canvas has a stroke to undo.
  if (drawCanUndo(*editingView_)) toolBar_->setRevokeAtIndex(MZEditToolbarType_draw);
  showBarsLater();
}

void MZVideoEditingController::mz_photoEditSplashBegan() { mz_photoEditDrawBegan(); }

void MZVideoEditingController::mz_photoEditSplashEnded() {
  if (splashCanUndo(*editingView_)) toolBar_->setRevokeAtIndex(MZEditToolbarType_splash);
  showBarsLater();
}

void MZVideoEditingController::mz_photoEditStickerMovingBegan() { mz_photoEditDrawBegan(); }

void MZVideoEditingController::mz_photoEditStickerMovingEnded() {
  // Bars come back at once after moving a sticker, unlike after drawing.
  isHideNaviBar_ = false;
  changedBarStateWithAnimated(true);
}

void MZVideoEditingController::mz_photoEditStickerDidSelectViewIsActive(bool active) {
  isHideNaviBar_ = false;
  changedBarStateWithAnimated(true);
  if (!active) return;
  auto item = getSelectSticker(*editingView_);
  // Selecting a text sticker deselects it and opens the text bar with its text, so the next finish
  // replaces that sticker.
  if (item && item->text()) {
    stickerDeactivated(*editingView_);
    showTextBarController(item->text());
  }
}

bool MZVideoEditingController::gestureRecognizer(ui::GestureRecognizer&, const ui::Touch& touch) {
  // Touches with no view, or outside the canvas, do not start the tap.
  auto touched = touch.view();
  return touched && touched->isDescendantOfView(editingView_.get());
}

void MZVideoEditingController::mz_videoEditingViewFailedToPrepare_error(MZVideoEditingView&,
                                                                        const ns::Error& error) {
  showErrorMessage(error.localizedDescription());
}

// MARK: - Cancel and finish

void MZVideoEditingController::deactivateAudioSession() {
  av::AudioSession::sharedInstance()->setActive(
      false, av::kAudioSessionSetActiveOptionNotifyOthersOnDeactivation);
}

void MZVideoEditingController::cancelButtonClick() {
  editingView_->pauseVideo();
  deactivateAudioSession();
  auto d = delegate();
  if (!d) return;
  // The delegate gets the plain cancel callback if it implements it, otherwise the photo-edit
  // cancel callback with a null edit.
  if (d->implementsDidCancel()) {
    d->mz_VideoEditingControllerDidCancel(*this);
  } else {
    d->mz_VideoEditingController_didCancelPhotoEdit(*this, nullptr);
  }
}

void MZVideoEditingController::finishButtonClick() {
  // A second OK while an export runs would start another one, cancelling the first.
  if (exporting_) return;
  // exporting_ is cleared on every finish path below, so OK works again after a failed export.
  exporting_ = true;
  showProgressVideoHUD();
  // The edit data is read on the main queue before the hop, with no sticker selected.
  stickerDeactivated(*editingView_);
  std::optional<Json> data = editingView_->videoEditData();
  std::weak_ptr<MZVideoEditingController> weak = self();
  // Nothing runs on the global queue; the work comes back to the main queue on a later turn, after
  // showProgressVideoHUD has returned.
  dispatch::globalQueue()->async([weak, data] {
    dispatch::MainQueue::shared()->async([weak, data] {
      auto controller = weak.lock();
      if (!controller) return;
      // Without edit data there is nothing to export, so the delegate finishes with a null edit.
      if (!data) {
        controller->editingView_->pauseVideo();
        controller->deactivateAudioSession();
        controller->exporting_ = false;
        if (auto d = controller->delegate()) {
          d->mz_VideoEditingController_didFinishPhotoEdit(*controller, nullptr);
        }
        controller->hideProgressHUD();
        return;
      }
      controller->editingView_->exportAsynchronouslyWithTrimVideo(
          [weak, data](const std::optional<ns::Url>& url, const std::optional<ns::Error>& error) {
            auto controller = weak.lock();
            if (!controller) return;
            controller->exporting_ = false;
            // On error the screen stays open with a message and the delegate is not called.
            if (error) {
              controller->showErrorMessage(error->localizedDescription());
            } else {
              // The edit holds the source asset, the exported URL and the data read before the
              // export; MZVideoEdit builds the preview and poster from them.
              auto edit = std::make_shared<MZVideoEdit>(controller->asset_, url, *data);
              controller->deactivateAudioSession();
              if (auto d = controller->delegate()) {
                d->mz_VideoEditingController_didFinishPhotoEdit(*controller, edit);
              }
            }
            // The HUD is hidden after both an error and a success.
            controller->hideProgressHUD();
          },
          [weak](float progress) {
            if (auto controller = weak.lock()) controller->setProgress(progress);
          });
    });
  });
}
