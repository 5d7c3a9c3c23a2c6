#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Url.h"
#include "platform/objc/Object.h"

// One audio entry of a video edit: the video's own sound (no URL, the localised original-sound
// title) or a background track by its file or library URL, heard when enabled. Main thread.
class MZAudioItem : public objc::Object {
 public:
  MZAudioItem() = default;
  MZAudioItem(std::string title, std::optional<ns::Url> url, bool enable)
      : title(std::move(title)), url(std::move(url)), isEnable(enable) {}

  // The entry standing for the video's own sound, enabled.
  static std::shared_ptr<MZAudioItem> defaultAudioItem();

  std::string title;
  std::optional<ns::Url> url;
  bool isEnable = false;

  bool isOriginal() const;
  // A new entry with the same values.
  std::shared_ptr<MZAudioItem> copyItem() const {
    return std::make_shared<MZAudioItem>(title, url, isEnable);
  }
  objc::Id copy() const override { return copyItem(); }
};
