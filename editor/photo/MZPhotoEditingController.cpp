/*
 * Drives a photo editor screen: it builds the editing canvas, a top bar with cancel and confirm,
 * and a bottom tool bar from the operation bitmask and the per-key attributes, then routes every
 * bar, sticker, filter and text callback into the canvas through the editing protocol functions.
 * Whether the top and tool bars show lives in isHideNaviBar_ and is applied by
 * changedBarStateWithAnimated, which also closes the sticker and filter menus. Finishing renders
 * the canvas on a background queue and answers either the delegate on the main queue or, in
 * crop-to-size mode, the image manager's one-shot callbacks.
 */
#include "editor/photo/MZPhotoEditingController.h"

#include <mutex>
#include <typeinfo>

#include "editor/photo/MZGridView.h"
#include "editor/photo/MZSafeAreaMaskView.h"
#include "editor/photo/QNScaleSizeModel.h"
#include "editor/toolkit/MZBlurryBrush.h"
#include "editor/toolkit/MZDecodedImage.h"
#include "editor/toolkit/MZFilterSuite.h"
#include "editor/toolkit/MZMosaicBrush.h"
#include "editor/toolkit/MZSmearBrush.h"
#include "editor/toolkit/MZStickerContent.h"
#include "editor/toolkit/MZStickerItem.h"
#include "editor/toolkit/MZTipsGuide.h"
#include "editor/toolkit/SubTypeRange.h"
#include "editor/toolkit/VexlorEditing.h"
#include "picker/MZBlurryBrush.h"
#include "picker/PGBaseOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsImageRenderer.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PopoverPresentationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Touch.h"

namespace P = UIView_MZEditingProtocol;

namespace {

// Operation bits as stored in operationType_, defaultOperationType_ and
// initSelectedOperationType_; crop and filter sit at other positions in the tool bar's own
// numbering below.
constexpr unsigned long kDraw = 1, kSticker = 2, kText = 4, kSplash = 8, kFilter = 16, kCrop = 32;
// Tool bar indexes for filter and crop; draw, sticker, text and splash keep their operation bit as
// their index.
constexpr unsigned long kToolbarFilter = 128, kToolbarCrop = 16;
constexpr double kBarAnimation = 0.25;

// Code -1 in the controller's crop domain, used for every failed crop-to-size render and for a
// failed render on confirm.
ns::Error cropError() { return ns::Error(MZPhotoEditingController::kCropErrorDomain, -1); }

std::string localized(const std::string& key) {
  return VexlorEditing::MZME_localizedStringForKey(key);
}

// Major OS version; compared with 11 before safe-area insets are read.
int systemMajor() { return ui::Device::currentDevice()->profile().majorSystemVersion(); }

// Keys whose values are read as subtypes; only these report a wrong type, and any other key with a
// wrong type silently reads as 0.
bool isIntegerKey(const std::string& key) {
  return key == MZPhotoEditDrawColorAttributeName || key == MZPhotoEditDrawBrushAttributeName ||
         key == MZPhotoEditTextColorAttributeName || key == MZPhotoEditSplashAttributeName ||
         key == MZPhotoEditFilterAttributeName || key == MZPhotoEditCropAspectRatioAttributeName;
}

// The two crop permissions, which also default to true when absent or mistyped (see
// operationBOOLForKey).
bool isBoolKey(const std::string& key) {
  return key == MZPhotoEditCropCanRotateAttributeName ||
         key == MZPhotoEditCropCanAspectRatioAttributeName;
}

// Reports through the current assertion handler, naming the key and the type its value should
// have.
void reportWrongType(const std::string& key, const char* type) {
  ns::AssertionHandler::currentHandler().handleFailureInFunction(
      "-[MZPhotoEditingController operationAttrs]", "MZPhotoEditingController.m", __LINE__,
      "The type corresponding to this key " + key + " is " + type);
}

}  // namespace

MZPhotoEditingController::MZPhotoEditingController() = default;

// Cancels a pending delayed bar reveal so the timer does not outlive the controller.
MZPhotoEditingController::~MZPhotoEditingController() { MZDispatchCancel(delayCancelBlock_); }

// shared_from_this works only once the controller is owned by a std::shared_ptr, so every weak
// capture and delegate registration below needs that; none may run from the constructor.
std::shared_ptr<MZPhotoEditingController> MZPhotoEditingController::self() {
  return std::static_pointer_cast<MZPhotoEditingController>(shared_from_this());
}

std::shared_ptr<ui::ViewController> MZPhotoEditingController::viewController() { return self(); }

// Bits 1 to 8 pass through, crop (32) moves to 16 and filter (16) moves to 128. Example: all six
// operations, 63, give 15 | 16 | 128 = 159.
unsigned long MZPhotoEditingController::toolbarType(unsigned long op) {
  return (op & 15) | ((op & kCrop) / 2) | ((op & kFilter) * 8);
}

void MZPhotoEditingController::setEditImage(std::shared_ptr<ui::Image> image,
                                            std::optional<std::vector<double>> durations) {
  // A null image clears the decoded copy; the splash check below then does nothing.
  editImage_ = image ? MZDecodedImage(image) : nullptr;
  durations_ = std::move(durations);
  // A moving picture offers no mosaic.
  if (editImage_ && !editImage_->images().empty()) operationType_ &= ~kSplash;
}

void MZPhotoEditingController::setPhotoEdit(const std::shared_ptr<MZPhotoEdit>& edit) {
  // A null edit changes nothing; an edit without data keeps any earlier editData_.
  if (!edit) return;
  setEditImage(edit->editImage(), edit->durations());
  if (edit->editData()) editData_ = *edit->editData();
}

bool MZPhotoEditingController::isCropToSize() const {
  // Both target sides must be at least 1; a missing option or a zero side keeps the normal editor.
  return option_ && option_->cropWidth() >= 1 && option_->cropHeight() >= 1;
}

bool MZPhotoEditingController::isPureCropEditor() const {
  // True only when crop is the sole allowed and default operation and nothing is preselected; then
  // confirming or cancelling the crop ends the whole edit.
  return initSelectedOperationType_ == 0 && operationType_ == kCrop &&
         defaultOperationType_ == kCrop;
}

long MZPhotoEditingController::operationSubTypeForKey(const std::string& key) const {
  auto it = operationAttrs_.find(key);
  if (it == operationAttrs_.end()) return 0;
  // Accepts long or int values; any other stored type yields 0, after a report for subtype keys.
  if (auto v = std::any_cast<long>(&it->second)) return *v;
  if (auto v = std::any_cast<int>(&it->second)) return *v;
  if (isIntegerKey(key)) reportWrongType(key, "MZPhotoEditOperationSubType");
  return 0;
}

