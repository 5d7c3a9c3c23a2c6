#include "plugins/nativeobj/PGBitmapObj.h"

#include "plugins/nativeobj/BitmapCodec.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/core/SLXCore.h"
#include "runtime/kit/Base64.h"

namespace {

constexpr long kNoImage = 11;
constexpr long kBitmapConversionFailed = 12;
constexpr long kFileExists = 1;
constexpr long kWriteFailed = -5;

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool isFile(const std::string& path) {
  bool directory = false;
  return ns::FileManager::fileExists(path, &directory) && !directory;
}

int screenScale() {
  auto screen = ui::Screen::mainScreen();
  return screen ? std::max(1, static_cast<int>(screen->scale())) : 1;
}

int scaleOf(const ui::Image& image) { return std::max(1, static_cast<int>(image.scale())); }

}  // namespace

PGBitmapObj::PGBitmapObj(const std::optional<std::string>& path) {
  if (!path) return;
  if (isFile(*path)) {
    autoLoadResPath_ = *path;
  } else if (auto retina = PTPathUtil::getRetainPath(*path, screenScale()); isFile(retina)) {
    autoLoadResPath_ = retina;
  }
}

bool PGBitmapObj::hasUuid(const std::string& id) const {
  return uuid_ && equalsIgnoringCase(*uuid_, id);
}

bool PGBitmapObj::hasCreateId(const std::string& id) const {
  return createId_ && equalsIgnoringCase(*createId_, id);
}

std::shared_ptr<ui::Image> PGBitmapObj::imageLocked() {
  if (!image_ && autoLoadResPath_) {
    // The file's name carries the scale ("@2x"), so a reload keeps it.
    auto loaded =
        bitmap_codec::readImageFile(*autoLoadResPath_, ui::imageScaleOfFile(*autoLoadResPath_));
    auto share = loaded.image ? BitmapMemory::take(*loaded.image) : std::nullopt;
    if (share) {
      keepLocked(std::move(loaded.image), std::move(*share));
      needBackup_ = false;
    }
  }
  return image_;
}

void PGBitmapObj::keepLocked(std::shared_ptr<ui::Image> image, BitmapMemory::Share share) {
  image_ = std::move(image);
  share_ = std::move(share);
}

std::uint64_t PGBitmapObj::shareBytes() const {
  std::lock_guard lock(mutex_);
  return share_.bytes();
}

std::shared_ptr<ui::Image> PGBitmapObj::imgObj() {
  std::lock_guard lock(mutex_);
  return imageLocked();
}

bool PGBitmapObj::setImgObj(std::shared_ptr<ui::Image> image) {
  std::lock_guard lock(mutex_);
  if (image == image_) return true;
  BitmapMemory::Share share;
  if (image) {
    auto taken = BitmapMemory::take(*image, share_.bytes());
    if (!taken) return false;
    share = std::move(*taken);
  }
  keepLocked(std::move(image), std::move(share));
  needBackup_ = true;
  imageType_.reset();
  return true;
}

std::optional<std::string> PGBitmapObj::autoLoadResPath() const {
  std::lock_guard lock(mutex_);
  return autoLoadResPath_;
}

bool PGBitmapObj::imgObjNeedBackup() const {
  std::lock_guard lock(mutex_);
  return needBackup_;
}

bool PGBitmapObj::hasImageInMemory() const {
  std::lock_guard lock(mutex_);
  return image_ != nullptr;
}

std::optional<std::string> PGBitmapObj::imageType() const {
  std::lock_guard lock(mutex_);
  return imageType_;
}

std::optional<std::string> PGBitmapObj::contentTypeForImageData(
    std::span<const std::uint8_t> data) {
  return bitmap_codec::contentType(data);
}

namespace {

// A decoded picture with its share of the account, or the answer that refuses it.
struct Kept {
  PGBitmapObj::Outcome outcome;
  std::shared_ptr<ui::Image> image;
  std::shared_ptr<BitmapMemory::Share> share;
};

Kept keep(bitmap_codec::Loaded loaded, std::uint64_t replacing) {
  Kept kept;
  kept.outcome.code = loaded.code;
  if (loaded.tooLarge) kept.outcome.reason = PGBitmapObj::kTooLargeToDecode;
  if (!loaded.image) return kept;
  auto share = BitmapMemory::take(*loaded.image, replacing);
  if (!share) {
    kept.outcome = {10, PGBitmapObj::kTooLargeToKeep};
    return kept;
  }
  kept.image = std::move(loaded.image);
  kept.share = std::make_shared<BitmapMemory::Share>(std::move(*share));
  return kept;
}

}  // namespace

