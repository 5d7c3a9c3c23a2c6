#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "editor/toolkit/MZStickerContent.h"
#include "platform/foundation/Data.h"
#include "platform/objc/Object.h"

namespace ui {
class Image;
}

enum JRStickerContentType : long {
  JRStickerContentTypeNone = 0,
  JRStickerContentTypeURL = 1,
  JRStickerContentTypeFile = 2,
  JRStickerContentTypePHAsset = 3,
};

enum JRStickerContentState : long {
  JRStickerContentStateNone = 0,
  JRStickerContentStateDownloading = 1,
  JRStickerContentStateSuccess = 2,
  JRStickerContentStateFail = 3,
};

// One sticker of the display view: its source, its loading state and download progress, and
// the loading of its data and picture once it is ready (`JRStickerContent(JRStickerContent)`).
// State and progress are kept by the sticker cells on the main thread; the loaders answer on
// the main queue (web and file stickers) or where the photo library answers (assets).
class JRStickerContent : public objc::Object {
 public:
  // The saved form: "JRStickerContent_content" (only when there is a source) and
  // "JRStickerContent_state".
  struct Dictionary {
    std::optional<omvi::editor::StickerSource> content;
    long state = 0;
  };
  using DataBlock = std::function<void(std::shared_ptr<const ns::Data> data)>;
  using ImageBlock = std::function<void(std::shared_ptr<ui::Image> image, bool degraded)>;
  using ImageAndDataBlock =
      std::function<void(std::shared_ptr<const ns::Data> data, std::shared_ptr<ui::Image> image)>;

  static std::shared_ptr<JRStickerContent> stickerContentWithContent(
      omvi::editor::StickerSource content);
  explicit JRStickerContent(omvi::editor::StickerSource content) : content_(std::move(content)) {}
  // initWithDictionary:
  explicit JRStickerContent(const Dictionary& dictionary);

  // A downloading entry is saved, and set, as not loaded.
  Dictionary dictionary();

  float progress() const { return progress_; }
  void setProgress(float progress) { progress_ = progress; }
  const omvi::editor::StickerSource& content() const { return content_; }
  void setContent(omvi::editor::StickerSource content) { content_ = std::move(content); }
  long state() const { return state_; }
  void setState(long state) { state_ = state; }
  long type() const;

  void jr_getData(DataBlock completion) const;
  void jr_getImage(ImageBlock completion) const;
  // Calls back once, on the main queue, when both the final picture and the data are there.
  void jr_getImageAndData(ImageAndDataBlock completion) const;

 private:
  std::atomic<float> progress_{0};
  omvi::editor::StickerSource content_;
  std::atomic<long> state_{0};
};