bool MZPhotoEditingController::operationBOOLForKey(const std::string& key) const {
  auto it = operationAttrs_.find(key);
  if (it != operationAttrs_.end()) {
    if (auto v = std::any_cast<bool>(&it->second)) return *v;
    if (auto v = std::any_cast<long>(&it->second)) return *v != 0;
    if (isBoolKey(key)) reportWrongType(key, "NSString");
  }
  // A missing or mistyped value falls back to true for the two crop permission keys and false for
  // every other key.
  return isBoolKey(key);
}

const MZGridView::ExtraAspectRatioList* MZPhotoEditingController::extraAspectRatios() const {
  auto it = operationAttrs_.find(MZPhotoEditCropExtraAspectRatioAttributeName);
  if (it == operationAttrs_.end()) return nullptr;
  // Points into the stored attribute, so the pointer stays valid only while operationAttrs_ keeps
  // that entry unchanged.
  if (auto v = std::any_cast<MZGridView::ExtraAspectRatioList>(&it->second)) return v;
  reportWrongType(MZPhotoEditCropExtraAspectRatioAttributeName, "NSArray");
  return nullptr;
}

void MZPhotoEditingController::viewDidLoad() {
  MZBaseEditingController::viewDidLoad();
  // A page sheet on a phone has its final size only when it appears.
  if (isPhonePageSheet() && presentingViewController()) {
    // viewWillAppear builds the views instead.
    deferredBuild_ = true;
    return;
  }
  buildViews();
}

void MZPhotoEditingController::viewWillAppear(bool animated) {
  MZBaseEditingController::viewWillAppear(animated);
  // The editingView_ check keeps a second appearance from building again.
  if (deferredBuild_ && !editingView_) buildViews();
}

void MZPhotoEditingController::buildViews() {
  auto root = view();
  // The canvas lays the picture out for the size it is made with: make it at the size the
  // navigation controller will give this view, so that an untouched picture reads as unedited.
  if (auto navigation = navigationController()) root->setFrame(navigation->view()->bounds());
  // Clears the old members and every subview so a rebuild starts empty. The order after it
  // matters: the splash brushes read the canvas size, the initial selection drives the tool bar,
  // and crop-to-size needs both.
  editingView_.reset();
  naviBar_.reset();
  toolBar_.reset();
  // Iterates a copy because removeFromSuperview changes the subview list.
  for (const auto& subview : std::vector<std::shared_ptr<ui::View>>(root->subviews()))
    subview->removeFromSuperview();
  buildCanvas();
  buildTopBar();
  buildToolBar();
  configInitSelectedOperation();
  if (isCropToSize()) configCropToSize();
}

void MZPhotoEditingController::buildCanvas() {
  auto root = view();
  auto weak = std::weak_ptr<MZPhotoEditingController>(self());
  editingView_ = MZEditingView::create(root->bounds());
  editingView_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                    ui::kViewAutoresizingFlexibleHeight);
  P::setEditDelegate(*editingView_, self());
  editingView_->setClippingDelegate(self());
  // Cropping is locked to one ratio when the ratio permission is false.
  editingView_->setFixedAspectRatio(
      !operationBOOLForKey(MZPhotoEditCropCanAspectRatioAttributeName));
  editingView_->setExtraAspectRatioList(extraAspectRatios());
  // Captures a weak reference so the recognizer, held by the view, does not keep the controller
  // alive.
  singleTapRecognizer_ = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto editor = weak.lock()) editor->singlePressed();
  });
  // Its delegate (gestureRecognizer below) limits taps to touches inside the canvas.
  singleTapRecognizer_->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(self()));
  root->addGestureRecognizer(singleTapRecognizer_);
  root->setExclusiveTouch(true);
  root->addSubview(editingView_);
  editingView_->setImage(editImage_, durations_);
  // Saved edit data wins over the configured defaults: it is applied once and cleared, so a later
  // rebuild does not apply it again, and the default filter and ratio are skipped.
  if (editData_) {
    editingView_->setPhotoEditData(editData_);
    editData_.reset();
    return;
  }
  using omvi::editor::kCropRatioSubTypes;
  using omvi::editor::kFilterSubTypes;
  if (operationType_ & kFilter) {
    long filter = operationSubTypeForKey(MZPhotoEditFilterAttributeName);
    // Filter type 0 is none.
    if (kFilterSubTypes.contains(filter))
      P::changeFilterType(*editingView_, static_cast<long>(kFilterSubTypes.offset(filter)) + 1);
  }
  if (operationType_ & kCrop) {
    long ratio = operationSubTypeForKey(MZPhotoEditCropAspectRatioAttributeName);
    // Ratio index 0 is the free ratio.
    unsigned long index =
        kCropRatioSubTypes.contains(ratio) ? kCropRatioSubTypes.offset(ratio) + 1 : 0;
    // With an extra ratio list the default index is forced to 0, the free ratio. Example: a ratio
    // at offset 2 in kCropRatioSubTypes gives index 3 without an extra list and 0 with one.
    editingView_->setDefaultAspectRatioIndex(editingView_->extraAspectRatioList() ? 0 : index);
  }
}

void MZPhotoEditingController::buildTopBar() {
  const cg::Rect bounds = view()->bounds();
  auto weak = std::weak_ptr<MZPhotoEditingController>(self());
  naviBar_ = std::make_shared<ui::View>(cg::Rect::make(0, 0, bounds.width(), naviHeight_));
  naviBar_->setBackgroundColor(ui::Color::colorWithRed(34.0 / 255, 34.0 / 255, 34.0 / 255, 0.9));
  naviBar_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth);
  const std::string cancelTitle = localized("_MZME_cancelButtonTitle");
  auto cancel = std::make_shared<ui::Button>();
  cancel->setTitle(cancelTitle, ui::kControlStateNormal);
  cancel->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
  const double cancelWidth = cancel->titleLabel()->sizeThatFits({1e4, 1e4}).width + 30;
  // The title's fitted width plus 30 points; the top of naviHeight_ / 2 - 17 matches the confirm
  // button, so with naviHeight_ 64 both sit at y 15.
  cancel->setFrame(cg::Rect::make(20, naviHeight_ / 2 - 17, cancelWidth, 40));
  cancel->setBackgroundColor(ui::Color::clearColor());
  cancel->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
  cancel->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  cancel->addTarget(
      [weak](ui::Control&) {
        if (auto editor = weak.lock()) editor->cancelButtonClick();
      },
      ui::kControlEventTouchUpInside);
  naviBar_->addSubview(cancel);
  auto ok = std::make_shared<ui::Button>(cg::Rect::make(
      naviBar_->frame().width() - 60 - 12, naviBar_->frame().height() / 2 - 17, 60, 34));
  ok->layer()->setCornerRadius(5);
  ok->titleLabel()->setFont(ui::Font::systemFontOfSize(16, ui::FontWeight::Bold));
  ok->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  ok->setBackgroundColor(ui::Color::colorWithRed(3.0 / 255, 184.0 / 255, 89.0 / 255, 1));
  ok->setTitle(localized("_MZME_oKButtonTitle"), ui::kControlStateNormal);
  ok->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin);
  ok->addTarget(
      [weak](ui::Control&) {
        if (auto editor = weak.lock()) editor->finishButtonClick();
      },
      ui::kControlEventTouchUpInside);
  naviBar_->addSubview(ok);
  // In crop-to-size mode an object-valued crop option hides the top bar, leaving confirm and
  // cancel to the clip tool bar.
  naviBar_->setHidden(isCropToSize() && option_->crop().is_object());
  view()->addSubview(naviBar_);
}

