#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Barrier.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Json.h"

class QNKVAssetModel;
class QNKVPhotoPickerController;
namespace ph {
class Asset;
}
namespace ui {
class AlertController;
class Image;
}  // namespace ui

namespace omvi::picker {

// One press of Done in the photo grid: asks the library for every selected photo at the width the
// picker hands over (an edited photo is saved to the library first and stands for its item), then
// hands them to the grid once, in selection order, or the first error. While a photo (or a video,
// whose picture is one of its frames) downloads from iCloud an alert says so and the hand-over
// waits for the download to end. Kept alive by its
// requests to the library. Main thread, so its barrier completes inline.
class DoneRun : public std::enable_shared_from_this<DoneRun> {
 public:
  // Starts the run of `page` for `selection`, which is not empty.
  static void start(const std::shared_ptr<QNKVPhotoPickerController>& page,
                    const std::vector<std::shared_ptr<QNKVAssetModel>>& selection,
                    double photoWidth);

  DoneRun(const std::shared_ptr<QNKVPhotoPickerController>& page, double photoWidth);

 private:
  // One item as handed over.
  struct Pick {
    std::shared_ptr<ui::Image> photo;
    std::shared_ptr<ph::Asset> asset;
    Json info;
  };
  // A local photo that cannot be decoded fills its slot with nothing: it is left out.
  using Slot = std::optional<Pick>;

  void request(std::size_t index, const std::shared_ptr<QNKVAssetModel>& model);
  void progressed(double value);
  void showSyncAlert(QNKVPhotoPickerController& page);
  void arrived(std::size_t index, const std::shared_ptr<QNKVAssetModel>& model,
               const std::shared_ptr<ph::Asset>& asset, const std::shared_ptr<ui::Image>& photo,
               const Json& info, bool degraded);
  void saveEdited(std::size_t index, const std::shared_ptr<ui::Image>& edited, const Json& info);
  void saved(std::size_t index, const std::shared_ptr<ui::Image>& edited, const Json& info,
             const std::optional<ns::Error>& error, const std::string& identifier);
  void allIn(std::vector<Slot> slots);
  void handOver(std::vector<Slot> slots);
  void failed(const std::string& message);
  // Handed over or failed: nothing more happens.
  bool over() const { return photos_->settled() && !waiting_; }

  std::weak_ptr<QNKVPhotoPickerController> page_;
  const double photoWidth_;
  std::shared_ptr<dispatch::Barrier<Slot>> photos_;
  // The last progress a download reported: below 1 holds the hand-over back.
  double downloadProgress_ = 1;
  // Every item, once in while a download holds the hand-over back.
  std::optional<std::vector<Slot>> waiting_;
  // Asked for when the first download starts; none when the grid had no picker then.
  std::optional<std::shared_ptr<ui::AlertController>> syncAlert_;
  // The video whose download failed the run, when one did.
  std::shared_ptr<ph::Asset> failedVideo_;
};

}  // namespace omvi::picker
