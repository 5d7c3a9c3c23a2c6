#include "platform/photos/ImageManager.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/ImageSource.h"
#include "platform/photos/Asset.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"

namespace ph {
namespace {

// Progress reports of an iCloud download.
constexpr int kDownloadSteps = 10;

std::atomic<ImageRequestID> g_nextID{1};
std::mutex g_sourceMutex;
ImageManager::AVAssetSource g_avAssetSource;

Json errorJson(const ns::Error& error) {
  return Json{{"domain", error.domain}, {"code", error.code}, {"userInfo", error.userInfo()}};
}

ns::Error noPicture() {
  return ns::Error(kPhotosErrorDomain, kPhotosErrorInvalidResource,
                   Json{{ns::kLocalizedDescriptionKey, "The item has no picture."}});
}

base::Clock::Duration seconds(double s) {
  return std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(s));
}

void onMain(std::function<void()> task) { dispatch::MainQueue::shared()->async(std::move(task)); }

// `image` at `fraction` of its pixel size, with the same orientation.
std::shared_ptr<ui::Image> reducedImage(const ui::Image& image, double fraction) {
  const auto& pixels = image.CGImage();
  if (!pixels) return nullptr;
  const int w = std::max(1, static_cast<int>(std::lround(pixels->width() * fraction)));
  const int h = std::max(1, static_cast<int>(std::lround(pixels->height() * fraction)));
  auto small = pixels->scaledToSize(w, h);
  return small ? ui::Image::imageWithCGImage(small, 1, image.imageOrientation()) : nullptr;
}

}  // namespace

std::shared_ptr<ImageManager> ImageManager::defaultManager() {
  static std::shared_ptr<ImageManager> manager = std::make_shared<ImageManager>();
  return manager;
}

void ImageManager::setAVAssetSource(AVAssetSource source) {
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ph.ImageManager.source", [] {
      std::lock_guard lock(g_sourceMutex);
      g_avAssetSource = nullptr;
    });
  });
  std::lock_guard lock(g_sourceMutex);
  g_avAssetSource = std::move(source);
}

std::shared_ptr<ImageManager::Request> ImageManager::start() {
  auto request = std::make_shared<Request>();
  request->id = g_nextID.fetch_add(1);
  if (request->id <= 0) request->id = g_nextID.fetch_add(1);
  std::lock_guard lock(mutex_);
  requests_[request->id] = request;
  return request;
}

void ImageManager::finish(ImageRequestID id) {
  std::lock_guard lock(mutex_);
  requests_.erase(id);
}

Json ImageManager::infoFor(const Request& request) const {
  return Json{{kImageResultRequestIDKey, request.id}};
}

void ImageManager::cancelImageRequest(ImageRequestID requestID) {
  std::shared_ptr<Request> request;
  {
    std::lock_guard lock(mutex_);
    auto it = requests_.find(requestID);
    if (it == requests_.end()) return;
    request = it->second;
    requests_.erase(it);
  }
  request->cancelled = true;
  if (request->finished.exchange(true)) return;
  Json info = infoFor(*request);
  info[kImageCancelledKey] = true;
  if (request->answerCancelled) request->answerCancelled(info);
}