void MZPhotoEditingController::buildToolBar() {
  // toolbarType translates the operation bits into the tool bar's indexes.
  toolBar_ = MZEditToolbar::initWithType(toolbarType(operationType_));
  toolBar_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                                ui::kViewAutoresizingFlexibleTopMargin);
  toolBar_->setDelegate(self());
  // Brush loading reads the canvas size, which buildCanvas has already set.
  if (operationType_ & kSplash) loadSplashBrushes();
  if (operationType_ & kDraw) {
    using omvi::editor::kDrawBrushSubTypes;
    using omvi::editor::kDrawColorSubTypes;
    long color = operationSubTypeForKey(MZPhotoEditDrawColorAttributeName);
    // Without a colour the third of the slider.
    toolBar_->setDrawSliderColorAtIndex(
        kDrawColorSubTypes.contains(color) ? kDrawColorSubTypes.offset(color) : 2);
    // Maps a brush subtype's offset to the tool bar's brush index and variant: offsets 0 to 4 give
    // brushes 0 to 4, offsets 5 and 6 give brush 4 with variants 1 and 2. An unknown subtype uses
    // the first row.
    static constexpr unsigned long kBrushes[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0},
                                                    {4, 0}, {4, 1}, {4, 2}};
    long brush = operationSubTypeForKey(MZPhotoEditDrawBrushAttributeName);
    const auto& pick = kDrawBrushSubTypes.contains(brush)
                           ? kBrushes[kDrawBrushSubTypes.offset(brush)]
                           : kBrushes[0];
    toolBar_->setDrawBrushAtIndex(pick[0], pick[1]);
  }
  if (operationType_ & kSplash) {
    using omvi::editor::kSplashSubTypes;
    long splash = operationSubTypeForKey(MZPhotoEditSplashAttributeName);
    // An unknown splash subtype selects the first splash entry.
    toolBar_->setSplashIndex(kSplashSubTypes.contains(splash) ? kSplashSubTypes.offset(splash) : 0);
  }
  view()->addSubview(toolBar_);
}

void MZPhotoEditingController::loadSplashBrushes() {
  // Fits the picture inside the canvas, keeping its aspect ratio. Example: a 375 × 600 canvas and
  // a 1000 × 2000 picture give scale min(0.375, 0.3) = 0.3 and a 300 × 600 size. A missing or
  // zero-sized picture leaves the whole canvas size.
  cg::Size canvas = editingView_->bounds().size;
  if (editImage_ && editImage_->size().width > 0 && editImage_->size().height > 0) {
    const double scale = std::min(canvas.width / editImage_->size().width,
                                  canvas.height / editImage_->size().height);
    canvas = {editImage_->size().width * scale, editImage_->size().height * scale};
  }
  std::weak_ptr<MZEditToolbar> bar = toolBar_;
  // Builds one completion per splash index; it holds the tool bar weakly, so a load finishing
  // after the bar is gone does nothing.
  auto done = [bar](unsigned long index) {
    return [bar, index](bool) {
      if (auto toolbar = bar.lock()) toolbar->setSplashWait(false, index);
    };
  };
  // Each brush loads only when its cache is empty; its wait indicator (0 mosaic, 1 blurry, 2
  // smear) is set before the load and cleared by that load's completion.
  if (!MZMosaicBrush::mosaicBrushCache()) {
    toolBar_->setSplashWait(true, 0);
    MZMosaicBrush::loadBrushImage(editImage_, 15, canvas, true, done(0));
  }
  if (!MZBlurryBrush::blurryBrushCache()) {
    toolBar_->setSplashWait(true, 1);
    MZBlurryBrush::loadBrushImage(editImage_, 5, canvas, true, done(1));
  }
  if (!MZSmearBrush::smearBrushCache()) {
    toolBar_->setSplashWait(true, 2);
    MZSmearBrush::loadBrushImage(editImage_, canvas, true, done(2));
  }
}

void MZPhotoEditingController::configInitSelectedOperation() {
  if (initSelectedOperationType_ == 0) return;
  // Claims a bit only when it is both allowed and requested, and removes it from the request so it
  // opens once.
  auto counts = [this](unsigned long bit) {
    if (!(operationType_ & bit) || !(initSelectedOperationType_ & bit)) return false;
    initSelectedOperationType_ &= ~bit;
    return true;
  };
  // Crop opens first and returns without clearing the rest; finishing or cancelling the crop calls
  // this again, which opens the next request. Example: crop | text opens crop now and text after
  // the crop closes.
  if (counts(kCrop)) {
    toolBar_->selectMainMenuIndex(kToolbarCrop);
    return;
  }
  // Only the first allowed request in this order opens; the filter bit maps to its tool bar index
  // 128.
  for (auto [bit, index] : {std::pair{kDraw, kDraw},
                            {kSticker, kSticker},
                            {kText, kText},
                            {kSplash, kSplash},
                            {kFilter, kToolbarFilter}}) {
    if (counts(bit)) {
      toolBar_->selectMainMenuIndex(index);
      break;
    }
  }
  // Drops any requests that lost out, so later calls do nothing.
  initSelectedOperationType_ = 0;
}

