/*
 * Runs a bitmap's state around one mutex. `imgObj` reloads the image on demand from the backing
 * descriptor that is held open. `setImgObj` and `takeDecoded` swap in a new image together with
 * its BitmapMemory share. `saveToFile` writes an encoded copy and may adopt that copy as the
 * backing file, and `recycle` drops the pixels after first writing a modified image to a private
 * file. Decoding runs without the lock: `decodeFile` and `decodeText` only read the current share
 * size, and the result is applied later by `takeDecoded`. `needBackup_` is true while the image
 * exists only in memory.
 */
#include "plugins/nativeobj/PGBitmapObj.h"

#include "plugins/nativeobj/BitmapCodec.h"

#include <fcntl.h>
#include <algorithm>
#include <cmath>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/UIImage.h"
#include "runtime/core/PTPathUtil.h"
#include "runtime/kit/Base64.h"

namespace {

constexpr long kNoImage = 11;
constexpr long kBitmapConversionFailed = 12;
constexpr long kFileExists = 1;
constexpr long kWriteFailed = -5;

// The size is compared first so that `std::equal` never reads past the end of `b`. Letter case is
// folded byte by byte through `unsigned char`.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The scale is truncated to a whole number and is at least 1: 2.0 gives 2, while 0.5 or 0 gives 1.
int scaleOf(const ui::Image& image) { return std::max(1, static_cast<int>(image.scale())); }

}  // namespace

PGBitmapObj::PGBitmapObj(std::shared_ptr<const ns::FileDescriptor> file, double scale)
    : backing_(std::move(file)), backingScale_(scale) {}

bool PGBitmapObj::hasUuid(const std::string& id) const {
  return uuid_ && equalsIgnoringCase(*uuid_, id);
}

bool PGBitmapObj::hasCreateId(const std::string& id) const {
  return createId_ && equalsIgnoringCase(*createId_, id);
}

