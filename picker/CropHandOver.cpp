/*
 * openEditor configures the crop editor and pushes it once a picture is ready. That happens at
 * once from the model's edited image, or after the image manager returns the library photo's data,
 * which is decoded and applied on the main queue. An unreadable photo is answered through the
 * manager's crop-fail callback. writeResult runs scale, encode, place, write and commit in that
 * order and stops at the first step that fails.
 */
#include "picker/CropHandOver.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "picker/MZBlurryBrush.h"
#include "picker/PhotoEditing.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVImageManager.h"
#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ViewController.h"

void omvi::picker::CropHandOver::openEditor(
    const std::shared_ptr<ui::ViewController>& page, const std::shared_ptr<PGBaseOption>& option,
    const std::shared_ptr<QNKVAssetModel>& model,
    const std::weak_ptr<MZPhotoEditingControllerDelegate>& delegate) {
  // A missing page or model returns with neither a push nor a fail callback.
  if (!page || !model) return;
  auto editor = omvi::picker::PhotoEditing::editorNamed("QNPhotoSizeEditController");
  if (!editor) {
    base::log(base::LogLevel::kError, "no crop editor is registered");
    return;
  }
  editor->setEditImage(model->editedImage);
  editor->setOperationType(omvi::picker::PhotoEditing::kOperationCrop);
  editor->setOption(option);
  editor->setDelegate(delegate);
  auto manager = QNKVImageManager::manager();
  std::weak_ptr<ui::ViewController> weak = page;
  // The page is held weakly, so a page that is gone when the photo arrives is skipped. The editor
  // is held strongly until then.
  auto push = [weak, editor] {
    auto page = weak.lock();
    if (!page) return;
    ui::Application::sharedApplication()->setStatusBarHidden(true);
    if (auto nav = page->navigationController()) {
      nav->pushViewController(editor->viewController(), false);
    }
  };
  if (model->editedImage) {
    // Set before the push, so the editor finds the original already in place.
    manager->originalEditImage = model->editedImage;
    push();
    return;
  }
  // A photo that cannot be read answers the page as a failed crop would, instead of never.
  auto fail = [manager] {
    // The callback always runs on the main queue with the same generic error, whichever step
    // failed.
    dispatch::MainQueue::shared()->async([manager] {
      if (auto callback = manager->takeCropFailCallback()) {
        callback(ns::Error("omvi.crop.error", -1));
      }
    });
  };
  auto asset = std::dynamic_pointer_cast<ph::Asset>(model->asset);
  // A model whose asset is not a library asset fails the same way as an unreadable photo.
  if (!asset) return fail();
  manager->requestImageDataForAsset(
      asset,
      [manager, editor, push, fail](std::optional<ns::Data> data, std::optional<std::string>,
                                    ui::ImageOrientation, const Json&) {
        // Whole where the decode limits allow, else as large as they allow: a photo the grid
        // shows can always be cropped.
        auto image = data && !data->empty() ? ui::Image::reducedImageWithData(*data, 0) : nullptr;
        // fail posts to the main queue itself, so the thread this callback runs on does not matter
        // here.
        if (!image) return fail();
        dispatch::MainQueue::shared()->async([manager, editor, push, image] {
          editor->setEditImage(image);
          // The crop editor's Reset puts this very photo back.
          manager->originalEditImage = image;
          push();
        });
      },
      nullptr);
}

void omvi::picker::CropHandOver::writeResult(
    std::shared_ptr<ui::Image> image, const ResultFile& file,
    const std::function<void(const std::string& path, const std::shared_ptr<ui::Image>& image)>&
        written,
    const std::function<void()>& failed) {
  // Scaling may give nullptr, which then fails like a missing picture.
  if (image && file.fitSize)
    image = UIImage_MZBlurryBrush::MZME_scaleToFitSize(image, *file.fitSize);
  if (!image) return failed();
  auto data = file.jpegQuality ? ui::ImageJPEGRepresentation(*image, *file.jpegQuality)
                               : ui::ImagePNGRepresentation(*image);
  if (!data || !file.place) return failed();
  // The place is asked for only after encoding succeeds, so a picture that cannot be encoded never
  // requests one.
  auto place = file.place();
  if (!place) return failed();
  auto work = ns::WorkFile::beside(*place);
  if (!work) return failed();
  // Every byte goes into the work file before anything appears at the place.
  if (!ns::writeAllBytes(work->fd(), data->data(), data->size())) return failed();
  // Never over an existing file.
  if (!work->commit(false)) return failed();
  // Called on the caller's thread; the image passed is the scaled one when fitSize is set.
  written(place->displayPath(), image);
}