void MZPhotoEditingController::configCropToSize() {
  editingView_->setController(self());
  auto model = std::make_shared<QNScaleSizeModel>();
  const auto w = static_cast<std::int32_t>(option_->cropWidth()),
             h = static_cast<std::int32_t>(option_->cropHeight());
  // The single ratio comes from the target width and height through QNScaleSizeModel.
  model->qn_aspectWidth = QNScaleSizeModel::aspectWidth(w, h);
  model->qn_aspectHeight = QNScaleSizeModel::aspectHeight(w, h);
  model->qn_aspectDelimiter = ":";
  cropToSizeRatios_ = {model};
  // The canvas is handed a pointer to this member, so cropToSizeRatios_ must stay alive and
  // unchanged while the canvas uses it.
  editingView_->setExtraAspectRatioList(&cropToSizeRatios_);
  // This call also creates the clip bar, before the menu opens.
  clippingToolBar()->setSelectAspectRatio(true);
  // Selects ratio index 1 rather than the free index 0, then locks the ratio.
  editingView_->setAspectRatioIndex(1);
  editingView_->setFixedAspectRatio(true);
  // The main tool bar stays hidden; this mode works only through the clip menu.
  toolBar_->setHidden(true);
  changeClipMenu(true);
  editingView_->setClipping(true, true);
}

void MZPhotoEditingController::viewDidLayoutSubviews() {
  MZBaseEditingController::viewDidLayoutSubviews();
  // Runs on every layout pass.
  showToolbarGuide();
}

void MZPhotoEditingController::showToolbarGuide() {
  if (!toolBar_ || !editingView_) return;
  // No guide while a crop-default editor is clipping, when the tool bar has six items or fewer, or
  // without a navigation controller.
  if ((defaultOperationType_ & kCrop) && editingView_->isClipping()) return;
  if (toolBar_->items() <= 6) return;
  auto navigation = navigationController();
  if (!navigation) return;
  // Highlights the bottom strip: 44 points plus the bottom safe-area inset from system version 11
  // on. Example: an inset of 34 gives a 78-point strip at y = height - 78.
  const double b = 44 + (systemMajor() >= 11 ? view()->safeAreaInsets().bottom : 0);
  const cg::Rect bounds = view()->bounds();
  mz_showInView(*this, navigation->view(),
                std::vector<cg::Rect>{cg::Rect::make(0, bounds.height() - b, bounds.width(), b)},
                {localized("_MZME_UserGuide_ToolBar_Scroll")});
}

std::shared_ptr<MZClipToolbar> MZPhotoEditingController::clippingToolBar() {
  // Built once and reused; the inset comes from the navigation controller's view when there is
  // one.
  if (!clipToolBar_) {
    auto navigation = navigationController();
    auto host = navigation ? navigation->view() : view();
    const ui::EdgeInsets insets = host->safeAreaInsets();
    const double b = systemMajor() >= 11 ? insets.bottom : 0;
    const cg::Rect bounds = view()->bounds();
    clipToolBar_ = std::make_shared<MZClipToolbar>(
        cg::Rect::make(0, bounds.height() - (b + 44), bounds.width(), b + 44));
    clipToolBar_->setAlpha(0);
    clipToolBar_->setDelegate(self());
    clipToolBar_->setDataSource(self());
    // The safe-area mask is made only with nonzero insets and an existing canvas, and goes just
    // below the canvas so it does not cover it.
    if (insets != ui::EdgeInsets{} && editingView_) {
      safeAreaMaskView_ = std::make_shared<MZSafeAreaMaskView>(bounds);
      safeAreaMaskView_->setMaskRect(editingView_->frame());
      safeAreaMaskView_->setUserInteractionEnabled(false);
      view()->insertSubviewBelow(safeAreaMaskView_, editingView_.get());
    }
  }
  // Every call resets these: reset starts disabled, and the ratio button shows selected when the
  // canvas has a non-free ratio.
  clipToolBar_->setEnableReset(false);
  clipToolBar_->setSelectAspectRatio(editingView_ && editingView_->aspectRatioIndex() != 0);
  return clipToolBar_;
}

// Bars.

bool MZPhotoEditingController::gestureRecognizer(ui::GestureRecognizer&, const ui::Touch& touch) {
  auto touched = touch.view();
  // Taps count only inside the canvas subtree, so taps on the bars and menus do not toggle the
  // bars.
  return touched && editingView_ && touched->isDescendantOfView(editingView_.get());
}

void MZPhotoEditingController::singlePressedWithAnimated(bool animated) {
  // Drawing or splashing blocks the toggle, so a stroke's touches never flip the bars.
  if (editingView_ && (P::isDrawing(*editingView_) || P::isSplashing(*editingView_))) return;
  isHideNaviBar_ = !isHideNaviBar_;
  changedBarStateWithAnimated(animated);
}

void MZPhotoEditingController::changedBarStateWithAnimated(bool animated) {
  // A newer state cancels any pending delayed reveal, and both side menus close on every change.
  MZDispatchCancel(delayCancelBlock_);
  delayCancelBlock_ = nullptr;
  changeStickerMenu(false, animated);
  changeFilterMenu(false, animated);
  const double alpha = isHideNaviBar_ ? 0 : 1;
  // Captures the bars current at this call.
  auto apply = [bar = naviBar_, tools = toolBar_, alpha] {
    if (bar) bar->setAlpha(alpha);
    if (tools) tools->setAlpha(alpha);
  };
  if (animated) {
    ui::View::animateWithDuration(kBarAnimation, apply);
  } else {
    apply();
  }
}

void MZPhotoEditingController::showBarsLater() {
  MZDispatchCancel(delayCancelBlock_);
  std::weak_ptr<MZPhotoEditingController> weak = self();
  // Each call restarts the one-second delay, so quick successive strokes reveal the bars once, a
  // second after the last.
  delayCancelBlock_ = MZDispatchAfterCancelable(
      [weak] {
        if (auto editor = weak.lock()) {
          editor->isHideNaviBar_ = false;
          editor->changedBarStateWithAnimated(true);
        }
      },
      std::chrono::duration_cast<base::Clock::Duration>(std::chrono::seconds(1)));
}

void MZPhotoEditingController::mz_photoEditDrawBegan() {
  isHideNaviBar_ = true;
  changedBarStateWithAnimated(true);
}

void MZPhotoEditingController::mz_photoEditDrawEnded() {
  // The revoke button is offered only when the canvas reports something to undo.
  if (P::drawCanUndo(*editingView_)) toolBar_->setRevokeAtIndex(kDraw);
  showBarsLater();
}

void MZPhotoEditingController::mz_photoEditSplashBegan() { mz_photoEditDrawBegan(); }

void MZPhotoEditingController::mz_photoEditSplashEnded() {
  if (P::splashCanUndo(*editingView_)) toolBar_->setRevokeAtIndex(kSplash);
  showBarsLater();
}

void MZPhotoEditingController::mz_photoEditStickerMovingBegan() { mz_photoEditDrawBegan(); }

// Unlike strokes, a sticker move brings the bars back at once.
void MZPhotoEditingController::mz_photoEditStickerMovingEnded() {
  isHideNaviBar_ = false;
  changedBarStateWithAnimated(true);
}

