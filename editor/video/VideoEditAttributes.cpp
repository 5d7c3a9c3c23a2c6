/*
 * Reads the editor's attribute dictionary by type and maps requested operation bits onto toolbar
 * bits. Each typed getter fetches the raw value through valueForKey and answers it when its
 * dynamic type matches. Otherwise it returns the getter's fallback, and for the keys whose type is
 * fixed it first hands a message to the process's assertion handler. A wrong-typed value under any
 * other key is read as the fallback without a report. urlsForKey builds on
 * operationArrayURLForKey, so the URL check and its report also happen on each urlsForKey call.
 */
#include "editor/video/VideoEditAttributes.h"

#include <string>

#include "editor/toolkit/MZEditToolbar.h"
#include "platform/foundation/AssertionHandler.h"
#include "platform/foundation/UrlObject.h"
#include "platform/objc/Array.h"
#include "platform/objc/Dictionary.h"
#include "platform/objc/Number.h"

namespace {

// Linear scan; the lists passed here hold at most four keys.
bool isOneOf(std::string_view key, std::initializer_list<std::string_view> keys) {
  for (std::string_view k : keys) {
    if (key == k) return true;
  }
  return false;
}

// Substitutes the key for the "%@" in the message and reports the failure as raised in the named
// controller method. Each message passed here contains "%@", which the replace relies on find
// locating.
void report(const char* method, std::string_view key, std::string_view message) {
  std::string text(message);
  text.replace(text.find("%@"), 2, key);
  ns::AssertionHandler::currentHandler().handleFailureInFunction(
      std::string("-[MZVideoEditingController ") + method + "]", "MZVideoEditingController.m",
      __LINE__, text);
}

}  // namespace

// Copies each operation bit to its toolbar bit one at a time, so bits without a toolbar
// counterpart are dropped. For example, Draw|Filter (17) with filtersAvailable false gives only
// the draw toolbar bit.
unsigned long MZVideoEditToolbarType(unsigned long operationType, bool filtersAvailable) {
  unsigned long type = 0;
  if (operationType & MZVideoEditOperationTypeDraw) type |= MZEditToolbarType_draw;
  if (operationType & MZVideoEditOperationTypeSticker) type |= MZEditToolbarType_sticker;
  if (operationType & MZVideoEditOperationTypeText) type |= MZEditToolbarType_text;
  if (operationType & MZVideoEditOperationTypeAudio) type |= MZEditToolbarType_audio;
  if (filtersAvailable && (operationType & MZVideoEditOperationTypeFilter)) {
    type |= MZEditToolbarType_filter;
  }
  if (operationType & MZVideoEditOperationTypeRate) type |= MZEditToolbarType_rate;
  if (operationType & MZVideoEditOperationTypeClip) type |= MZEditToolbarType_clip;
  return type;
}

objc::Id omvi::editor::VideoEditAttributes::valueForKey(std::string_view key) const {
  // A missing dictionary reads like a missing key, so every getter gives its fallback.
  return attrs_ ? attrs_->objectForKey(key) : nullptr;
}

MZVideoEditOperationSubType omvi::editor::VideoEditAttributes::operationSubTypeForKey(
    std::string_view key) const {
  objc::Id value = valueForKey(key);
  // Any number, whatever its kind, is converted through longLongValue and is never reported.
  if (auto number = std::dynamic_pointer_cast<objc::Number>(value)) return number->longLongValue();
  // Only the colour, brush and filter keys are reported; a non-number under any other key just
  // gives 0.
  if (value && isOneOf(key, {MZVideoEditDrawColorAttributeName, MZVideoEditDrawBrushAttributeName,
                             MZVideoEditTextColorAttributeName, MZVideoEditFilterAttributeName})) {
    report("operationSubTypeForKey:", key,
           "The type corresponding to this key %@ is MZVideoEditOperationSubType");
  }
  return 0;
}

bool omvi::editor::VideoEditAttributes::operationBOOLForKey(std::string_view key) const {
  objc::Id value = valueForKey(key);
  if (auto number = std::dynamic_pointer_cast<objc::Number>(value)) return number->boolValue();
  // Only the mute key has a fixed type; other keys holding a non-number give false without a
  // report.
  if (value && key == MZVideoEditAudioMuteAttributeName) {
    report("operationBOOLForKey:", key, "The type corresponding to this key %@ is BOOL");
  }
  return false;
}

double omvi::editor::VideoEditAttributes::operationDoubleForKey(std::string_view key) const {
  const bool rate = key == MZVideoEditRateAttributeName;
  objc::Id value = valueForKey(key);
  // An empty dictionary gives rate 1.0, clip minimum 1.0 and clip maximum 0.
  if (!value) return rate || key == MZVideoEditClipMinDurationAttributeName ? 1.0 : 0;
  if (auto number = std::dynamic_pointer_cast<objc::Number>(value)) {
    double result = number->doubleValue();
    // An out-of-range rate is replaced, not clamped to the nearest bound: 3.0 reads 1.0, not 2.0,
    // while 0.5 and 2.0 themselves pass unchanged.
    if (rate && (result > 2.0 || result < 0.5)) return 1.0;
    return result;
  }
  // Only these three keys report a non-number; any other key quietly gives 0.
  if (isOneOf(key, {MZVideoEditRateAttributeName, MZVideoEditClipMinDurationAttributeName,
                    MZVideoEditClipMaxDurationAttributeName})) {
    report("operationDoubleForKey:", key, "The type corresponding to this key %@ is double");
  }
  return 0;
}

std::shared_ptr<const objc::Array> omvi::editor::VideoEditAttributes::operationArrayForKey(
    std::string_view key) const {
  objc::Id value = valueForKey(key);
  // The match is by cast, so an empty array is answered too; only the sticker key reports a value
  // of another type.
  if (auto array = std::dynamic_pointer_cast<const objc::Array>(value)) return array;
  if (value && key == MZVideoEditStickerContentsAttributeName) {
    report("operationArrayForKey:", key, "The type corresponding to this key %@ is NSArray");
  }
  return nullptr;
}

std::shared_ptr<const objc::Array> omvi::editor::VideoEditAttributes::operationArrayURLForKey(
    std::string_view key) const {
  objc::Id value = valueForKey(key);
  if (auto array = std::dynamic_pointer_cast<const objc::Array>(value)) {
    // Stops at the first non-URL element, so one array produces at most one report. The array is
    // still answered with all of its elements.
    for (const objc::Id& item : array->items()) {
      if (!std::dynamic_pointer_cast<ns::UrlObject>(item)) {
        report("operationArrayURLForKey:", key, "The value of key %@ can only contain NSURL.");
        break;
      }
    }
    return array;
  }
  // Only the audio URLs key reports a value that is not an array.
  if (value && key == MZVideoEditAudioUrlsAttributeName) {
    report("operationArrayURLForKey:", key,
           "The type corresponding to this key %@ is NSArray<NSURL *>*");
  }
  return nullptr;
}

// Skips the non-URL elements that operationArrayURLForKey has already reported, so the result can
// be shorter than the array. A missing or non-array value gives an empty vector.
std::vector<ns::Url> omvi::editor::VideoEditAttributes::urlsForKey(std::string_view key) const {
  std::vector<ns::Url> urls;
  if (auto array = operationArrayURLForKey(key)) {
    for (const objc::Id& item : array->items()) {
      if (auto url = std::dynamic_pointer_cast<ns::UrlObject>(item)) urls.push_back(url->url());
    }
  }
  return urls;
}
