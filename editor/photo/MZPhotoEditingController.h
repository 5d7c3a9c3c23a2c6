#pragma once

#include <memory>
#include <string>

#include "picker/MZPhotoEditing.h"
#include "platform/uikit/ViewController.h"

namespace ui {
class Button;
class ImageView;
class View;
}  // namespace ui

// The photo editor's screen as the gallery and the camera open it: the edit image above a bar
// of "Cancel", a middle tool and "Done". Cropping to a size (both crop sides of the option above
// 0; middle tool "Reset") it reports through the picker manager's crop blocks only: Done cuts the
// centre of the upright image to the crop's aspect ratio at the image's resolution. A full edit
// (middle tool "Mark") reports to its delegate: nil when nothing was edited, or after "Mark" an
// edit whose preview carries a red frame. Main thread; the crop render runs on a global queue.
class MZPhotoEditingController : public ui::ViewController, public MZPhotoEditing {
 public:
  static constexpr const char* kCropErrorDomain = "omvi.crop.error";

  std::shared_ptr<ui::ViewController> viewController() override;
  std::shared_ptr<ui::Image> editImage() const override { return editImage_; }
  void setEditImage(std::shared_ptr<ui::Image> image) override;
  long operationType() const override { return operationType_; }
  void setOperationType(long type) override { operationType_ = type; }
  std::shared_ptr<PGBaseOption> option() const override { return option_; }
  void setOption(std::shared_ptr<PGBaseOption> option) override { option_ = std::move(option); }
  void setDelegate(std::weak_ptr<MZPhotoEditingControllerDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<MZPhotoEditingControllerDelegate> delegate() const { return delegate_.lock(); }
  double naviHeight() const { return naviHeight_; }
  void setNaviHeight(double height) override { naviHeight_ = height; }

  bool isCropToSize() const;
  // Whether "Mark" has edited the picture since it was set.
  bool isMarked() const { return marked_; }

  // The bar's buttons.
  void finishButtonClick();
  void cancelButtonClick();
  // "Reset" when cropping to a size, else "Mark".
  void toolButtonClick();

  // The centre of the upright image cut to width:height at the image's resolution; nullptr
  // without an image or for a ratio without area. Any thread.
  static std::shared_ptr<ui::Image> cropCentre(const std::shared_ptr<ui::Image>& image,
                                               double width, double height);
  // The image with a red frame drawn round it. Any thread.
  static std::shared_ptr<ui::Image> markedImage(const std::shared_ptr<ui::Image>& image);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  std::shared_ptr<MZPhotoEditingController> self();
  void showImage();

  std::shared_ptr<ui::Image> editImage_;
  long operationType_ = 0;
  std::shared_ptr<PGBaseOption> option_;
  std::weak_ptr<MZPhotoEditingControllerDelegate> delegate_;
  double naviHeight_ = 0;
  bool marked_ = false;
  std::shared_ptr<ui::ImageView> imageView_;
  std::shared_ptr<ui::View> bar_;
  std::shared_ptr<ui::Button> cancelButton_, toolButton_, doneButton_;
};

// The editor as the preview page opens it for a full edit; must be pushed onto a navigation
// controller, whose bar it hides while it shows.
class QNPhotoEditingController : public MZPhotoEditingController {
 public:
  // Not set by the picker.
  std::shared_ptr<class QNKVAssetModel> assetModel;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
};

// The editor as the grid, the preview page and the camera open it to crop to a size.
class QNPhotoSizeEditController : public MZPhotoEditingController {
 public:
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
};