void MZPhotoEditingController::mz_photoEditStickerDidSelectViewIsActive(bool wasActive) {
  isHideNaviBar_ = false;
  changedBarStateWithAnimated(true);
  // Only a tap on an already active text sticker opens the text editor with that sticker's text,
  // after deactivating it.
  if (!wasActive) return;
  auto item = P::getSelectSticker(*editingView_);
  if (item && item->text()) {
    P::stickerDeactivated(*editingView_);
    showTextBarController(item->text());
  }
}

// Tool bar.

void MZPhotoEditingController::mz_editToolbar_mainDidSelectAtIndex(MZEditToolbar&,
                                                                   unsigned long index) {
  // Any tool choice first deactivates the selected sticker.
  P::stickerDeactivated(*editingView_);
  switch (index) {
    // Draw and splash exclude each other: choosing one switches the other off and toggles itself.
    case kDraw:
      P::setSplashEnable(*editingView_, false);
      P::setDrawEnable(*editingView_, !P::drawEnable(*editingView_));
      break;
    case kText:
      showTextBarController(std::nullopt);
      break;
    case kSplash:
      P::setDrawEnable(*editingView_, false);
      P::setSplashEnable(*editingView_, !P::splashEnable(*editingView_));
      break;
    case kToolbarCrop:
      editingView_->setClipping(true, true);
      changeClipMenu(true);
      break;
    case kSticker:
      // singlePressed comes first because every bar state change closes both side menus; opening
      // afterwards keeps the new menu open.
      singlePressed();
      changeStickerMenu(true, true);
      break;
    case kToolbarFilter:
      singlePressed();
      changeFilterMenu(true, true);
      break;
    default:
      break;
  }
}

void MZPhotoEditingController::mz_editToolbar_subDidRevokeAtIndex(MZEditToolbar&,
                                                                  unsigned long index) {
  if (index == kDraw) P::drawUndo(*editingView_);
  if (index == kSplash) P::splashUndo(*editingView_);
}

void MZPhotoEditingController::mz_editToolbar_subDidSelectAtIndex(MZEditToolbar&,
                                                                  const ui::IndexPath& indexPath) {
  // Only the splash section is acted on; its row becomes the splash state type.
  if (indexPath.section == static_cast<long>(kSplash))
    P::setSplashStateType(*editingView_, static_cast<unsigned long>(indexPath.row()));
}

bool MZPhotoEditingController::mz_editToolbar_canRevokeAtIndex(MZEditToolbar&,
                                                               unsigned long index) {
  if (index == kDraw) return P::drawCanUndo(*editingView_);
  if (index == kSplash) return P::splashCanUndo(*editingView_);
  return false;
}

void MZPhotoEditingController::mz_editToolbar_drawColorDidChange(MZEditToolbar&,
                                                                 const ui::Color& color) {
  P::setDrawColor(*editingView_, color);
}

void MZPhotoEditingController::mz_editToolbar_drawBrushDidChange(
    MZEditToolbar&, const std::shared_ptr<MZBrush>& brush) {
  P::setDrawBrush(*editingView_, brush);
}

// Crop menu.

void MZPhotoEditingController::changeClipMenu(bool open, bool animated) {
  // Opening disables the other edits, shows the clip bar, shows the safe-area dimming and turns
  // the single tap off so it cannot toggle bars while cropping.
  if (open) {
    P::photoEditEnable(*editingView_, false);
    auto bar = clippingToolBar();
    view()->addSubview(bar);
    if (animated) {
      ui::View::animateWithDuration(kBarAnimation, [bar] { bar->setAlpha(1); });
    } else {
      bar->setAlpha(1);
    }
    if (safeAreaMaskView_) safeAreaMaskView_->setShowMaskLayer(true);
    if (singleTapRecognizer_) singleTapRecognizer_->setEnabled(false);
  } else if (clipToolBar_ && clipToolBar_->superview()) {
    // Closing happens only while the bar is on screen, and reverses each opening step.
    P::photoEditEnable(*editingView_, true);
    if (singleTapRecognizer_) singleTapRecognizer_->setEnabled(true);
    if (safeAreaMaskView_) safeAreaMaskView_->setShowMaskLayer(false);
    auto bar = clipToolBar_;
    if (animated) {
      // The bar leaves the view only after it has faded out.
      ui::View::animateWithDuration(
          kBarAnimation, [bar] { bar->setAlpha(0); }, [bar](bool) { bar->removeFromSuperview(); });
    } else {
      bar->removeFromSuperview();
    }
  }
  // Toggles the bars on both opening and closing, so a matched pair leaves them as before, unless
  // drawing or splashing blocks a toggle.
  singlePressedWithAnimated(animated);
}

void MZPhotoEditingController::mz_EditingViewWillBeginEditing(MZEditingView&) {
  // Before the clip bar exists these callbacks do nothing.
  if (!clipToolBar_) return;
  auto bar = clipToolBar_;
  // During a crop gesture the clip bar and safe-area mask step aside; DidEndEditing brings them
  // back and refreshes the reset button.
  ui::View::animateWithDuration(kBarAnimation, [bar] { bar->setAlpha(0); });
  if (safeAreaMaskView_) safeAreaMaskView_->setShowMaskLayer(false);
}

void MZPhotoEditingController::mz_EditingViewDidEndEditing(MZEditingView& view) {
  if (!clipToolBar_) return;
  auto bar = clipToolBar_;
  ui::View::animateWithDuration(kBarAnimation, [bar] { bar->setAlpha(1); });
  if (safeAreaMaskView_) safeAreaMaskView_->setShowMaskLayer(true);
  bar->setEnableReset(view.canReset());
}

void MZPhotoEditingController::mz_EditingViewDidAppearClip(MZEditingView& view) {
  if (clipToolBar_) clipToolBar_->setEnableReset(view.canReset());
}

void MZPhotoEditingController::refreshViewController(const std::shared_ptr<ui::Image>& image) {
  // Replaces the picture with no frame durations, clears the crop and re-enters clipping.
  editingView_->setImage(image, std::nullopt);
  editingView_->clippingView()->reset();
  editingView_->setClipping(true, true);
}

// Finishing.

