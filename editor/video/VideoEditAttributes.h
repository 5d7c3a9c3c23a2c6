#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/Url.h"
#include "platform/objc/Object.h"

namespace objc {
class Array;
class Dictionary;
}  // namespace objc

// The video editor's tools, as its caller offers them and asks for them at start.
enum MZVideoEditOperationType : unsigned long {
  MZVideoEditOperationTypeDraw = 1,
  MZVideoEditOperationTypeSticker = 2,
  MZVideoEditOperationTypeText = 4,
  MZVideoEditOperationTypeAudio = 8,
  MZVideoEditOperationTypeFilter = 16,
  MZVideoEditOperationTypeRate = 32,
  MZVideoEditOperationTypeClip = 64,
  MZVideoEditOperationTypeAll = ~0ul,
};

// Preset values of the colour, brush and filter attributes.
using MZVideoEditOperationSubType = long;

// Keys of the editor's operation attributes.
inline constexpr const char* MZVideoEditDrawColorAttributeName =
    "MZVideoEditDrawColorAttributeName";
inline constexpr const char* MZVideoEditDrawBrushAttributeName =
    "MZVideoEditDrawBrushAttributeName";
inline constexpr const char* MZVideoEditStickerContentsAttributeName =
    "MZVideoEditStickerContentsAttributeName";
inline constexpr const char* MZVideoEditTextColorAttributeName =
    "MZVideoEditTextColorAttributeName";
inline constexpr const char* MZVideoEditAudioMuteAttributeName =
    "MZVideoEditAudioMuteAttributeName";
inline constexpr const char* MZVideoEditAudioUrlsAttributeName =
    "MZVideoEditAudioUrlsAttributeName";
inline constexpr const char* MZVideoEditFilterAttributeName = "MZVideoEditFilterAttributeName";
inline constexpr const char* MZVideoEditRateAttributeName = "MZVideoEditRateAttributeName";
inline constexpr const char* MZVideoEditClipMinDurationAttributeName =
    "MZVideoEditClipMinDurationAttributeName";
inline constexpr const char* MZVideoEditClipMaxDurationAttributeName =
    "MZVideoEditClipMaxDurationAttributeName";
// Every key above.
inline constexpr const char* MZVideoEditAttributeNames[] = {
    MZVideoEditDrawColorAttributeName,       MZVideoEditDrawBrushAttributeName,
    MZVideoEditStickerContentsAttributeName, MZVideoEditTextColorAttributeName,
    MZVideoEditAudioMuteAttributeName,       MZVideoEditAudioUrlsAttributeName,
    MZVideoEditFilterAttributeName,          MZVideoEditRateAttributeName,
    MZVideoEditClipMinDurationAttributeName, MZVideoEditClipMaxDurationAttributeName};

// The editing toolbar's type for the offered tools; the filter button only where filters run
// (system version 9 and later).
unsigned long MZVideoEditToolbarType(unsigned long operationType, bool filtersAvailable);

namespace omvi::editor {

// The operation attributes read by type. A value of the wrong type under a key that has one is a
// contract violation: reported to the process's assertion handler, then read as the fallback.
// Main thread.
class VideoEditAttributes {
 public:
  explicit VideoEditAttributes(std::shared_ptr<const objc::Dictionary> attrs = nullptr)
      : attrs_(std::move(attrs)) {}

  const std::shared_ptr<const objc::Dictionary>& dictionary() const { return attrs_; }

  // The integer value; 0 for anything else.
  MZVideoEditOperationSubType operationSubTypeForKey(std::string_view key) const;
  // The boolean value; NO for anything else.
  bool operationBOOLForKey(std::string_view key) const;
  // The double value; a rate outside 0.5..2.0 and a missing rate or clip minimum read 1.0,
  // anything else missing or not a number 0.
  double operationDoubleForKey(std::string_view key) const;
  // The array, or nullptr.
  std::shared_ptr<const objc::Array> operationArrayForKey(std::string_view key) const;
  // The array, or nullptr; an array holding more than URLs is reported and still answered whole.
  std::shared_ptr<const objc::Array> operationArrayURLForKey(std::string_view key) const;
  // The URLs among operationArrayURLForKey's elements, in order.
  std::vector<ns::Url> urlsForKey(std::string_view key) const;

 private:
  objc::Id valueForKey(std::string_view key) const;

  std::shared_ptr<const objc::Dictionary> attrs_;
};

}  // namespace omvi::editor
