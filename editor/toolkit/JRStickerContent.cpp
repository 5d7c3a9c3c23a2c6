/*
 * Holds a sticker's source as a variant (a URL or a photo asset), derives its type from that
 * variant, converts it to and from a plain saved struct, and loads its bytes and picture. Web and
 * file stickers are read on the config tool's concurrent queue and answered on the main queue.
 * Assets go through JRPHAssetManager and answer wherever it does. jr_getImageAndData runs both
 * loaders and joins their answers on the main queue.
 */
#include "editor/toolkit/JRStickerContent.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "editor/toolkit/CompressDecodedImage.h"
#include "editor/toolkit/JRConfigTool.h"
#include "editor/toolkit/JRPHAssetManager.h"
#include "editor/toolkit/MZDownloadManager.h"
#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/photos/Asset.h"
#include "platform/uikit/Screen.h"

namespace {

// The cast to unsigned char keeps std::tolower away from negative values; only single-byte letters
// are changed.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The bytes of a web sticker (its cached download) or a file sticker (read by its decoded path).
std::shared_ptr<const ns::Data> readSource(const ns::Url& url, long type) {
  // Web stickers come from the download manager's sandbox cache. Any other type reads the file at
  // the URL's path, and a missing file gives null.
  if (type == JRStickerContentTypeURL) return MZDownloadManager::dataFromSandboxWithURL(url);
  auto data = ns::FileManager::readData(url.path());
  if (!data) return nullptr;
  return std::make_shared<const ns::Data>(std::move(*data));
}

}  // namespace

std::shared_ptr<JRStickerContent> JRStickerContent::stickerContentWithContent(
    omvi::editor::StickerSource content) {
  return std::make_shared<JRStickerContent>(std::move(content));
}

JRStickerContent::JRStickerContent(const Dictionary& dictionary)
    : content_(dictionary.content.value_or(omvi::editor::StickerSource())),
      state_(dictionary.state) {}

JRStickerContent::Dictionary JRStickerContent::dictionary() {
  Dictionary saved;
  // An empty source is left out of the saved form.
  if (!std::holds_alternative<std::monostate>(content_)) saved.content = content_;
  long state = state_;
  // A download in progress is saved as not loaded, and the live state is reset too, so calling
  // this during a download changes the sticker.
  if (state == JRStickerContentStateDownloading) {
    state = JRStickerContentStateNone;
    state_ = state;
  }
  saved.state = state;
  return saved;
}

long JRStickerContent::type() const {
  if (const auto* url = std::get_if<ns::Url>(&content_)) {
    // The scheme is compared without regard to case, so "FILE" also counts as a file; any other
    // scheme, including an empty one, counts as a web sticker.
    return lowered(url->scheme()) == "file" ? JRStickerContentTypeFile : JRStickerContentTypeURL;
  }
  // A null asset pointer counts as no source.
  if (const auto* asset = std::get_if<std::shared_ptr<ph::Asset>>(&content_); asset && *asset) {
    return JRStickerContentTypePHAsset;
  }
  return JRStickerContentTypeNone;
}

void JRStickerContent::jr_getData(DataBlock completion) const {
  if (!completion) return;
  const long type = this->type();
  // Only a successful sticker loads; every other state answers null at once on the caller's
  // thread.
  if (state_ != JRStickerContentStateSuccess || type == JRStickerContentTypeNone) {
    return completion(nullptr);
  }
  if (type == JRStickerContentTypePHAsset) {
    JRPHAssetManager::jr_GetPhotoDataWithAsset(
        std::get<std::shared_ptr<ph::Asset>>(content_),
        [completion](std::shared_ptr<const ns::Data> data, const Json&, bool) {
          completion(std::move(data));
        },
        nullptr);
    return;
  }
  // The URL is copied so that the background task does not touch this object.
  const ns::Url url = std::get<ns::Url>(content_);
  JRConfigTool::shareInstance()->concurrentQueue()->async([url, type, completion] {
    auto data = readSource(url, type);
    dispatch::MainQueue::shared()->async([completion, data] { completion(data); });
  });
}

void JRStickerContent::jr_getImage(ImageBlock completion) const {
  if (!completion) return;
  const long type = this->type();
  if (state_ != JRStickerContentStateSuccess || type == JRStickerContentTypeNone) {
    return completion(nullptr, false);
  }
  // Assets are asked for with the screen width as the shorter side; web and file pictures are
  // decoded against a square of the screen's longer side.
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  if (type == JRStickerContentTypePHAsset) {
    JRPHAssetManager::jr_GetPhotoWithAsset(
        std::get<std::shared_ptr<ph::Asset>>(content_), screen.width(),
        [completion](std::shared_ptr<ui::Image> image, const Json&, bool degraded) {
          completion(std::move(image), degraded);
        },
        nullptr);
    return;
  }
  const double side = std::max(screen.width(), screen.height());
  const ns::Url url = std::get<ns::Url>(content_);
  JRConfigTool::shareInstance()->concurrentQueue()->async([url, type, side, completion] {
    std::shared_ptr<ui::Image> image;
    if (auto data = readSource(url, type)) {
      image = CompressDecodedImage::dataDecodedImageWithSize(*data, {side, side}, 1);
    }
    // Web and file pictures are never reported as degraded.
    dispatch::MainQueue::shared()->async([completion, image] { completion(image, false); });
  });
}

void JRStickerContent::jr_getImageAndData(ImageAndDataBlock completion) const {
  if (!completion) return;
  // Both answers meet on the main queue, whichever thread gave them.
  struct Meeting {
    std::shared_ptr<const ns::Data> data;
    std::shared_ptr<ui::Image> image;
    bool called = false;
  };
  auto meeting = std::make_shared<Meeting>();
  auto meet = [meeting, completion] {
    // Both parts are stored on the main queue, so these checks need no lock; called makes the
    // completion run at most once.
    if (meeting->called || !meeting->data || !meeting->image) return;
    meeting->called = true;
    completion(meeting->data, meeting->image);
  };
  jr_getImage([meeting, meet](std::shared_ptr<ui::Image> image, bool degraded) {
    // Degraded and null pictures are dropped. If the final picture or the data never arrives, the
    // completion is never called.
    if (!image || degraded) return;
    dispatch::MainQueue::shared()->async([meeting, meet, image] {
      meeting->image = image;
      meet();
    });
  });
  jr_getData([meeting, meet](std::shared_ptr<const ns::Data> data) {
    if (!data) return;
    dispatch::MainQueue::shared()->async([meeting, meet, data] {
      meeting->data = data;
      meet();
    });
  });
}