// The image is reloaded only when there is none and a backing file exists. A file that fails to
// decode, or whose pixels do not fit in the account, leaves `image_` null, so the next call tries
// again. A reloaded image equals its file, so no backup is needed.
std::shared_ptr<ui::Image> PGBitmapObj::imageLocked() {
  if (!image_ && backing_) {
    auto loaded = bitmap_codec::readImageFile(backing_->procPath(), backingScale_);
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
  // Move-assigning releases the old share, so the old pixels leave the account as the old image is
  // dropped.
  share_ = std::move(share);
}

std::uint64_t PGBitmapObj::shareBytes() const {
  base::MutexLock lock(mutex_);
  return share_.bytes();
}

std::shared_ptr<ui::Image> PGBitmapObj::imgObj() {
  base::MutexLock lock(mutex_);
  return imageLocked();
}

bool PGBitmapObj::setImgObj(std::shared_ptr<ui::Image> image) {
  base::MutexLock lock(mutex_);
  // The same pointer changes nothing. Taking a second share here would count the same pixels
  // twice.
  if (image == image_) return true;
  BitmapMemory::Share share;
  if (image) {
    // The current share's size is passed as `replacing`, so an image swapped for one of about the
    // same size still fits near the limit. A null image gets an empty share, which releases the
    // old one.
    auto taken = BitmapMemory::take(*image, share_.bytes());
    if (!taken) return false;
    share = std::move(*taken);
  }
  keepLocked(std::move(image), std::move(share));
  needBackup_ = true;
  // The recorded type described the file's bytes, which no longer match the image.
  imageType_.reset();
  return true;
}

bool PGBitmapObj::hasBackingFile() const {
  base::MutexLock lock(mutex_);
  return backing_ != nullptr;
}

bool PGBitmapObj::imgObjNeedBackup() const {
  base::MutexLock lock(mutex_);
  return needBackup_;
}

bool PGBitmapObj::hasImageInMemory() const {
  base::MutexLock lock(mutex_);
  return image_ != nullptr;
}

std::optional<std::string> PGBitmapObj::imageType() const {
  base::MutexLock lock(mutex_);
  return imageType_;
}

std::optional<std::string> PGBitmapObj::contentTypeForImageData(
    std::span<const std::uint8_t> data) {
  return bitmap_codec::contentType(data);
}

namespace {

// Counted as it comes out of the decode: the picture it replaces goes only when it arrives.
PGBitmapObj::Decoded keep(bitmap_codec::Loaded loaded, std::uint64_t replacing) {
  PGBitmapObj::Decoded kept;
  // A decode failure keeps the loader's code. An image the account refuses becomes code 10 with
  // `kTooLargeToKeep`. The share is wrapped in a shared_ptr so that `Decoded` stays copyable.
  kept.outcome.code = loaded.code;
  kept.type = loaded.type;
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

PGBitmapObj::Decoded PGBitmapObj::decodeFile(const ns::FileDescriptor& file) const {
  // Only `shareBytes` takes the lock; the decode itself runs unlocked.
  return keep(bitmap_codec::readImageFile(file.procPath()), shareBytes());
}

PGBitmapObj::Decoded PGBitmapObj::decodeText(std::string_view text) const {
  auto decoded = keep(bitmap_codec::decodePageText(text), shareBytes());
  // Text decodes carry no type, so `toBase64Data` later answers JPEG for such an image.
  decoded.type.reset();
  return decoded;
}

void PGBitmapObj::takeDecoded(Decoded decoded, std::shared_ptr<const ns::FileDescriptor> file) {
  // A refused decode leaves the bitmap as it was. Whenever `keep` sets an image it also sets a
  // share.
  if (!decoded.image) return;
  base::MutexLock lock(mutex_);
  keepLocked(std::move(decoded.image), std::move(*decoded.share));
  // With a file, the image equals that file and needs no backup. The scale becomes 1 because
  // `readImageFile` decoded it at its default scale.
  needBackup_ = file == nullptr;
  if (file) {
    backing_ = std::move(file);
    backingScale_ = 1;
  }
  imageType_ = std::move(decoded.type);
}

long PGBitmapObj::saveToFile(const ns::RootedPlace& place, bool overwrite, Format format,
                             double quality, bool hasClip, const cg::Rect& clipRect,
                             Json& metaData) {
  // The lock is held only inside `imgObj`. Encoding and writing then work on this local pointer
  // while the lock is free.
  std::shared_ptr<ui::Image> image = imgObj();
  if (!image) return kNoImage;
  if (place.name.empty() || place.folderOnly) return kWriteFailed;
  auto target = ns::copyPlace(place);
  if (!target) return kWriteFailed;
  if (const int scale = scaleOf(*image); scale > 1) {
    // The same folder, by its descriptor: only the name gains the scale.
    target->name = PTPathUtil::getRetainPath(place.name, scale);
    target->relative =
        place.relative.substr(0, place.relative.size() - place.name.size()) + target->name;
  }
  // Without `overwrite`, both the plain name and the scaled name must be free.
  if (!overwrite && (ns::placeExists(place) || ns::placeExists(*target))) return kFileExists;
  const cg::Size size = image->size();
  // A clip that covers the whole image (origin 0,0 and the full size) counts as no clip, so the
  // saved file can still back the bitmap.
  const bool clipped =
      hasClip && !(clipRect.origin.x == 0 && clipRect.origin.y == 0 &&
                   clipRect.size.width == size.width && clipRect.size.height == size.height);
  // The answer gives the size of what was saved: the clipped part when clipped.
  cg::Size saved = size;
  auto data =
      bitmap_codec::encode(*image, format == Format::PNG, quality,
                           clipped ? std::optional<cg::Rect>(clipRect) : std::nullopt, &saved);
  if (!data) return kBitmapConversionFailed;
  auto written = ns::replacePlace(
      *target, [&data](int fd) { return ns::writeAllBytes(fd, data->data(), data->size()); });
  if (!written) return kWriteFailed;
  // A clipped file holds only part of the image: it cannot stand in for it.
  if (!clipped) {
    // The file is reopened before the lock is taken. It is adopted only if `image_` is still the
    // image that was encoded; a newer image set meanwhile is not in this file.
    auto opened = ns::openPlace(*target, O_RDONLY);
    base::MutexLock lock(mutex_);
    if (opened && image_ == image) {
      backing_ = std::make_shared<const ns::FileDescriptor>(std::move(*opened));
      backingScale_ = scaleOf(*image);
      needBackup_ = false;
    }
  }
  metaData = Json{{"path", "file://" + target->displayPath()},
                  {"w", saved.width},
                  {"h", saved.height},
                  {"size", data->size()}};
  return 0;
}

void PGBitmapObj::recycle() {
  base::MutexLock lock(mutex_);
  // A modified image that cannot be encoded, written or reopened makes the method return before
  // `keepLocked`, so its pixels are kept.
  if (needBackup_) {
    if (!image_) return;
    auto png = ui::ImagePNGRepresentation(*image_);
    if (!png) return;
    // Always a private file: the page's own backing file keeps its pixels.
    std::string path = PTPathUtil::uniquePathInPath(PTPathUtil::runtimeTmpPath()) + ".png";
    path = PTPathUtil::getRetainPath(path, scaleOf(*image_));
    if (!ns::FileManager::writeData(*png, path, true)) return;
    ns::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return;
    backing_ = std::make_shared<const ns::FileDescriptor>(std::move(file));
    backingScale_ = scaleOf(*image_);
  }
  // This releases the share as well, so the bytes leave the account.
  keepLocked(nullptr, {});
  needBackup_ = false;
}

std::optional<Json> PGBitmapObj::toJSON() const {
  if (!uuid_) return std::nullopt;
  // "id" is JSON null when there is no create id.
  return Json{{"__id__", *uuid_}, {"id", createId_ ? Json(*createId_) : Json()}};
}

std::optional<std::string> PGBitmapObj::toBase64Data() {
  std::shared_ptr<ui::Image> image = imgObj();
  if (!image) return std::nullopt;
  // Only a recorded "png" type gives PNG. Any other type, such as gif or webp, or no type at all,
  // gives JPEG at quality 0.5.
  const bool png = imageType() == std::optional<std::string>("png");
  auto data = png ? ui::ImagePNGRepresentation(*image) : ui::ImageJPEGRepresentation(*image, 0.5);
  if (!data) return std::nullopt;
  return std::string("data:image/") + (png ? "png" : "jpeg") + ";base64," +
         omvi::kit::Base64::qn_base64EncodedString(*data);
}
