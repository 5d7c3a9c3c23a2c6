/*
 * Builds the entry for the video's own sound and recognises it by having no URL and the current
 * localised title.
 */
#include "editor/video/MZAudioItem.h"

#include "editor/toolkit/VexlorEditing.h"

namespace {

std::string originalTitle() {
  return VexlorEditing::MZME_localizedStringForKey("_MZME_defaultAudioItem_name");
}

}  // namespace

std::shared_ptr<MZAudioItem> MZAudioItem::defaultAudioItem() {
  return std::make_shared<MZAudioItem>(originalTitle(), std::nullopt, true);
}

bool MZAudioItem::isOriginal() const { return !url && title == originalTitle(); }
