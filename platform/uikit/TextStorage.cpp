/*
 * Holds an attributed string together with the layout managers laid out from it. Every change to
 * the string invalidates the layout of each registered manager, and adding a manager links it back
 * to this storage weakly.
 */
#include "platform/uikit/TextStorage.h"

#include <algorithm>

#include "platform/uikit/LayoutManager.h"

namespace ui {

void TextStorage::setAttributedString(ns::AttributedString text) {
  text_ = std::move(text);
  changed();
}

void TextStorage::replaceCharactersInRange(TextRange range, const ns::AttributedString& text) {
  text_.replaceCharacters(range.location, range.length, text);
  changed();
}

void TextStorage::setAttributes(const TextAttributes& attributes, TextRange range) {
  text_.setAttributes(attributes, range.location, range.length);
  changed();
}

void TextStorage::addLayoutManager(const std::shared_ptr<LayoutManager>& manager) {
  // Null and already registered managers are ignored, so no manager is invalidated twice for one
  // change.
  if (!manager || std::find(managers_.begin(), managers_.end(), manager) != managers_.end()) return;
  managers_.push_back(manager);
  manager->storage_ = weak_from_this();
  // A newly added manager is invalidated at once, because its layout no longer matches this text.
  manager->invalidateLayout();
}

void TextStorage::changed() {
  for (const auto& manager : managers_) manager->invalidateLayout();
}

}  // namespace ui