void ImageManager::whenLocal(const std::shared_ptr<Request>& request, const AssetRecord& record,
                             bool video, bool networkAccessAllowed,
                             const AssetProgressHandler& progress, std::function<void()> ready,
                             std::function<void(Json info)> unavailable) {
  auto queue = dispatch::globalQueue();
  const std::string identifier = record.localIdentifier();
  auto cloud = LibrarySimulation::shared().cloudItemFor(identifier, video);
  if (!cloud) {
    queue->async(std::move(ready));
    return;
  }
  Json inCloud = infoFor(*request);
  inCloud[kImageResultIsInCloudKey] = true;
  if (!networkAccessAllowed) {
    unavailable(inCloud);
    return;
  }
  // The download: progress at even steps of its time, then the item is local or it failed.
  auto step = std::make_shared<std::function<void(int)>>();
  const double interval = std::max(0.0, cloud->seconds) / kDownloadSteps;
  // Only the queued next step holds the download, so one that never runs frees it.
  std::weak_ptr<std::function<void(int)>> weakStep = step;
  *step = [request, identifier, progress, inCloud, ready, unavailable, interval, queue,
           step = weakStep](int k) mutable {
    if (request->cancelled) {
      step.reset();
      return;
    }
    bool stop = false;
    double done = static_cast<double>(k) / kDownloadSteps;
    if (k == kDownloadSteps && LibrarySimulation::shared().downloadFails(identifier)) {
      ns::Error error(kCloudErrorDomain, kCloudErrorDownloadFailed,
                      Json{{ns::kLocalizedDescriptionKey, "The item could not be downloaded."}});
      if (progress) progress(done, error, &stop, inCloud);
      Json info = inCloud;
      info[kImageErrorKey] = errorJson(error);
      unavailable(info);
      step.reset();
      return;
    }
    if (progress) progress(done, std::nullopt, &stop, inCloud);
    if (stop) {
      Json info = inCloud;
      info[kImageCancelledKey] = true;
      request->cancelled = true;
      unavailable(info);
      step.reset();
      return;
    }
    if (k == kDownloadSteps) {
      LibrarySimulation::shared().setCloudItem(identifier, std::nullopt);
      ready();
      step.reset();
      return;
    }
    auto self = step.lock();
    if (!self) return;
    queue->after(seconds(interval), [self, k] { (*self)(k + 1); });
  };
  queue->after(seconds(interval), [step] { (*step)(1); });
}

std::shared_ptr<ui::Image> ImageManager::renderImage(const AssetRecord& record, cg::Size target,
                                                     ImageContentMode contentMode,
                                                     double fraction) {
  const double w = record.pixelWidth;
  const double h = record.pixelHeight;
  if (w <= 0 || h <= 0) return nullptr;
  double scale = 1;
  if (target.width > 0 && target.height > 0) {
    double sx = target.width / w;
    double sy = target.height / h;
    scale = std::min(
        1.0, contentMode == ImageContentMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy));
  }
  scale *= fraction;
  const int wantedW = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int wantedH = std::max(1, static_cast<int>(std::lround(h * scale)));
  const auto path = LibraryStore::shared().pathOf(record);
  if (record.mediaType == AssetMediaType::Video) {
    auto generator =
        av::AssetImageGenerator::assetImageGeneratorWithAsset(av::Asset::assetWithPath(path));
    generator->setAppliesPreferredTrackTransform(true);
    generator->setMaximumSize({static_cast<double>(wantedW), static_cast<double>(wantedH)});
    auto frame = generator->copyCGImageAtTime(av::Time::make(0, 600));
    return frame ? ui::Image::imageWithCGImage(frame) : nullptr;
  }
  if (record.mediaType != AssetMediaType::Image) return nullptr;
  auto source = cg::ImageSource::createWithFile(path);
  if (!source) return nullptr;
  auto props = source->propertiesAtIndex(0);
  // The stored pixels' longer side; turning them upright does not change it.
  int longSide = std::max(wantedW, wantedH);
  auto pixels = source->createThumbnailAtIndex(0, {longSide, false});
  if (!pixels) return nullptr;
  // Scaled decoding rounds up; the answer has exactly the size asked for.
  const bool sideways = props.orientation >= 5 && props.orientation <= 8;
  const int storedW = sideways ? wantedH : wantedW;
  const int storedH = sideways ? wantedW : wantedH;
  if (pixels->width() != storedW || pixels->height() != storedH) {
    pixels = pixels->scaledToSize(storedW, storedH);
    if (!pixels) return nullptr;
  }
  return ui::Image::imageWithCGImage(pixels, 1, ui::imageOrientationFromExif(props.orientation));
}

