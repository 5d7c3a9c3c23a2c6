#pragma once

#include <memory>

#include "platform/uikit/ViewController.h"
#include "platform/uikit/ViewControllerTypes.h"

class QNKVAssetModel;
class QNKVImagePickerController;
class QNKVPhotoPreviewView;
namespace ui {
class Button;
class Label;
class View;
}  // namespace ui

// The picker's single-GIF page: the animation fills the screen (zoomable), a bottom bar shows
// the file size and Done, which hands the image shown to the picker's delegate. Also works
// outside a picker. Main thread.
class QNKVGifPhotoPreviewController : public ui::ViewController {
 public:
  ~QNKVGifPhotoPreviewController() override;

  std::shared_ptr<QNKVAssetModel> model;

  const std::shared_ptr<QNKVPhotoPreviewView>& previewView() const { return previewView_; }
  const std::shared_ptr<ui::View>& toolBar() const { return toolBar_; }
  const std::shared_ptr<ui::Button>& doneButton() const { return doneButton_; }
  const std::shared_ptr<ui::Label>& byteLabel() const { return byteLabel_; }

  void signleTapAction();
  void doneButtonClick();
  void callDelegateMethod();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

 private:
  std::shared_ptr<QNKVImagePickerController> picker() const;

  std::shared_ptr<QNKVPhotoPreviewView> previewView_;
  std::shared_ptr<ui::View> toolBar_;
  std::shared_ptr<ui::Button> doneButton_;
  std::shared_ptr<ui::Label> byteLabel_;
  ui::StatusBarStyle originStatusBarStyle_ = ui::StatusBarStyle::Default;
};