void MZPhotoEditingController::finishButtonClick() {
  showProgressHUD();
  // Deactivates the selected sticker before the canvas data is read.
  P::stickerDeactivated(*editingView_);
  auto data = editingView_->photoEditData();
  // Only the main queue holds the editor: its views must not go away on a global queue.
  std::weak_ptr<MZPhotoEditingController> weak = self();
  // Every result reaches the delegate on the main queue, which then hides the progress HUD; a
  // controller already gone drops it.
  auto deliver = [weak](std::shared_ptr<MZPhotoEdit> edit) {
    dispatch::MainQueue::shared()->async([weak, edit] {
      auto editor = weak.lock();
      if (!editor) return;
      if (auto delegate = editor->delegate_.lock())
        delegate->mz_PhotoEditingController_didFinishPhotoEdit(editor, edit);
      editor->hideProgressHUD();
    });
  };
  // Without edit data the delegate still receives a result, a null edit, through the same
  // main-queue path.
  if (!data) {
    dispatch::globalQueue()->async([deliver] { deliver(nullptr); });
    return;
  }
  // Copies the data into a shared immutable object, so the background work does not read the
  // canvas.
  auto editData = std::make_shared<const omvi::editor::EditDictionary>(*data);
  // The picture and durations are captured now; later changes to the controller do not affect this
  // result.
  editingView_->createEditImage([weak, source = editImage_, durations = durations_, editData,
                                 deliver](std::shared_ptr<ui::Image> image) {
    if (!image) {
      // An edit that did not render is not finished: the editor stays, and says so.
      if (auto editor = weak.lock()) {
        editor->hideProgressHUD();
        editor->showErrorMessage(cropError().localizedDescription());
      }
      return;
    }
    // Building the MZPhotoEdit, with its decoded preview, runs on a global queue off the main
    // thread.
    dispatch::globalQueue()->async([source, durations, editData, deliver, image] {
      auto preview = image ? MZDecodedImage(image) : nullptr;
      deliver(std::make_shared<MZPhotoEdit>(source, preview, durations, editData));
    });
  });
}

void MZPhotoEditingController::cancelButtonClick() {
  // Without a delegate nothing happens and the editor stays.
  auto delegate = delegate_.lock();
  if (!delegate) return;
  auto editor = self();
  // The first cancel callback decides; the second, with a null edit, runs only when the first
  // returns false.
  if (!delegate->mz_PhotoEditingControllerDidCancel(editor))
    delegate->mz_PhotoEditingController_didCancelPhotoEdit(editor, nullptr);
}

void MZPhotoEditingController::finishCropToSize() {
  // A second confirm while the first render runs would answer twice.
  if (cropRenderPending_) return;
  auto manager = QNKVImageManager::manager();
  auto data = editingView_->photoEditData();
  // Without a picture there is nothing to render.
  if (!data || !editImage_) {
    // The failure callback is taken and cleared, as with the render below.
    if (auto fail = manager->takeCropFailCallback()) fail(cropError());
    return;
  }
  // Stays set until the render's background work has answered; the reset is posted back to the
  // main queue, where this flag is read.
  cropRenderPending_ = true;
  auto editData = std::make_shared<const omvi::editor::EditDictionary>(*data);
  std::weak_ptr<MZPhotoEditingController> weak = self();
  auto source = editImage_;
  auto durations = durations_;
  editingView_->createEditImage(
      [weak, manager, editData, source, durations](std::shared_ptr<ui::Image> image) {
        dispatch::globalQueue()->async([weak, manager, editData, source, durations, image] {
          auto edit = std::make_shared<MZPhotoEdit>(source, image ? MZDecodedImage(image) : nullptr,
                                                    durations, editData);
          // Taken from the manager and cleared in one step, so that two renders racing to the end
          // answer the page once.
          if (auto preview = edit->editPreviewImage()) {
            if (auto success = manager->takeCropSuccessCallback()) success(preview);
          } else if (auto fail = manager->takeCropFailCallback()) {
            fail(cropError());
          }
          // Cleared on the main queue, and only while the controller still exists.
          dispatch::MainQueue::shared()->async([weak] {
            if (auto editor = weak.lock()) editor->cropRenderPending_ = false;
          });
        });
      });
}

void MZPhotoEditingController::mz_clipToolbarDidFinish(MZClipToolbar&) {
  // Three endings: crop-to-size renders and answers the manager, a pure crop editor ends the whole
  // edit without animation, and any other editor closes the clip menu and returns to its tools.
  if (isCropToSize()) return finishCropToSize();
  if (isPureCropEditor()) {
    editingView_->setClipping(false, false);
    return finishButtonClick();
  }
  editingView_->setClipping(false, true);
  changeClipMenu(false);
  if (clipToolBar_) clipToolBar_->setSelectAspectRatio(editingView_->aspectRatioIndex() != 0);
  // Opens any requested tool that waited behind the crop (see configInitSelectedOperation).
  configInitSelectedOperation();
  showToolbarGuide();
}

void MZPhotoEditingController::mz_clipToolbarDidCancel(MZClipToolbar&) {
  if (isCropToSize()) {
    // Stays installed: every cancel is told.
    if (auto cancel = QNKVImageManager::manager()->cropCancelCallback()) cancel(self());
    return;
  }
  // In a pure crop editor, cancelling the crop cancels the whole edit.
  if (isPureCropEditor()) return cancelButtonClick();
  // Otherwise the crop is undone with animation and the editor returns to its tools.
  editingView_->cancelClipping(true);
  changeClipMenu(false);
  if (clipToolBar_) clipToolBar_->setSelectAspectRatio(editingView_->aspectRatioIndex() != 0);
  configInitSelectedOperation();
  showToolbarGuide();
}

void MZPhotoEditingController::mz_clipToolbarDidReset(MZClipToolbar& toolbar) {
  // Only a crop to size was opened with the manager's original: any other edit keeps its photo.
  auto original = isCropToSize() ? QNKVImageManager::manager()->originalEditImage : nullptr;
  // With an original, the picture is swapped in and clipping stopped before the reset, then
  // clipping restarts after it.
  if (original) {
    editingView_->setImage(original, std::nullopt);
    editingView_->setClipping(false);
  }
  editingView_->reset();
  toolbar.setEnableReset(editingView_->canReset());
  // After a reset the ratio button shows unselected.
  toolbar.setSelectAspectRatio(false);
  if (original) editingView_->setClipping(true, true);
}

void MZPhotoEditingController::mz_clipToolbarDidRotate(MZClipToolbar& toolbar) {
  editingView_->rotate();
  toolbar.setEnableReset(editingView_->canReset());
}