void PGBitmapObj::load(const std::string& path, base::MoveOnlyFunction<void(Outcome)> result) {
  auto self = std::static_pointer_cast<PGBitmapObj>(shared_from_this());
  const int scale = screenScale();
  SLXCore::runInBackgroud([self, path, scale, result = std::move(result)]() mutable {
    std::string file = path;
    if (!isFile(file)) file = PTPathUtil::getRetainPath(path, scale);
    auto loaded = bitmap_codec::readImageFile(file);
    auto type = loaded.type;
    // Counted as it comes out of the decode: the picture it replaces goes only when it arrives.
    Kept kept = keep(std::move(loaded), self->shareBytes());
    SLXCore::runInMainThread([self, file, kept, type, result = std::move(result)]() mutable {
      if (kept.image) {
        std::lock_guard lock(self->mutex_);
        self->autoLoadResPath_ = file;
        self->keepLocked(kept.image, std::move(*kept.share));
        self->imageType_ = type;
        self->needBackup_ = false;
      }
      if (result) result(kept.outcome);
    });
  });
}

PGBitmapObj::Outcome PGBitmapObj::loadBase64Data(const std::string& text) {
  Kept kept = keep(bitmap_codec::decodePageText(text), shareBytes());
  if (kept.image) {
    std::lock_guard lock(mutex_);
    keepLocked(std::move(kept.image), std::move(*kept.share));
    needBackup_ = true;
    imageType_.reset();
  }
  return kept.outcome;
}

long PGBitmapObj::saveToFile(const std::string& path, bool overwrite, Format format, double quality,
                             bool hasClip, const cg::Rect& clipRect, Json& metaData) {
  std::shared_ptr<ui::Image> image = imgObj();
  if (!image) return kNoImage;
  const std::string target = PTPathUtil::getRetainPath(path, scaleOf(*image));
  if (!overwrite && (ns::FileManager::fileExists(path) || ns::FileManager::fileExists(target))) {
    return kFileExists;
  }
  PTPathUtil::ensureDirExist(std::filesystem::path(target).parent_path().string());
  const cg::Size size = image->size();
  const bool clipped =
      hasClip && !(clipRect.origin.x == 0 && clipRect.origin.y == 0 &&
                   clipRect.size.width == size.width && clipRect.size.height == size.height);
  // The answer gives the size of what was saved: the clipped part when clipped.
  cg::Size saved = size;
  auto data =
      bitmap_codec::encode(*image, format == Format::PNG, quality,
                           clipped ? std::optional<cg::Rect>(clipRect) : std::nullopt, &saved);
  if (!data) return kBitmapConversionFailed;
  if (!ns::FileManager::writeData(*data, target, true)) return kWriteFailed;
  {
    std::lock_guard lock(mutex_);
    // A clipped file holds only part of the image: it cannot stand in for it.
    if (!clipped && image_ == image) {
      autoLoadResPath_ = target;
      needBackup_ = false;
    }
  }
  metaData = Json{{"path", "file://" + target},
                  {"w", saved.width},
                  {"h", saved.height},
                  {"size", data->size()}};
  return 0;
}

void PGBitmapObj::recycle() {
  std::lock_guard lock(mutex_);
  if (needBackup_) {
    if (!image_) return;
    auto png = ui::ImagePNGRepresentation(*image_);
    if (!png) return;
    // Always a private file: the page's own backing file keeps its pixels.
    std::string path = PTPathUtil::uniquePathInPath(PTPathUtil::runtimeTmpPath()) + ".png";
    path = PTPathUtil::getRetainPath(path, scaleOf(*image_));
    if (!ns::FileManager::writeData(*png, path, true)) return;
    autoLoadResPath_ = path;
  }
  keepLocked(nullptr, {});
  needBackup_ = false;
}

std::optional<Json> PGBitmapObj::toJSON() const {
  if (!uuid_) return std::nullopt;
  return Json{{"__id__", *uuid_}, {"id", createId_ ? Json(*createId_) : Json()}};
}

std::optional<std::string> PGBitmapObj::toBase64Data() {
  std::shared_ptr<ui::Image> image = imgObj();
  if (!image) return std::nullopt;
  const bool png = imageType() == std::optional<std::string>("png");
  auto data = png ? ui::ImagePNGRepresentation(*image) : ui::ImageJPEGRepresentation(*image, 0.5);
  if (!data) return std::nullopt;
  return std::string("data:image/") + (png ? "png" : "jpeg") + ";base64," +
         omvi::kit::Base64::qn_base64EncodedString(*data);
}