ImageRequestID ImageManager::requestImageForAsset(const std::shared_ptr<Asset>& asset,
                                                  cg::Size targetSize, ImageContentMode contentMode,
                                                  const ImageRequestOptions& options,
                                                  ImageHandler resultHandler) {
  auto request = start();
  const ImageRequestID id = request->id;
  std::weak_ptr<ImageManager> weak = weak_from_this();
  auto handler = std::make_shared<ImageHandler>(std::move(resultHandler));
  auto deliver = [handler](std::shared_ptr<ui::Image> image, Json info) {
    if (*handler) (*handler)(std::move(image), info);
  };
  if (!asset) {
    Json info = infoFor(*request);
    info[kImageErrorKey] = errorJson(noPicture());
    finish(id);
    if (options.synchronous) {
      deliver(nullptr, info);
    } else {
      onMain([deliver, info] { deliver(nullptr, info); });
    }
    return id;
  }
  const AssetRecord record = asset->record();
  if (options.synchronous) {
    // Answered here and now; an item in iCloud cannot be waited for on this thread.
    Json info = infoFor(*request);
    finish(id);
    request->finished = true;
    if (LibrarySimulation::shared().cloudItemFor(record.localIdentifier(), false)) {
      info[kImageResultIsInCloudKey] = true;
      deliver(nullptr, info);
      return id;
    }
    auto image = renderImage(record, targetSize, contentMode);
    info[kImageResultIsDegradedKey] = false;
    if (!image) info[kImageErrorKey] = errorJson(noPicture());
    deliver(image, info);
    return id;
  }
  request->answerCancelled = [deliver](const Json& info) {
    onMain([deliver, info] { deliver(nullptr, info); });
  };
  const bool degradedFirst = options.deliveryMode == ImageRequestOptionsDeliveryMode::Opportunistic;
  auto ready = [weak, request, record, targetSize, contentMode, degradedFirst, deliver] {
    auto self = weak.lock();
    if (!self || request->cancelled) return;
    Json info = self->infoFor(*request);
    // One decode serves both answers: the degraded picture is the final one made smaller.
    auto image = renderImage(record, targetSize, contentMode);
    if (request->cancelled) return;
    if (degradedFirst && image) {
      auto small = reducedImage(*image, 0.25);
      if (small) {
        Json degraded = info;
        degraded[kImageResultIsDegradedKey] = true;
        onMain([request, deliver, small, degraded] {
          if (!request->finished) deliver(small, degraded);
        });
      }
    }
    info[kImageResultIsDegradedKey] = false;
    if (!image) info[kImageErrorKey] = errorJson(noPicture());
    onMain([self, request, deliver, image, info] {
      if (request->finished.exchange(true)) return;
      self->finish(request->id);
      deliver(image, info);
    });
  };
  whenLocal(request, record, false, options.networkAccessAllowed, options.progressHandler, ready,
            [weak, request, deliver](Json info) {
              onMain([weak, request, deliver, info] {
                if (request->finished.exchange(true)) return;
                if (auto self = weak.lock()) self->finish(request->id);
                deliver(nullptr, info);
              });
            });
  return id;
}

ImageRequestID ImageManager::requestImageDataForAsset(const std::shared_ptr<Asset>& asset,
                                                      const ImageRequestOptions& options,
                                                      DataHandler resultHandler) {
  auto request = start();
  const ImageRequestID id = request->id;
  std::weak_ptr<ImageManager> weak = weak_from_this();
  auto handler = std::make_shared<DataHandler>(std::move(resultHandler));
  auto answer = [weak, request, handler](std::optional<ns::Data> data,
                                         std::optional<std::string> uti,
                                         ui::ImageOrientation orientation, Json info) {
    auto run = [weak, request, handler, data = std::move(data), uti = std::move(uti), orientation,
                info = std::move(info)]() mutable {
      if (request->finished.exchange(true)) return;
      if (auto self = weak.lock()) self->finish(request->id);
      if (*handler) (*handler)(std::move(data), std::move(uti), orientation, info);
    };
    onMain(std::move(run));
  };
  request->answerCancelled = [handler](const Json& info) {
    onMain([handler, info] {
      if (*handler) (*handler)(std::nullopt, std::nullopt, ui::ImageOrientation::Up, info);
    });
  };
  Json base = infoFor(*request);
  if (!asset || asset->mediaType() != AssetMediaType::Image) {
    Json info = base;
    info[kImageErrorKey] = errorJson(noPicture());
    answer(std::nullopt, std::nullopt, ui::ImageOrientation::Up, info);
    return id;
  }
  const AssetRecord record = asset->record();
  auto ready = [request, record, answer, base] {
    if (request->cancelled) return;
    // Read in large blocks: a camera original is megabytes.
    ns::Data data =
        ns::valueOr(ns::FileManager::readData(LibraryStore::shared().pathOf(record)), {});
    Json info = base;
    if (data.empty()) {
      info[kImageErrorKey] = errorJson(noPicture());
      answer(std::nullopt, std::nullopt, ui::ImageOrientation::Up, info);
      return;
    }
    // A request replaced meanwhile (a reloaded cell asks again) stops here.
    if (request->cancelled) return;
    auto orientation = ui::ImageOrientation::Up;
    if (auto properties = cg::ImageSource::propertiesOfData(data)) {
      orientation = ui::imageOrientationFromExif(properties->orientation);
    }
    info[kImageFileUTIKey] = record.uniformTypeIdentifier;
    answer(std::move(data), record.uniformTypeIdentifier, orientation, info);
  };
  whenLocal(
      request, record, false, options.networkAccessAllowed, options.progressHandler, ready,
      [answer](Json info) { answer(std::nullopt, std::nullopt, ui::ImageOrientation::Up, info); });
  return id;
}

