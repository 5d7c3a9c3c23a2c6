#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/graphics/Rect.h"
#include "platform/objc/Object.h"
#include "plugins/nativeobj/BitmapMemory.h"

namespace ui {
class Image;
}

// One bitmap of the "NativeObj" feature: an image in memory and the file it can be read back
// from (held open, never named again), so its memory can be given back (`recycle`) and the image
// reloaded on the next read. States: empty, backed (file only), loaded (image equal to the file),
// modified (image not yet in any file: `imgObjNeedBackup`). Decodes and `saveToFile` run off the
// main thread, so the state is guarded. The image it keeps holds a share of the app's
// account of bitmap memory (BitmapMemory); an image that would pass it is refused.
class PGBitmapObj : public objc::Object {
 public:
  enum class Format { PNG = 0, JPEG = 1 };

  // Backed by `file` (may be null), whose pictures are at `scale`.
  PGBitmapObj(std::shared_ptr<const ns::FileDescriptor> file, double scale);

  const std::optional<std::string>& uuid() const { return uuid_; }
  void setUuid(std::optional<std::string> id) { uuid_ = std::move(id); }
  const std::optional<std::string>& createId() const { return createId_; }
  void setCreateId(std::optional<std::string> id) { createId_ = std::move(id); }
  // Both ids compare ignoring letter case.
  bool hasUuid(const std::string& id) const;
  bool hasCreateId(const std::string& id) const;

  // The image, read from the backing file when only the file holds it; nullptr when empty (or
  // when the file's picture does not fit in the account).
  std::shared_ptr<ui::Image> imgObj();
  // A new image not in any file yet; false, keeping the image it had, when it does not fit in
  // the account.
  bool setImgObj(std::shared_ptr<ui::Image> image);
  bool hasBackingFile() const;
  bool imgObjNeedBackup() const;
  bool hasImageInMemory() const;
  std::optional<std::string> imageType() const;

  // "jpeg", "png", "gif", "tiff" or "webp" by the data's first bytes; nothing for others.
  static std::optional<std::string> contentTypeForImageData(std::span<const std::uint8_t> data);

  // Why a picture is answered 10 although it is one: the developer text that says so, or
  // nullptr for the code's own text.
  struct Outcome {
    long code = 0;
    const char* reason = nullptr;
  };
  static constexpr const char* kTooLargeToDecode = "Image too large to decode";
  static constexpr const char* kTooLargeToKeep =
      "Image too large to keep in memory: recycle or clear other bitmaps";

  // A picture decoded for this bitmap, counted in the account (in place of the one it keeps), or
  // the answer that refuses it. Copyable, to travel between threads.
  struct Decoded {
    Outcome outcome;
    std::shared_ptr<ui::Image> image;
    std::shared_ptr<BitmapMemory::Share> share;
    std::optional<std::string> type;  // by the file's first bytes
  };
  // The open file decoded (any thread): 0, -4 (no file) or 10 (not an image, or one too large
  // to decode or to keep).
  Decoded decodeFile(const ns::FileDescriptor& file) const;
  // Base64 text, or a data URL with ";base64,", decoded (any thread): 0, 9 (not such text) or
  // 10 (not an image, or one too large).
  Decoded decodeText(std::string_view text) const;
  // Takes a decoded picture (any thread): with `file`, that file backs it; without, the picture
  // is in no file yet.
  void takeDecoded(Decoded decoded, std::shared_ptr<const ns::FileDescriptor> file);
  // Encodes and writes the image (any thread) at `place`, or at its high-resolution name
  // ("a@2x.png") for an image above scale 1: 0 with `metaData` {"path", "w", "h", "size"}, 11
  // without image, 1 when the file exists and `overwrite` is false, 12 when encoding or the
  // clip fails, -5 when writing fails. A clip is in points.
  long saveToFile(const ns::RootedPlace& place, bool overwrite, Format format, double quality,
                  bool hasClip, const cg::Rect& clipRect, Json& metaData);
  // Gives the image's memory back, writing a modified image to a private file of its own
  // first; a failed write keeps the image.
  void recycle();
  // {"__id__", "id"}; nothing without a bitmap id.
  std::optional<Json> toJSON() const;
  // "data:image/png;base64,..." or "...jpeg..." by the encoding used; nothing without image.
  std::optional<std::string> toBase64Data();

 private:
  std::shared_ptr<ui::Image> imageLocked() REQUIRES(mutex_);
  std::uint64_t shareBytes() const;
  // Takes `image` and its share in place of what it kept.
  void keepLocked(std::shared_ptr<ui::Image> image, BitmapMemory::Share share) REQUIRES(mutex_);

  mutable base::Mutex mutex_;
  // Page ids, set and read on the main thread only.
  std::optional<std::string> uuid_;
  std::optional<std::string> createId_;
  std::shared_ptr<ui::Image> image_ GUARDED_BY(mutex_);
  BitmapMemory::Share share_ GUARDED_BY(mutex_);
  std::shared_ptr<const ns::FileDescriptor> backing_ GUARDED_BY(mutex_);
  double backingScale_ GUARDED_BY(mutex_) = 1;
  bool needBackup_ GUARDED_BY(mutex_) = false;
  std::optional<std::string> imageType_ GUARDED_BY(mutex_);
};
