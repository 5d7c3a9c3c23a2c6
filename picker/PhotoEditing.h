#pragma once

#include <memory>
#include <string>

#include "picker/MZPhotoEdit.h"

class PGBaseOption;
namespace ui {
class Image;
class ViewController;
}  // namespace ui

// What the picker's pages and the camera use of the photo editor. The editor lives in a later
// library, so they make it by class name from the object registry and talk to it through
// omvi::picker::PhotoEditing; its results come back through MZPhotoEditingControllerDelegate or,
// when cropping to a size, through the picker manager's crop blocks.

namespace omvi::picker {
class PhotoEditing;
}  // namespace omvi::picker

// Receiver of a full edit's results. Every call is optional; the editor never removes itself
// from the navigation stack, the delegate does.
class MZPhotoEditingControllerDelegate {
 public:
  using Editor = std::shared_ptr<omvi::picker::PhotoEditing>;

  virtual ~MZPhotoEditingControllerDelegate() = default;

  // On the main queue; nil when nothing was edited.
  virtual void mz_PhotoEditingController_didFinishPhotoEdit(
      const Editor& editor, const std::shared_ptr<MZPhotoEdit>& edit) {
    (void)editor, (void)edit;
  }
  // False: the delegate does not take this call, and gets didCancelPhotoEdit with nil instead.
  virtual bool mz_PhotoEditingControllerDidCancel(const Editor& editor) {
    (void)editor;
    return false;
  }
  virtual void mz_PhotoEditingController_didCancelPhotoEdit(
      const Editor& editor, const std::shared_ptr<MZPhotoEdit>& edit) {
    (void)editor, (void)edit;
  }
};

namespace omvi::picker {

// The editor's set-up surface. Main thread.
class PhotoEditing {
 public:
  // Tools, as a bit set.
  static constexpr long kOperationDraw = 1;
  static constexpr long kOperationSticker = 2;
  static constexpr long kOperationText = 4;
  static constexpr long kOperationSplash = 8;
  static constexpr long kOperationFilter = 16;
  static constexpr long kOperationCrop = 32;

  virtual ~PhotoEditing() = default;

  // A new editor of the registered class `className` ("QNPhotoSizeEditController",
  // "QNPhotoEditingController"), or nullptr when no such editor is registered.
  static std::shared_ptr<PhotoEditing> editorNamed(const std::string& className);

  // The editor's page, to push onto a navigation controller.
  virtual std::shared_ptr<ui::ViewController> viewController() = 0;

  virtual std::shared_ptr<ui::Image> editImage() const = 0;
  // No frame durations.
  virtual void setEditImage(std::shared_ptr<ui::Image> image) = 0;
  virtual long operationType() const = 0;
  virtual void setOperationType(long type) = 0;
  // Held strongly; its crop size switches crop-to-size mode on.
  virtual std::shared_ptr<PGBaseOption> option() const = 0;
  virtual void setOption(std::shared_ptr<PGBaseOption> option) = 0;
  // Held weakly.
  virtual void setDelegate(std::weak_ptr<MZPhotoEditingControllerDelegate> delegate) = 0;
  virtual void setNaviHeight(double height) = 0;
};

}  // namespace omvi::picker