ImageRequestID ImageManager::requestAVAssetForVideo(const std::shared_ptr<Asset>& asset,
                                                    const VideoRequestOptions& options,
                                                    AVAssetHandler resultHandler) {
  auto request = start();
  const ImageRequestID id = request->id;
  std::weak_ptr<ImageManager> weak = weak_from_this();
  auto handler = std::make_shared<AVAssetHandler>(std::move(resultHandler));
  // Video answers come on the background queue they were made on.
  auto answer = [weak, request, handler](std::shared_ptr<av::Asset> avAsset, const Json& info) {
    if (request->finished.exchange(true)) return;
    if (auto self = weak.lock()) self->finish(request->id);
    if (*handler) (*handler)(std::move(avAsset), info);
  };
  request->answerCancelled = [handler](const Json& info) {
    dispatch::globalQueue()->async([handler, info] {
      if (*handler) (*handler)(nullptr, info);
    });
  };
  Json base = infoFor(*request);
  if (!asset || asset->mediaType() != AssetMediaType::Video) {
    Json info = base;
    info[kImageErrorKey] = errorJson(noPicture());
    dispatch::globalQueue()->async([answer, info] { answer(nullptr, info); });
    return id;
  }
  auto ph = asset;
  const bool original = options.version == VideoRequestOptionsVersion::Original;
  auto ready = [request, ph, original, answer, base] {
    if (request->cancelled) return;
    AVAssetSource source;
    {
      std::lock_guard lock(g_sourceMutex);
      source = g_avAssetSource;
    }
    std::shared_ptr<av::Asset> result;
    if (source) {
      result = source(*ph);
    } else {
      result = av::Asset::assetWithPath(LibraryStore::shared().pathOf(ph->record()));
      if (!original && (ph->mediaSubtypes() & kAssetMediaSubtypeVideoHighFrameRate)) {
        result = av::Composition::compositionWithAsset(result);
      }
    }
    answer(std::move(result), base);
  };
  whenLocal(request, asset->record(), true, options.networkAccessAllowed, options.progressHandler,
            ready, [answer](Json info) {
              dispatch::globalQueue()->async([answer, info] { answer(nullptr, info); });
            });
  return id;
}

ImageRequestID ImageManager::requestPlayerItemForVideo(const std::shared_ptr<Asset>& asset,
                                                       const VideoRequestOptions& options,
                                                       PlayerItemHandler resultHandler) {
  auto handler = std::make_shared<PlayerItemHandler>(std::move(resultHandler));
  return requestAVAssetForVideo(
      asset, options, [handler](std::shared_ptr<av::Asset> avAsset, const Json& info) {
        auto item = avAsset ? av::PlayerItem::playerItemWithAsset(avAsset) : nullptr;
        if (*handler) (*handler)(std::move(item), info);
      });
}

}  // namespace ph
