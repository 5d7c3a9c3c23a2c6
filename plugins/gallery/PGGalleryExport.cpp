// The export of each picked asset to a file: image data (downscaled unless full size was
// chosen, HEIF turned into JPEG) and videos through the picker manager, with a retry prompt.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "picker/Bundle.h"
#include "picker/ImageContentType.h"
#include "picker/ImageExport.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/base/Log.h"
#include "platform/base/Mutex.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JsonBoxing.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/AlertView.h"
#include "plugins/gallery/PGGallery.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/QNLocalizable.h"

namespace {

namespace fs = std::filesystem;

bool isHeif(const ph::Asset& asset) {
  auto type = asset.valueForKey("uniformTypeIdentifier").value_or("");
  return type == "public.heif" || type == "public.heic";
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The name with its extension replaced by ".jpg" (added when it has none).
std::string asJpegName(const std::string& name) {
  if (name.empty()) return name;
  fs::path path(name);
  return path.replace_extension(".jpg").string();
}

std::optional<ns::Data> jpegOf(const ns::Data& data) {
  // Whole where the decode limits allow, else as large as they allow: never left out for its size.
  auto image = ui::Image::reducedImageWithData(data, 0);
  if (!image) return std::nullopt;
  return ui::ImageJPEGRepresentation(*image, cg::ImageDestination::kDefaultJPEGQuality);
}

}  // namespace

std::optional<std::string> PGGallery::saveImageAsset(ns::Data data,
                                                     const std::shared_ptr<ph::Asset>& asset,
                                                     bool isSelectOriginalPhoto) {
  if (!asset || data.empty()) return std::nullopt;
  const bool heif = isHeif(*asset);
  // Only the library name's last component may reach a file name.
  std::string original = asset->valueForKey("filename").value_or("");
  if (auto slash = original.find_last_of("/\\"); slash != std::string::npos) {
    original.erase(0, slash + 1);
  }
  double created = asset->creationDate() ? asset->creationDate()->timeIntervalSince1970() : 0;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%.0f", created);
  std::string name =
      std::string(stamp) + "-" + (isSelectOriginalPhoto ? "origin" : "compressed") + "-" + original;
  if (heif) {
    auto jpeg = jpegOf(data);
    if (!jpeg) return std::nullopt;
    data = std::move(*jpeg);
  }
  // JPEG bytes (a HEIF item turned into JPEG, or a downscaled picture) get a JPEG name.
  if (omvi::picker::ImageContentType::jr_imageFormatForImageData(
          std::span<const std::uint8_t>(data)) == 0) {
    std::string ext = lower(fs::path(name).extension().string());
    if (ext != ".jpg" && ext != ".jpeg") name = asJpegName(name);
  }

  auto option = mOptions_;
  std::string folder = option && option->savePath() ? *option->savePath() : std::string();
  if (folder.empty()) return std::nullopt;
  auto app = appContext();
  // Found from the roots' descriptors, refused before any folder is made; written through the
  // folder the walk holds.
  auto place = PTPathUtil::newFilePlace(folder, name, "photo_", "png", true, app);
  if (!place) return std::nullopt;
  // A file another item produced keeps its bytes: this one takes a free name.
  if (auto key = shortPath(place->displayPath())) {
    base::MutexLock lock(pathMapMutex_);
    auto it = defalutSelectImages_.find(*key);
    if (it != defalutSelectImages_.end() && it->second &&
        it->second->localIdentifier() != asset->localIdentifier()) {
      place = PTPathUtil::newFilePlace(folder, name, "photo_", "png", false, app);
    }
  }
  if (!place) return std::nullopt;
  const std::string path = place->displayPath();
  // Atomically: a full disk leaves the old file or none, never a cut one under the name.
  const bool written = ns::replacePlace(*place, [&data](int fd) {
                         return ns::writeAllBytes(fd, data.data(), data.size());
                       }).ok();
  if (!written) return std::nullopt;
  saveShortPath(path, asset);
  return path;
}

void PGGallery::downloadImage(const std::shared_ptr<ph::Asset>& asset, std::size_t index) {
  std::weak_ptr<PGGallery> weak = self();
  const bool full = isSelectOriginalPhoto_;
  auto option = mOptions_;
  QNKVImageManager::manager()->requestImageDataForAsset(
      asset,
      [weak, asset, index, full, option](std::optional<ns::Data> data, std::optional<std::string>,
                                         ui::ImageOrientation, const Json&) {
        auto finish = [weak, asset, index](std::optional<ns::Data> bytes, bool originals) {
          auto gallery = weak.lock();
          if (!gallery) return;
          std::optional<std::string> path;
          if (bytes) path = gallery->saveImageAsset(std::move(*bytes), asset, originals);
          Json notice{{"index", index}, {"state", path.has_value()}, {"type", "photo"}};
          if (path) notice["fileObj"] = *path;
          gallery->post(std::move(notice));
        };
        if (full || !data) {
          finish(std::move(data), full);
          return;
        }
        // Each image gets a queue of its own for the downscaling.
        auto queue = dispatch::ConcurrentQueue::create("com.tarvo.compressQNLubanQueue");
        queue->async([finish, data = std::move(*data), option]() mutable {
          const bool gif = omvi::picker::ImageContentType::jr_imageFormatForImageData(
                               std::span<const std::uint8_t>(data)) == 2;
          const bool crop = option && !option->crop().is_null() && option->cropWidth() != 0 &&
                            option->cropHeight() != 0;
          std::optional<ns::Data> out;
          if (gif || crop) {
            out = std::move(data);
          } else if (auto jpeg = omvi::picker::ImageExport::dataWithOriginalImageData(data, 0.5)) {
            out = ns::Data(jpeg->begin(), jpeg->end());
          }
          finish(std::move(out), false);
        });
      },
      [](double, const std::optional<ns::Error>&, bool*, const Json&) {});
}

void PGGallery::downloadVideo(const std::shared_ptr<ph::Asset>& asset, std::size_t index) {
  auto manager = QNKVImageManager::manager();
  manager->isSelectOriginalPhoto = isSelectOriginalPhoto_;
  std::weak_ptr<PGGallery> weak = self();
  Json notice{{"index", index}, {"state", true}, {"type", "video"}};
  manager->getVideoOutputPathWithAsset(
      asset,
      [weak, notice, asset](const std::string& path) mutable {
        auto gallery = weak.lock();
        if (!gallery) return;
        if (path.empty()) {
          notice["state"] = false;
        } else {
          notice["fileObj"] = path;
          auto url = ns::Url::urlWithString(path);
          gallery->saveShortPath(url && url->isFileUrl() ? url->path() : path, asset);
        }
        gallery->post(std::move(notice));
      },
      [weak, notice, asset, index](const std::string&, const std::optional<ns::Error>&) {
        dispatch::MainQueue::shared()->async([weak, notice, asset, index] {
          auto gallery = weak.lock();
          if (!gallery) return;
          gallery->icloudfailedsemaphore_ = [weak, notice, asset, index](bool retry) mutable {
            auto gallery = weak.lock();
            if (!gallery) return;
            if (retry) {
              // The chain stays on this item.
              gallery->downloadVideo(asset, index);
              return;
            }
            notice["state"] = false;
            gallery->post(std::move(notice));
          };
          auto alert = std::make_shared<ui::AlertView>();
          alert->initWithTitle(
              ns::boxJson(QNLocalizable::userLocalizedStringForKey("download failed")),
              ns::boxJson(QNLocalizable::userLocalizedStringForKey(
                  "File download failed, try to download again?")),
              gallery, ns::boxJson(QNLocalizable::userLocalizedStringForKey("Cancel")),
              ns::boxJson(QNLocalizable::userLocalizedStringForKey("Retry")));
          alert->show();
        });
      });
}

void PGGallery::alertView_didDismissWithButtonIndex(const objc::Id& /*alertView*/,
                                                    long buttonIndex) {
  if (buttonIndex == 0) bReturyDownload_ = false;
  if (buttonIndex == 1) bReturyDownload_ = true;
  auto next = std::move(icloudfailedsemaphore_);
  icloudfailedsemaphore_ = nullptr;
  if (next) next(bReturyDownload_);
}
