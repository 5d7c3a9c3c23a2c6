#include "platform/photos/ImageManager.h"
#include "platform/foundation/Json.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/avfoundation/Asset.h"
#include "platform/avfoundation/AssetImageGenerator.h"
#include "platform/avfoundation/Composition.h"
#include "platform/avfoundation/PlayerItem.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/HeifCodec.h"
#include "platform/graphics/ImageSource.h"
#include "platform/photos/Asset.h"
#include "platform/photos/DecodeQueue.h"
#include "platform/photos/LibrarySimulation.h"
#include "platform/photos/LibraryStore.h"

namespace ph {
namespace {

// Progress reports of an iCloud download.
constexpr int kDownloadSteps = 10;

std::atomic<ImageRequestID> g_nextID{1};
base::Mutex g_sourceMutex;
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

// The size in pixels of the picture of `record` for a target (aspect fill or fit, never
// enlarged), or nothing for an item without a size.
std::optional<std::pair<int, int>> wantedPixels(const AssetRecord& record, cg::Size target,
                                                ImageContentMode contentMode, double fraction) {
  const double w = record.pixelWidth;
  const double h = record.pixelHeight;
  if (w <= 0 || h <= 0) return std::nullopt;
  double scale = 1;
  if (target.width > 0 && target.height > 0) {
    double sx = target.width / w;
    double sy = target.height / h;
    scale = std::min(
        1.0, contentMode == ImageContentMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy));
  }
  scale *= fraction;
  return std::pair{std::max(1, static_cast<int>(std::lround(w * scale))),
                   std::max(1, static_cast<int>(std::lround(h * scale)))};
}

bool isHeif(const AssetRecord& record) {
  return record.mediaType == AssetMediaType::Image &&
         (record.uniformTypeIdentifier == "public.heic" ||
          record.uniformTypeIdentifier == "public.heif");
}

// What decoding the picture of `record` at `wanted` pixels holds at its peak, as far as the kind
// of item tells: JPEG, PNG and WebP decode reduced (JPEG by eighths at most); HEIF is decoded
// whole, libheif holding the decoded planes, their full-resolution conversion and an RGBA copy
// (measured: 7.2 bytes a pixel; a file with a thumbnail item costs less, the estimate stays on
// the safe side); a video keeps a few frames of its own size.
std::uint64_t decodeBytes(const AssetRecord& record, std::pair<int, int> wanted) {
  const double w = record.pixelWidth;
  const double h = record.pixelHeight;
  const double answer = 4.0 * wanted.first * wanted.second;
  if (record.mediaType == AssetMediaType::Video) {
    return static_cast<std::uint64_t>(answer + w * h * 1.5 * 4);
  }
  const std::string& type = record.uniformTypeIdentifier;
  if (type == "public.jpeg" || type == "public.png" || type == "org.webmproject.webp") {
    const double reduced = std::min(1.0, std::max({0.125, wanted.first / w, wanted.second / h}));
    return static_cast<std::uint64_t>(answer + 4 * w * h * reduced * reduced);
  }
  const double planes = isHeif(record) ? 3.5 * w * h : 0;
  return static_cast<std::uint64_t>(answer + 4 * w * h + planes);
}

// The same for HEIF, from the file's boxes: whether its thumbnail item serves makes the
// difference between a few hundred kilobytes and the whole picture.
std::uint64_t heifDecodeBytes(const AssetRecord& record, const cg::ImageSource* source,
                              std::pair<int, int> wanted) {
  if (!source || !source->heifContainer()) return decodeBytes(record, wanted);
  auto bytes =
      cg::HeifCodec::decodeBytes(*source->heifContainer(), std::max(wanted.first, wanted.second));
  return bytes ? *bytes + 4ull * wanted.first * wanted.second : decodeBytes(record, wanted);
}

// Final pictures by item, file version and size, so that an item shown again (a reloaded grid,
// a scroll back) is not decoded again; the least recently used go first past the cap. Cleared
// with the process state. Thread-safe.
class PictureCache {
 public:
  static constexpr std::size_t kCapBytes = 48u << 20;

  static PictureCache& shared() {
    // Never destroyed: decodes may end after the end of main.
    static PictureCache& cache = *new PictureCache;
    return cache;
  }

  static std::string keyOf(const AssetRecord& record, std::pair<int, int> wanted) {
    return record.localIdentifier() + '\n' + record.file + '\n' +
           std::to_string(record.modificationDate) + '\n' + std::to_string(wanted.first) + 'x' +
           std::to_string(wanted.second);
  }

