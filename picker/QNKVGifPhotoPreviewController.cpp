/*
 * Runs the single-GIF page. viewDidLoad builds the zoomable preview of model, then a bottom bar
 * with Done and a size label, and lets the hosting picker restyle them; each layout pass pins the
 * bar to the bottom. A tap toggles the bar, the navigation bar and the status bar together. Done
 * hands the preview's current image and the model's photo asset to the picker's delegate and
 * block, after a dismissal when there is no picker or the picker auto-dismisses. The status bar
 * style is saved on appear and restored on disappear.
 */
#include "picker/QNKVGifPhotoPreviewController.h"

#include "picker/Bundle.h"
#include "picker/PreviewChrome.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVCommonTools.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPreviewView.h"
#include "platform/avfoundation/PlayerItem.h"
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

QNKVGifPhotoPreviewController::~QNKVGifPhotoPreviewController() = default;

// Null when the page is not inside the picker's own navigation controller; every caller checks for
// that, which is how the page also works alone.
std::shared_ptr<QNKVImagePickerController> QNKVGifPhotoPreviewController::picker() const {
  return std::dynamic_pointer_cast<QNKVImagePickerController>(navigationController());
}

void QNKVGifPhotoPreviewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::blackColor());
  auto nav = picker();
  // The picker's preview title gets a "GIF " prefix; without a picker the title stays unset.
  if (nav) setTitle("GIF " + nav->previewBtnTitleStr);

  previewView_ = std::make_shared<QNKVPhotoPreviewView>(view()->bounds());
  previewView_->setModel(model);
  std::weak_ptr<QNKVGifPhotoPreviewController> weak =
      std::static_pointer_cast<QNKVGifPhotoPreviewController>(shared_from_this());
  previewView_->singleTapGestureBlock = [weak] {
    if (auto page = weak.lock()) page->signleTapAction();
  };
  view()->addSubview(previewView_);

  toolBar_ = std::make_shared<ui::View>();
  toolBar_->setBackgroundColor(omvi::picker::translucentBarColor());
  doneButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
  doneButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
  if (nav) {
    doneButton_->setTitle(nav->doneBtnTitleStr, ui::kControlStateNormal);
    doneButton_->setTitleColor(nav->oKButtonTitleColorNormal, ui::kControlStateNormal);
  } else {
    doneButton_->setTitle(omvi::picker::Bundle::qnkv_localizedStringForKey("Done"),
                          ui::kControlStateNormal);
    doneButton_->setTitleColor(standaloneDoneColor(), ui::kControlStateNormal);
  }
  doneButton_->addTarget(
      [weak](ui::Control&) {
        if (auto page = weak.lock()) page->doneButtonClick();
      },
      ui::kControlEventTouchUpInside);
  byteLabel_ = std::make_shared<ui::Label>();
  byteLabel_->setTextColor(ui::Color::whiteColor());
  byteLabel_->setFont(ui::Font::systemFontOfSize(13));
  byteLabel_->setFrame({{10, 0}, {100, 44}});
  // The size may arrive later; the label is held weakly so an answer after the page closes is
  // dropped. Without a model the label stays empty.
  if (model) {
    std::weak_ptr<ui::Label> label = byteLabel_;
    QNKVImageManager::manager()->getPhotosBytesWithArray({model},
                                                         [label](const std::string& bytes) {
                                                           if (auto l = label.lock())
                                                             l->setText(bytes);
                                                         });
  }
  toolBar_->addSubview(doneButton_);
  toolBar_->addSubview(byteLabel_);
  view()->addSubview(toolBar_);
  // Runs after every subview exists, so the picker's block can restyle or move the bar and the
  // button.
  if (nav && nav->gifPreviewPageUIConfigBlock)
    nav->gifPreviewPageUIConfigBlock(toolBar_, doneButton_);
}

void QNKVGifPhotoPreviewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  auto app = ui::Application::sharedApplication();
  // Saved before the change so viewWillDisappear can put the earlier style back.
  originStatusBarStyle_ = app->statusBarStyle();
  app->setStatusBarStyle(ui::StatusBarStyle::LightContent);
}

void QNKVGifPhotoPreviewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  ui::Application::sharedApplication()->setStatusBarStyle(originStatusBarStyle_);
}

void QNKVGifPhotoPreviewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  const cg::Size size = view()->bounds().size;
  previewView_->setFrame(view()->bounds());
  previewView_->scrollView()->setFrame(view()->bounds());
  // The bar is 78 high on notched devices and 44 otherwise: in an 812-point-tall view it starts at
  // y 734. Done is 44 wide, 12 points in from the right edge.
  const double height = QNKVCommonTools::kv_isIPhoneX() ? 78 : 44;
  toolBar_->setFrame({{0, size.height - height}, {size.width, height}});
  doneButton_->setFrame({{size.width - 44 - 12, 0}, {44, 44}});
  auto nav = picker();
  if (nav && nav->gifPreviewPageDidLayoutSubviewsBlock) {
    nav->gifPreviewPageDidLayoutSubviewsBlock(toolBar_, doneButton_);
  }
}

void QNKVGifPhotoPreviewController::signleTapAction() {
  // The toolbar's new state drives the rest: hiding also hides the navigation and status bars,
  // while showing brings the status bar back only when the picker asks for it.
  toolBar_->setHidden(!toolBar_->isHidden());
  const bool hidden = toolBar_->isHidden();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(hidden);
  auto nav = picker();
  if (hidden) {
    ui::Application::sharedApplication()->setStatusBarHidden(true);
  } else if (nav && nav->needShowStatusBar) {
    ui::Application::sharedApplication()->setStatusBarHidden(false);
  }
}

void QNKVGifPhotoPreviewController::doneButtonClick() {
  auto nav = picker();
  // The page must outlive the dismissal to report after it.
  auto self = std::static_pointer_cast<QNKVGifPhotoPreviewController>(shared_from_this());
  if (!nav) {
    dismissViewControllerAnimated(true, [self] { self->callDelegateMethod(); });
    return;
  }
  nav->showProgressHUD();
  // With autoDismiss the whole picker is dismissed and the delegate is told in the dismissal's
  // completion; otherwise it is told at once and the picker stays up.
  if (nav->autoDismiss) {
    nav->dismissViewControllerAnimated(true, [self] { self->callDelegateMethod(); });
  } else {
    callDelegateMethod();
  }
}

void QNKVGifPhotoPreviewController::callDelegateMethod() {
  auto nav = picker();
  if (!nav) return;
  // The image handed on is whatever the preview's image view holds at this moment.
  auto image = previewView_->imageView()->image();
  auto asset = photoAssetOf(model);
  if (auto delegate = nav->pickerDelegate()) {
    // The delegate method and the handle block both run when present; neither excludes the other.
    delegate->imagePickerController_didFinishPickingGifImage(nav, image, asset);
  }
  if (nav->didFinishPickingGifImageHandle) nav->didFinishPickingGifImageHandle(image, asset);
}
