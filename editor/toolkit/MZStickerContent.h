#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Url.h"
#include "platform/objc/Object.h"

namespace ph {
class Asset;
}

namespace omvi::editor {

// One element of a sticker group, or the source of one sticker: a token text, a URL (a file, a
// folder or a web resource) or a photo-library asset; nothing is a source of no kind.
using StickerSource =
    std::variant<std::monostate, std::string, ns::Url, std::shared_ptr<ph::Asset>>;

}  // namespace omvi::editor

// The texts a group may hold besides URLs and assets.
inline constexpr const char* kMZStickerContentDefaultSticker = "MZStickerContentDefaultSticker";
inline constexpr const char* kMZStickerContentAllAlbum = "MZStickerContentAllAlbum";
// Followed by an album's title.
inline constexpr const char* kMZStickerContentCustomAlbum = "MZStickerContentCustomAlbum";

// One group of stickers as the editors hand it to the sticker bar: a title and its sources.
// Immutable; any thread.
class MZStickerContent : public objc::Object {
 public:
  static std::shared_ptr<MZStickerContent> stickerContentWithTitle_contents(
      std::string title, std::vector<omvi::editor::StickerSource> contents);
  MZStickerContent(std::string title, std::vector<omvi::editor::StickerSource> contents)
      : title_(std::move(title)), contents_(std::move(contents)) {}

  const std::string& title() const { return title_; }
  const std::vector<omvi::editor::StickerSource>& contents() const { return contents_; }

 private:
  const std::string title_;
  const std::vector<omvi::editor::StickerSource> contents_;
};
