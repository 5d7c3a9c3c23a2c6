#include "editor/photo/MZPhotoEditingController.h"

#include <algorithm>
#include <cmath>

#include "picker/MZBlurryBrush.h"
#include "picker/PGBaseOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsImageRenderer.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/View.h"

namespace {

constexpr double kBarHeight = 50;

ns::Error cropError() { return ns::Error(MZPhotoEditingController::kCropErrorDomain, -1); }

std::shared_ptr<ui::Button> barButton(const std::string& title) {
  auto button = std::make_shared<ui::Button>();
  button->setTitle(title, ui::kControlStateNormal);
  button->setTitleColor(ui::Color::whiteColor(), ui::kControlStateNormal);
  button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
  return button;
}

}  // namespace

std::shared_ptr<MZPhotoEditingController> MZPhotoEditingController::self() {
  return std::static_pointer_cast<MZPhotoEditingController>(shared_from_this());
}

std::shared_ptr<ui::ViewController> MZPhotoEditingController::viewController() { return self(); }

void MZPhotoEditingController::setEditImage(std::shared_ptr<ui::Image> image) {
  editImage_ = std::move(image);
  marked_ = false;
  showImage();
}

bool MZPhotoEditingController::isCropToSize() const {
  return option_ && option_->cropWidth() > 0 && option_->cropHeight() > 0;
}

void MZPhotoEditingController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::blackColor());
  imageView_ = std::make_shared<ui::ImageView>();
  imageView_->setContentMode(ui::ViewContentMode::ScaleAspectFit);
  view()->addSubview(imageView_);
  bar_ = std::make_shared<ui::View>();
  bar_->setBackgroundColor(ui::Color::colorWithWhite(34.0 / 255, 1));
  view()->addSubview(bar_);
  auto weak = std::weak_ptr<MZPhotoEditingController>(self());
  auto action = [weak](void (MZPhotoEditingController::*method)()) {
    return [weak, method](ui::Control&) {
      if (auto editor = weak.lock()) ((*editor).*method)();
    };
  };
  cancelButton_ = barButton("Cancel");
  cancelButton_->addTarget(action(&MZPhotoEditingController::cancelButtonClick),
                           ui::kControlEventTouchUpInside);
  toolButton_ = barButton(isCropToSize() ? "Reset" : "Mark");
  toolButton_->addTarget(action(&MZPhotoEditingController::toolButtonClick),
                         ui::kControlEventTouchUpInside);
  doneButton_ = barButton("Done");
  doneButton_->addTarget(action(&MZPhotoEditingController::finishButtonClick),
                         ui::kControlEventTouchUpInside);
  for (const auto& button : {cancelButton_, toolButton_, doneButton_}) bar_->addSubview(button);
  showImage();
}

void MZPhotoEditingController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  auto size = view()->bounds().size;
  imageView_->setFrame({{0, 0}, {size.width, std::max(0.0, size.height - kBarHeight)}});
  bar_->setFrame({{0, size.height - kBarHeight}, {size.width, kBarHeight}});
  const double third = size.width / 3;
  cancelButton_->setFrame({{0, 0}, {third, kBarHeight}});
  toolButton_->setFrame({{third, 0}, {third, kBarHeight}});
  doneButton_->setFrame({{2 * third, 0}, {third, kBarHeight}});
}

void MZPhotoEditingController::showImage() {
  if (!imageView_) return;
  imageView_->setImage(marked_ ? markedImage(editImage_) : editImage_);
}

void MZPhotoEditingController::toolButtonClick() {
  if (isCropToSize()) {
    if (auto original = QNKVImageManager::manager()->originalEditImage) setEditImage(original);
    return;
  }
  if (!editImage_) return;
  marked_ = true;
  showImage();
}

void MZPhotoEditingController::cancelButtonClick() {
  auto editor = self();
  if (isCropToSize()) {
    // The block stays installed: a second cancel calls it again.
    auto cancel = QNKVImageManager::manager()->cropCancelCallback;
    if (cancel) cancel(editor);
    return;
  }
  auto delegate = delegate_.lock();
  if (!delegate) return;
  if (!delegate->mz_PhotoEditingControllerDidCancel(editor)) {
    delegate->mz_PhotoEditingController_didCancelPhotoEdit(editor, nullptr);
  }
}

void MZPhotoEditingController::finishButtonClick() {
  auto editor = self();
  auto manager = QNKVImageManager::manager();
  if (isCropToSize()) {
    if (!editImage_) {
      if (auto fail = manager->cropFailCallback) {
        fail(cropError());
        manager->cropFailCallback = nullptr;
      }
      return;
    }
    auto image = editImage_;
    const double width = static_cast<double>(option_->cropWidth());
    const double height = static_cast<double>(option_->cropHeight());
    dispatch::globalQueue()->async([manager, image, width, height] {
      if (auto cropped = cropCentre(image, width, height)) {
        if (auto success = manager->cropSuccessCallback) {
          success(cropped);
          manager->cropSuccessCallback = nullptr;
        }
      } else if (auto fail = manager->cropFailCallback) {
        fail(cropError());
        manager->cropFailCallback = nullptr;
      }
    });
    return;
  }
  std::shared_ptr<ui::Image> preview = marked_ ? markedImage(editImage_) : nullptr;
  dispatch::MainQueue::shared()->async([editor, preview] {
    std::shared_ptr<MZPhotoEdit> edit;
    if (preview) edit = std::make_shared<MZPhotoEdit>(editor->editImage_, preview, nullptr);
    if (auto delegate = editor->delegate_.lock()) {
      delegate->mz_PhotoEditingController_didFinishPhotoEdit(editor, edit);
    }
  });
}

std::shared_ptr<ui::Image> MZPhotoEditingController::cropCentre(
    const std::shared_ptr<ui::Image>& image, double width, double height) {
  if (!image || !(width > 0) || !(height > 0)) return nullptr;
  auto upright = UIImage_MZBlurryBrush::MZME_fixOrientation(image);
  if (!upright || !upright->CGImage()) return nullptr;
  const double pw = upright->CGImage()->width();
  const double ph = upright->CGImage()->height();
  double cw = pw, ch = ph;
  if (pw / ph > width / height) {
    cw = std::round(ph * width / height);
  } else {
    ch = std::round(pw * height / width);
  }
  if (cw < 1 || ch < 1) return nullptr;
  return UIImage_MZBlurryBrush::MZME_cropInRect(
      upright, {{std::floor((pw - cw) / 2), std::floor((ph - ch) / 2)}, {cw, ch}});
}

std::shared_ptr<ui::Image> MZPhotoEditingController::markedImage(
    const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  const cg::Size size = image->size();
  ui::GraphicsImageRendererFormat format;
  format.scale = image->scale();
  ui::GraphicsImageRenderer renderer(size, format);
  return renderer.imageWithActions([&](cg::Context& context) {
    image->drawInRect(context, {{0, 0}, size});
    const double line = std::max(2.0, std::min(size.width, size.height) / 20);
    context.setStrokeColor(ui::Color::redColor());
    context.setLineWidth(line);
    context.strokeRect({{line / 2, line / 2}, {size.width - line, size.height - line}});
  });
}

void QNPhotoEditingController::viewWillAppear(bool animated) {
  MZPhotoEditingController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void QNPhotoEditingController::viewWillDisappear(bool animated) {
  MZPhotoEditingController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void QNPhotoSizeEditController::viewWillAppear(bool animated) {
  MZPhotoEditingController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void QNPhotoSizeEditController::viewWillDisappear(bool animated) {
  MZPhotoEditingController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}