void MZPhotoEditingController::mz_clipToolbarDidAspectRatio(MZClipToolbar& toolbar) {
  // The button toggles: with a ratio selected, pressing it returns to the free ratio without
  // showing the sheet.
  if (toolbar.selectAspectRatio()) {
    toolbar.setSelectAspectRatio(false);
    editingView_->setAspectRatioIndex(0);
    return;
  }
  auto sheet = ui::AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                             ui::AlertControllerStyle::ActionSheet);
  std::weak_ptr<MZPhotoEditingController> weak = self();
  // Each action sets the ratio button's state and the canvas ratio index; Cancel passes (false,
  // 0), so dismissing the sheet also returns to the free ratio.
  auto choose = [weak](bool selected, unsigned long index) {
    return [weak, selected, index](ui::AlertAction&) {
      auto editor = weak.lock();
      if (!editor) return;
      if (editor->clipToolBar_) editor->clipToolBar_->setSelectAspectRatio(selected);
      editor->editingView_->setAspectRatioIndex(index);
    };
  };
  sheet->addAction(ui::AlertAction::actionWithTitle(
      localized("_MZME_cancelButtonTitle"), ui::AlertActionStyle::Cancel, choose(false, 0)));
  // A canvas with no titles offers only Cancel. Entry i gets index i + 1, since 0 is free: the
  // first title selects 1.
  auto descs = editingView_->aspectRatioDescs().value_or(std::vector<std::string>{});
  for (std::size_t i = 0; i < descs.size(); ++i) {
    // Each title is looked up as a localization key, with the title itself as the fallback.
    sheet->addAction(ui::AlertAction::actionWithTitle(
        VexlorEditing::MZME_localizedStringForKey(descs[i], descs[i]),
        ui::AlertActionStyle::Default, choose(true, i + 1)));
  }
  // On a pad the action sheet shows as a popover anchored to the button's rect in the clip bar.
  if (ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
    if (auto popover = sheet->popoverPresentationController()) {
      popover->setSourceView(clipToolBar_);
      popover->setSourceRect(toolbar.clickViewRect());
    }
  }
  presentViewController(sheet, true);
}

std::optional<bool> MZPhotoEditingController::mz_clipToolbarCanRotate(MZClipToolbar&) {
  return operationBOOLForKey(MZPhotoEditCropCanRotateAttributeName);
}

std::optional<bool> MZPhotoEditingController::mz_clipToolbarCanAspectRatio(MZClipToolbar&) {
  // A crop to size keeps its one ratio, so the ratio button is refused.
  if (isCropToSize()) return false;
  return operationBOOLForKey(MZPhotoEditCropCanAspectRatioAttributeName);
}

// Sticker and filter bars.

double MZPhotoEditingController::bottomInset() {
  auto navigation = navigationController();
  // 0 before system version 11 or without a navigation controller.
  return systemMajor() >= 11 && navigation ? navigation->view()->safeAreaInsets().bottom : 0;
}

void MZPhotoEditingController::slideBar(const std::shared_ptr<ui::View>& bar, bool open,
                                        bool animated, std::function<void()> removed) {
  const double height = view()->bounds().height();
  cg::Rect frame = bar->frame();
  // Open puts the bar's bottom on the view's bottom; closed moves it just below. Example: view
  // height 800, bar height 370: open y 430, closed y 800.
  frame.origin.y = open ? height - frame.height() : height;
  if (open) view()->addSubview(bar);
  // Only a close has work to finish: the bar leaves the view, then removed runs.
  auto done = [bar, open, removed](bool) {
    if (open) return;
    bar->removeFromSuperview();
    if (removed) removed();
  };
  if (animated) {
    ui::View::animateWithDuration(
        kBarAnimation, [bar, frame] { bar->setFrame(frame); }, done);
  } else {
    bar->setFrame(frame);
    done(true);
  }
}

void MZPhotoEditingController::changeStickerMenu(bool open, bool animated) {
  if (open) {
    if (!stickerBar_) {
      const cg::Rect bounds = view()->bounds();
      // Starts just below the view so slideBar moves it up; 370 points plus the bottom inset.
      const cg::Rect frame =
          cg::Rect::make(0, bounds.height(), bounds.width(), 370 + bottomInset());
      // A closed bar left its loaded resources here, so a later bar reuses them instead of the
      // configured contents.
      if (stickerBarCacheResource_.has_value()) {
        stickerBar_ = MZStickerBar::initWithFrame_cacheResources(frame, stickerBarCacheResource_);
      } else {
        using Contents = std::vector<std::shared_ptr<MZStickerContent>>;
        auto it = operationAttrs_.find(MZPhotoEditStickerContentsAttributeName);
        const Contents* given =
            it == operationAttrs_.end() ? nullptr : std::any_cast<Contents>(&it->second);
        // A present but mistyped contents attribute is reported, and the two default collections
        // are used.
        if (it != operationAttrs_.end() && !given)
          reportWrongType(MZPhotoEditStickerContentsAttributeName, "NSArray");
        stickerBar_ = MZStickerBar::initWithFrame_resources(
            frame, given ? *given
                         : Contents{MZStickerContent::stickerContentWithTitle_contents(
                                        "默认", {std::string("MZStickerContentDefaultSticker")}),
                                    MZStickerContent::stickerContentWithTitle_contents(
                                        "相册", {std::string("MZStickerContentAllAlbum")})});
      }
      stickerBar_->setDelegate(self());
    }
    slideBar(stickerBar_, true, animated);
  } else if (stickerBar_ && stickerBar_->superview()) {
    // Closing drops the bar; the next open builds a new one.
    auto bar = std::exchange(stickerBar_, nullptr);
    // What the bar loaded serves the next one.
    stickerBarCacheResource_ = bar->cacheResources();
    slideBar(bar, false, animated);
  }
}

void MZPhotoEditingController::changeFilterMenu(bool open, bool animated) {
  if (open) {
    if (!filterBar_) {
      const cg::Rect bounds = view()->bounds();
      std::vector<long> types;
      // Effect types 0 to 12, thirteen in all; the bar opens on the canvas's current filter type.
      for (long t = 0; t <= 12; ++t) types.push_back(t);
      filterBar_ = std::make_shared<JRFilterBar>(
          cg::Rect::make(0, bounds.height(), bounds.width(), 100 + bottomInset()),
          P::getFilterType(*editingView_), types);
      filterBar_->setBackgroundColor(
          ui::Color::colorWithRed(34.0 / 255, 34.0 / 255, 34.0 / 255, 0.85));
      filterBar_->setDefaultColor(cancelButtonTitleColorNormal);
      filterBar_->setSelectColor(oKButtonTitleColorNormal);
      filterBar_->setDelegate(self());
      filterBar_->setDataSource(self());
    }
    slideBar(filterBar_, true, animated);
  } else if (filterBar_ && filterBar_->superview()) {
    // The closed filter bar is dropped too, so the next one opens on the then-current filter.
    slideBar(std::exchange(filterBar_, nullptr), false, animated);
  }
}

