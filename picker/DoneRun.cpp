/*
 * Collects the photos picked for Done and hands them to the page. start creates a DoneRun whose
 * barrier gathers one slot per selected item, and request asks the image manager for each photo.
 * Arrivals, saves of edited images and failures then fill or fail the barrier on the main queue. A
 * failed barrier reports through failed, while a full one goes to allIn, which waits for download
 * progress to reach 1 before handOver. Any sync alert shown meanwhile is dismissed before the page
 * hears the result.
 */
#include "picker/DoneRun.h"

#include <cmath>
#include <utility>

#include "picker/Bundle.h"
#include "picker/QNKVAssetModel.h"
#include "picker/QNKVImageManager.h"
#include "picker/QNKVImagePickerController.h"
#include "picker/QNKVPhotoPickerController.h"
#include "platform/base/Log.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/AlertController.h"

namespace omvi::picker {

void DoneRun::start(const std::shared_ptr<QNKVPhotoPickerController>& page,
                    const std::vector<std::shared_ptr<QNKVAssetModel>>& selection,
                    double photoWidth) {
  // The barrier's callbacks capture the run weakly; capturing it strongly would make the run and
  // its barrier own each other. The run stays alive through the strong captures in the request and
  // save callbacks.
  auto run = std::make_shared<DoneRun>(page, photoWidth);
  std::weak_ptr<DoneRun> weak = run;
  run->photos_ = std::make_shared<dispatch::Barrier<Slot>>(
      selection.size(), dispatch::MainQueue::shared(),
      [weak](std::vector<Slot> slots) {
        if (auto run = weak.lock()) run->allIn(std::move(slots));
      },
      [weak](const std::string& message) {
        if (auto run = weak.lock()) run->failed(message);
      });
  // Items before a non-asset have already been requested by the time the barrier fails.
  for (std::size_t i = 0; i < selection.size(); ++i) {
    // An item that is not a library asset stops Done before the rest are asked for.
    if (!std::dynamic_pointer_cast<ph::Asset>(selection[i]->asset)) {
      run->photos_->fail(Bundle::qnkv_localizedStringForKey("download failed"));
      return;
    }
    run->request(i, selection[i]);
  }
}

DoneRun::DoneRun(const std::shared_ptr<QNKVPhotoPickerController>& page, double photoWidth)
    : page_(page), photoWidth_(photoWidth) {}

void DoneRun::request(std::size_t index, const std::shared_ptr<QNKVAssetModel>& model) {
  auto asset = std::dynamic_pointer_cast<ph::Asset>(model->asset);
  auto self = shared_from_this();
  QNKVImageManager::manager()->getPhotoWithAsset(
      asset,
      [self, index, model, asset](std::shared_ptr<ui::Image> photo, const Json& info,
                                  bool degraded) {
        // Posts to the main queue, so every handler touches the run's state on one thread.
        dispatch::MainQueue::shared()->async(
            [=] { self->arrived(index, model, asset, photo, info, degraded); });
      },
      [self](double value, const std::optional<ns::Error>&, bool*, const Json&) {
        self->progressed(value);
      },
      true);
}

void DoneRun::progressed(double value) {
  auto page = page_.lock();
  // Progress is ignored once the page is gone or over() holds.
  if (!page || over()) return;
  downloadProgress_ = value;
  // Any value under 1 shows the sync alert; showSyncAlert makes sure this happens only once.
  if (value < 1) {
    showSyncAlert(*page);
    return;
  }
  // The photos may all be in already.
  if (!waiting_) return;
  // Slots that allIn parked are delivered here once progress reaches 1.
  auto slots = std::move(*waiting_);
  waiting_.reset();
  handOver(std::move(slots));
}

void DoneRun::showSyncAlert(QNKVPhotoPickerController& page) {
  if (syncAlert_) return;
  // Emplacing before asking for the navigation controller marks the alert as tried even when none
  // is shown. The empty pointer left behind reads as no alert through value_or.
  syncAlert_.emplace();
  if (auto nav = page.picker()) {
    nav->hideProgressHUD();
    syncAlert_ = nav->showAlertWithTitle(
        Bundle::qnkv_localizedStringForKey("Synchronizing photos from iCloud"));
  }
}

void DoneRun::arrived(std::size_t index, const std::shared_ptr<QNKVAssetModel>& model,
                      const std::shared_ptr<ph::Asset>& asset,
                      const std::shared_ptr<ui::Image>& photo, const Json& info, bool degraded) {
  // Degraded deliveries are ignored; only a final delivery fills or fails the slot.
  if (page_.expired() || over() || degraded) return;
  // A failure is either no photo, or an info object with a non-null error entry.
  const bool failed = !photo || (info.is_object() && info.contains(ph::kImageErrorKey) &&
                                 !info[ph::kImageErrorKey].is_null());
  if (failed) {
    // A local photo that cannot be decoded is left out; a failed download stops Done.
    if (!photo && !model->editedImage && info.is_object() &&
        !info.contains(ph::kImageResultIsInCloudKey)) {
      // An empty slot is skipped in handOver, so the page can receive fewer photos than were
      // selected.
      photos_->fill(index, std::nullopt);
    } else {
      // Only the first failed video is kept, and failed reports it in place of the general
      // message.
      if (model->type == AssetModelMediaType::Video && !failedVideo_) failedVideo_ = asset;
      photos_->fail(Bundle::qnkv_localizedStringForKey("download failed"));
    }
    return;
  }
  // A null info is stored as 1, so no Pick carries a null info.
  const Json kept = info.is_null() ? Json(1) : info;
  if (model->editedImage) {
    saveEdited(index, model->editedImage, kept);
    return;
  }
  const cg::Size size = photo->size();
  // Keeps the aspect ratio at the requested width, floored. For example, width 828 for a 4000×3000
  // photo gives 621; a zero-width photo gets height 0.
  const double height = size.width > 0 ? std::floor(photoWidth_ * size.height / size.width) : 0;
  auto scaled = QNKVImageManager::manager()->scaleImage(photo, {photoWidth_, height});
  // Falls back to the unscaled photo when scaling gives nullptr.
  photos_->fill(index, Pick{scaled ? scaled : photo, asset, kept});
}

void DoneRun::saveEdited(std::size_t index, const std::shared_ptr<ui::Image>& edited,
                         const Json& info) {
  auto self = shared_from_this();
  // The edited picture is saved to the library, so the page receives an asset that stands for it.
  QNKVImageManager::manager()->savePhotoWithImage(
      edited, [self, index, edited, info](const std::optional<ns::Error>& error,
                                          const std::string& identifier) {
        self->saved(index, edited, info, error, identifier);
      });
}

void DoneRun::saved(std::size_t index, const std::shared_ptr<ui::Image>& edited, const Json& info,
                    const std::optional<ns::Error>& error, const std::string& identifier) {
  if (error) {
    base::log(base::LogLevel::kError, "error is " + error->description());
    photos_->fail(error->localizedDescription());
    return;
  }
  // The asset this save made stands for the edited photo.
  auto found = ph::Asset::fetchAssetsWithLocalIdentifiers({identifier});
  auto asset = found.count() > 0 ? found.objectAtIndex(0) : nullptr;
  if (!asset) {
    photos_->fail(Bundle::qnkv_localizedStringForKey("download failed"));
    return;
  }
  photos_->fill(index, Pick{edited, asset, info});
}

// A full barrier is parked until progress reports 1, and progressed then hands it over.
void DoneRun::allIn(std::vector<Slot> slots) {
  if (page_.expired()) return;
  if (downloadProgress_ < 1) {
    waiting_ = std::move(slots);
    return;
  }
  handOver(std::move(slots));
}

void DoneRun::handOver(std::vector<Slot> slots) {
  std::weak_ptr<QNKVPhotoPickerController> weak = page_;
  auto report = [weak, slots = std::move(slots)] {
    auto page = weak.lock();
    if (!page) return;
    std::vector<std::shared_ptr<ui::Image>> photos;
    std::vector<std::shared_ptr<ph::Asset>> assets;
    std::vector<Json> infos;
    for (const auto& slot : slots) {
      if (!slot) continue;
      photos.push_back(slot->photo);
      assets.push_back(slot->asset);
      infos.push_back(slot->info);
    }
    page->didGetAllPhotos(std::move(photos), std::move(assets), std::move(infos));
  };
  // The page hears the result only after the alert is dismissed, through the completion block.
  if (auto alert = syncAlert_.value_or(nullptr)) {
    alert->dismissViewControllerAnimated(true, report);
  } else {
    report();
  }
}

void DoneRun::failed(const std::string& message) {
  if (page_.expired()) return;
  auto alert = syncAlert_.value_or(nullptr);
  std::weak_ptr<QNKVPhotoPickerController> weak = page_;
  // The first failed video is captured now, so the message goes to videoDownloadFailed when one
  // was recorded.
  auto tell = [weak, message, video = failedVideo_] {
    auto page = weak.lock();
    if (!page) return;
    if (video) {
      page->videoDownloadFailed(video, message);
    } else {
      page->doneFailed(message);
    }
  };
  if (alert) {
    alert->dismissViewControllerAnimated(true, tell);
  } else {
    tell();
  }
}

}  // namespace omvi::picker
