#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/graphics/Size.h"

class MZPhotoEditingControllerDelegate;
class PGBaseOption;
class QNKVAssetModel;
namespace ui {
class Image;
class ViewController;
}  // namespace ui

namespace omvi::picker {

// The crop-to-size road the gallery's pages and the camera share: opening the crop editor on a
// picked photo, and turning the editor's picture into the file the page gets.
class CropHandOver {
 public:
  // Pushes the crop-to-size editor (operation crop, the page's option, `delegate`) onto `page`'s
  // navigation controller for the model's edited image, else its photo read from the library;
  // the manager's `originalEditImage` becomes that picture. A photo that cannot be read answers
  // the manager's crop fail block instead. Main thread.
  static void openEditor(const std::shared_ptr<ui::ViewController>& page,
                         const std::shared_ptr<PGBaseOption>& option,
                         const std::shared_ptr<QNKVAssetModel>& model,
                         const std::weak_ptr<MZPhotoEditingControllerDelegate>& delegate);

  // How the editor's picture becomes a file.
  struct ResultFile {
    // Scale the picture to fit this size first.
    std::optional<cg::Size> fitSize;
    // JPEG at this quality (0-1); PNG without one.
    std::optional<double> jpegQuality;
    // Where the file goes, asked once the picture is encoded (PTPathUtil::newFilePlace); a
    // failure when there is no place the page may write.
    std::function<ns::Result<ns::RootedPlace>()> place;
  };
  // Scales, encodes and writes the picture to a file that did not exist yet (through a work file
  // beside it, linked in only when whole and only where nothing is), then calls `written` with
  // the file's absolute path and the picture as written; `failed` when there is no picture, no
  // data, no path, a file already there or a failed write. Exactly one of them is called. Any
  // thread.
  static void writeResult(
      std::shared_ptr<ui::Image> image, const ResultFile& file,
      const std::function<void(const std::string& path, const std::shared_ptr<ui::Image>& image)>&
          written,
      const std::function<void()>& failed);
};

}  // namespace omvi::picker
