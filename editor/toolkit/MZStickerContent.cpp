/*
 * Builds a shared sticker group from a title and its sources, moving both in.
 */
#include "editor/toolkit/MZStickerContent.h"

#include "platform/photos/Asset.h"

std::shared_ptr<MZStickerContent> MZStickerContent::stickerContentWithTitle_contents(
    std::string title, std::vector<omvi::editor::StickerSource> contents) {
  return std::make_shared<MZStickerContent>(std::move(title), std::move(contents));
}