void MZPhotoEditingController::mz_stickerBar_didSelectImage(MZStickerBar&,
                                                            std::shared_ptr<ui::Image> image) {
  // A null image adds nothing and leaves the menu open.
  if (!image) return;
  auto item = std::make_shared<MZStickerItem>();
  item->setImage(std::move(image));
  P::createSticker(*editingView_, item);
  // Toggles the bars, which also closes the sticker menu.
  singlePressed();
}

void MZPhotoEditingController::jr_filterBar_didSelectImage_effectType(JRFilterBar&,
                                                                      std::shared_ptr<ui::Image>,
                                                                      long effectType) {
  P::changeFilterType(*editingView_, effectType);
}

std::shared_ptr<ui::Image> MZPhotoEditingController::jr_async_filterBarImageForEffectType(
    long effectType) {
  std::shared_ptr<ui::Image> small;
  {
    // The thumbnail is made once and shared by every effect type; the lock keeps concurrent
    // requests from rendering it twice.
    base::MutexLock lock(filterSmallImageMutex_);
    if (!filterSmallImage_ && editImage_ && editImage_->size().width > 0) {
      const cg::Size size = editImage_->size();
      // At most 100 points wide on the main screen, never wider than the picture, height scaled to
      // match and floored, rendered at scale 1. Example: screen scale 3 and a 4000 × 3000 picture
      // give 300 × 225 pixels.
      const double w = std::min(100 * ui::Screen::mainScreen()->scale(), size.width);
      const double h = std::floor(size.height * w / size.width);
      ui::GraphicsImageRendererFormat format;
      format.scale = 1;
      ui::GraphicsImageRenderer renderer({w, h}, format);
      auto source = editImage_;
      filterSmallImage_ = renderer.imageWithActions(
          [&](cg::Context& context) { source->drawInRect(context, cg::Rect::make(0, 0, w, h)); });
    }
    small = filterSmallImage_;
  }
  // Without a picture of nonzero width there is no thumbnail, and every effect gets a null image.
  return small ? MZFilterSuiteApplyToImage(small, static_cast<unsigned long>(effectType)) : nullptr;
}

std::string MZPhotoEditingController::jr_filterBarNameForEffectType(long effectType) {
  const std::string name = MZFilterSuiteDisplayName(static_cast<unsigned long>(effectType));
  // An effect with no suite name gets an empty title rather than a lookup.
  return name.empty() ? std::string() : localized("_MZME_filter_" + name);
}

// Text bar.

void MZPhotoEditingController::showTextBarController(const std::optional<MZText>& text) {
  auto root = view();
  // Only one text bar at a time: the tag marks an open one, and a second request is ignored.
  if (root->viewWithTag(kTextBarTag)) return;
  const cg::Rect bounds = root->bounds();
  std::weak_ptr<MZPhotoEditingController> weak = self();
  // The bar starts one full height below the view and slides up to cover it.
  auto bar = MZTextBar::create(
      cg::Rect::make(0, bounds.height(), bounds.width(), bounds.height()),
      [weak](MZTextBar& textBar) {
        // With the controller gone, the bar keeps its own colours, titles and heights.
        auto editor = weak.lock();
        if (!editor) return;
        textBar.oKButtonTitleColorNormal = editor->oKButtonTitleColorNormal;
        textBar.cancelButtonTitleColorNormal = editor->cancelButtonTitleColorNormal;
        textBar.oKButtonTitle = localized("_MZME_oKButtonTitle");
        textBar.cancelButtonTitle = localized("_MZME_cancelButtonTitle");
        textBar.customTopbarHeight = editor->naviBar_ ? editor->naviBar_->frame().height() : 0;
        if (auto navigation = editor->navigationController())
          textBar.naviHeight = navigation->navigationBar()->frame().height();
      });
  bar->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                           ui::kViewAutoresizingFlexibleHeight);
  bar->setShowText(text);
  bar->delegate = self();
  bar->setTag(kTextBarTag);
  // Only a new text gets the configured colour; its index is offset + 1, with 0 for an unknown
  // subtype.
  if (!text) {
    long color = operationSubTypeForKey(MZPhotoEditTextColorAttributeName);
    bar->setTextSliderColorAtIndex(omvi::editor::kTextColorSubTypes.contains(color)
                                       ? omvi::editor::kTextColorSubTypes.offset(color) + 1
                                       : 0);
  }
  root->addSubview(bar);
  bar->becomeFirstResponder();
  // Once the bar covers the view, the main bars hide.
  ui::View::animateWithDuration(
      kBarAnimation,
      [bar, bounds] { bar->setFrame(cg::Rect::make(0, 0, bounds.width(), bounds.height())); },
      [weak](bool) {
        if (auto editor = weak.lock()) {
          editor->isHideNaviBar_ = true;
          editor->changedBarStateWithAnimated(true);
        }
      });
}

void MZPhotoEditingController::mz_textBarController_didFinishText(
    MZTextBar& bar, const std::optional<MZText>& text) {
  // A bar opened with an existing text edits the selected sticker; one opened with none creates a
  // sticker.
  const bool editing = bar.showText().has_value();
  if (text) {
    auto item = std::make_shared<MZStickerItem>();
    item->setText(text);
    if (editing) {
      P::changeSelectSticker(*editingView_, item);
    } else {
      P::createSticker(*editingView_, item);
    }
  } else if (editing) {
    // An empty result while editing removes the sticker; an empty new text adds nothing.
    P::removeSelectStickerView(*editingView_);
  }
  // Both outcomes close the bar the way a cancel does.
  mz_textBarControllerDidCancel(bar);
}

void MZPhotoEditingController::mz_textBarControllerDidCancel(MZTextBar& bar) {
  isHideNaviBar_ = false;
  changedBarStateWithAnimated(true);
  // Reactivates the selected sticker that opening the editor deactivated.
  P::activeSelectStickerView(*editingView_);
  bar.resignFirstResponder();
  // A strong reference keeps the bar alive until the slide-out removes it.
  auto kept = std::static_pointer_cast<ui::View>(bar.shared_from_this());
  const cg::Rect bounds = view()->bounds();
  // Slides down one full height on a linear curve with no delay.
  ui::View::animateWithDuration(
      kBarAnimation, 0, ui::kViewAnimationOptionCurveLinear,
      [kept, bounds] {
        kept->setFrame(cg::Rect::make(0, bounds.height(), bounds.width(), bounds.height()));
      },
      [kept](bool) { kept->removeFromSuperview(); });
}

void MZPhotoEditingController::mz_textBarControllerDidReachMaximumLimit(MZTextBar&) {
  showInfoMessage(localized("_MZME_reachMaximumLimitTitle"));
}