  std::shared_ptr<ui::Image> find(const std::string& key) {
    base::MutexLock lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  void keep(const std::string& key, const std::shared_ptr<ui::Image>& image) {
    const std::size_t bytes = bytesOf(image);
    // A picture of a large part of the cap would push out every thumbnail.
    if (bytes == 0 || bytes > kCapBytes / 4) return;
    base::MutexLock lock(mutex_);
    if (index_.contains(key)) return;
    order_.emplace_front(key, image);
    index_[key] = order_.begin();
    bytes_ += bytes;
    while (bytes_ > kCapBytes && !order_.empty()) {
      bytes_ -= bytesOf(order_.back().second);
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  PictureCache() {
    base::ProcessState::addResetHook("ph.PictureCache", [this] {
      std::list<Entry> dropped;
      base::MutexLock lock(mutex_);
      dropped.swap(order_);
      index_.clear();
      bytes_ = 0;
    });
  }

  static std::size_t bytesOf(const std::shared_ptr<ui::Image>& image) {
    const auto& pixels = image ? image->CGImage() : nullptr;
    return pixels ? pixels->bytesPerRow() * static_cast<std::size_t>(pixels->height()) : 0;
  }

  using Entry = std::pair<std::string, std::shared_ptr<ui::Image>>;
  base::Mutex mutex_;
  std::list<Entry> order_;  // the most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::size_t bytes_ = 0;
};

// Decodes under way by the key of their picture: a request for a picture being decoded (a grid
// reloaded while its cells decode) waits for that decode's answer instead of making its own.
// Thread-safe.
class PicturesUnderWay {
 public:
  using Done = std::function<void(std::shared_ptr<ui::Image>, bool kept)>;

  static PicturesUnderWay& shared() {
    // Never destroyed: decodes may end after the end of main.
    static PicturesUnderWay& underWay = *new PicturesUnderWay;
    return underWay;
  }

  // True when the caller is to decode the picture and then call `end`; else `done` is answered
  // here (a picture kept) or by the decode under way.
  bool lead(const std::string& key, const Done& done) {
    base::UniqueMutexLock lock(mutex_);
    if (auto it = waiting_.find(key); it != waiting_.end()) {
      it->second.push_back(done);
      return false;
    }
    // Looked for under the lock: a decode ends by keeping its picture before it leaves the map.
    if (auto kept = PictureCache::shared().find(key)) {
      lock.unlock();
      done(std::move(kept), true);
      return false;
    }
    waiting_[key];
    return true;
  }

  // The requests that waited for the decode of `key`.
  std::vector<Done> end(const std::string& key) {
    base::MutexLock lock(mutex_);
    std::vector<Done> waited;
    if (auto it = waiting_.find(key); it != waiting_.end()) {
      waited = std::move(it->second);
      waiting_.erase(it);
    }
    return waited;
  }

 private:
  base::Mutex mutex_;
  std::unordered_map<std::string, std::vector<Done>> waiting_;
};

}  // namespace

std::shared_ptr<ImageManager> ImageManager::defaultManager() {
  static std::shared_ptr<ImageManager> manager = std::make_shared<ImageManager>();
  return manager;
}

void ImageManager::setAVAssetSource(AVAssetSource source) {
  static std::once_flag once;
  std::call_once(once, [] {
    base::ProcessState::addResetHook("ph.ImageManager.source", [] {
      base::MutexLock lock(g_sourceMutex);
      g_avAssetSource = nullptr;
    });
  });
  base::MutexLock lock(g_sourceMutex);
  g_avAssetSource = std::move(source);
}

std::shared_ptr<ImageManager::Request> ImageManager::start() {
  auto request = std::make_shared<Request>();
  request->id = g_nextID.fetch_add(1);
  if (request->id <= 0) request->id = g_nextID.fetch_add(1);
  base::MutexLock lock(mutex_);
  requests_[request->id] = request;
  return request;
}

void ImageManager::finish(ImageRequestID id) {
  base::MutexLock lock(mutex_);
  requests_.erase(id);
}

Json ImageManager::infoFor(const Request& request) const {
  return Json{{kImageResultRequestIDKey, request.id}};
}

void ImageManager::cancelImageRequest(ImageRequestID requestID) {
  std::shared_ptr<Request> request;
  {
    base::MutexLock lock(mutex_);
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

std::shared_ptr<ui::Image> ImageManager::renderImage(
    const AssetRecord& record, cg::Size target, ImageContentMode contentMode, double fraction,
    const std::shared_ptr<cg::ImageSource>& opened) {
  const auto wanted = wantedPixels(record, target, contentMode, fraction);
  if (!wanted) return nullptr;
  const auto [wantedW, wantedH] = *wanted;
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
  auto source = opened ? opened : cg::ImageSource::createWithFile(path);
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

std::shared_ptr<ui::Image> ImageManager::pictureNow(
    const AssetRecord& record, cg::Size targetSize, ImageContentMode contentMode, bool* kept,
    const std::shared_ptr<cg::ImageSource>& source) {
  const auto pixels = wantedPixels(record, targetSize, contentMode, 1);
  if (!pixels) return nullptr;
  const std::string key = PictureCache::keyOf(record, *pixels);
  auto image = PictureCache::shared().find(key);
  if (kept) *kept = image != nullptr;
  if (image) return image;
  image = renderImage(record, targetSize, contentMode, 1, source);
  if (image) PictureCache::shared().keep(key, image);
  return image;
}

void ImageManager::pictureLater(const AssetRecord& record, cg::Size targetSize,
                                ImageContentMode contentMode, std::function<bool()> wanted,
                                std::function<void(std::shared_ptr<ui::Image>, bool kept)> done) {
  const auto pixels = wantedPixels(record, targetSize, contentMode, 1);
  if (!pixels) {
    done(nullptr, false);
    return;
  }
  if (auto kept = PictureCache::shared().find(PictureCache::keyOf(record, *pixels))) {
    done(std::move(kept), true);
    return;
  }
  auto decode = [record, targetSize, contentMode, wanted,
                 key = PictureCache::keyOf(record, *pixels),
                 done = std::move(done)](std::shared_ptr<cg::ImageSource> source) {
    if (wanted && !wanted()) return;
    // Asked for twice while it waited or while it decodes: the first decode serves.
    auto& underWay = PicturesUnderWay::shared();
    if (!underWay.lead(key, done)) return;
    auto image = renderImage(record, targetSize, contentMode, 1, source);
    if (image) PictureCache::shared().keep(key, image);
    const auto waited = underWay.end(key);
    done(image, false);
    for (const auto& other : waited) other(image, image != nullptr);
  };
  if (!isHeif(record)) {
    DecodeQueue::shared().async(decodeBytes(record, *pixels),
                                [decode = std::move(decode)] { decode(nullptr); });
    return;
  }
  // The file's boxes are read once: they tell what the decode holds, and the decode reads from
  // them the data of the one item it needs.
  dispatch::globalQueue()->async([record, pixels, wanted, decode = std::move(decode)]() mutable {
    if (wanted && !wanted()) return;
    std::shared_ptr<cg::ImageSource> source =
        cg::ImageSource::createWithFile(LibraryStore::shared().pathOf(record));
    const std::uint64_t bytes = heifDecodeBytes(record, source.get(), *pixels);
    DecodeQueue::shared().async(
        bytes, [decode = std::move(decode), source = std::move(source)] { decode(source); });
  });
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
    auto image = pictureNow(record, targetSize, contentMode);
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
    pictureLater(
        record, targetSize, contentMode, [request] { return !request->cancelled; },
        [self, request, info, degradedFirst, deliver](std::shared_ptr<ui::Image> image,
                                                      bool kept) mutable {
          if (request->cancelled) return;
          // One decode serves both answers: the degraded picture is the final one made
          // smaller. A picture kept from before is final at once.
          if (degradedFirst && image && !kept) {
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
      if (*handler) std::move (*handler)(std::move(data), std::move(uti), orientation, info);
    };
    onMain(std::move(run));
  };
  request->answerCancelled = [handler](const Json& info) {
    onMain([handler, info] {
      if (*handler)
        std::move (*handler)(std::nullopt, std::nullopt, ui::ImageOrientation::Up, info);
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
    // A HEIF picture's decoder turns it upright: there is no orientation to parse it for.
    auto orientation = ui::ImageOrientation::Up;
    if (auto properties = isHeif(record) ? std::nullopt : cg::ImageSource::propertiesOfData(data)) {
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
    if (*handler) std::move (*handler)(std::move(avAsset), info);
  };
  request->answerCancelled = [handler](const Json& info) {
    dispatch::globalQueue()->async([handler, info] {
      if (*handler) std::move (*handler)(nullptr, info);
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
      base::MutexLock lock(g_sourceMutex);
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
        if (*handler) std::move (*handler)(std::move(item), info);
      });
}

}  // namespace ph
