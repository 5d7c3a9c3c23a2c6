#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Url.h"

namespace mp {

// What a media item holds, as bits; the picker offers the kinds its mask names.
enum MediaType : unsigned {
  kMediaTypeMusic = 1 << 0,
  kMediaTypePodcast = 1 << 1,
  kMediaTypeAudioBook = 1 << 2,
  kMediaTypeAudioITunesU = 1 << 3,
  kMediaTypeAnyAudio = 0xff,
};

// One song of the music library. An item kept only in the cloud has no asset URL. Plain value
// behind a shared pointer, as the library hands them out.
class MediaItem {
 public:
  MediaItem(std::string title, std::optional<ns::Url> assetURL,
            unsigned mediaType = kMediaTypeMusic)
      : title_(std::move(title)), assetURL_(std::move(assetURL)), mediaType_(mediaType) {}

  const std::string& title() const { return title_; }
  const std::optional<ns::Url>& assetURL() const { return assetURL_; }
  unsigned mediaType() const { return mediaType_; }
  bool isCloudItem() const { return !assetURL_; }

 private:
  std::string title_;
  std::optional<ns::Url> assetURL_;
  unsigned mediaType_;
};

// The items a pick handed over, in the order they were chosen.
class MediaItemCollection {
 public:
  explicit MediaItemCollection(std::vector<std::shared_ptr<MediaItem>> items)
      : items_(std::move(items)) {}
  const std::vector<std::shared_ptr<MediaItem>>& items() const { return items_; }
  std::size_t count() const { return items_.size(); }

 private:
  std::vector<std::shared_ptr<MediaItem>> items_;
};

}  // namespace mp
