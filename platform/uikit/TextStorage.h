#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/uikit/TextInput.h"

namespace ui {

class LayoutManager;

// The text a text system shows, with the layout managers that lay it out (held strongly, as the
// storage is what the text view keeps). Every change tells them. Main thread.
class TextStorage : public std::enable_shared_from_this<TextStorage> {
 public:
  TextStorage() = default;
  explicit TextStorage(ns::AttributedString text) : text_(std::move(text)) {}

  const ns::AttributedString& attributedString() const { return text_; }
  const std::string& string() const { return text_.string(); }
  std::size_t length() const { return text_.length(); }
  void setAttributedString(ns::AttributedString text);
  // Replaces a range (clipped to the text) by attributed text.
  void replaceCharactersInRange(TextRange range, const ns::AttributedString& text);
  void setAttributes(const TextAttributes& attributes, TextRange range);

  void addLayoutManager(const std::shared_ptr<LayoutManager>& manager);
  const std::vector<std::shared_ptr<LayoutManager>>& layoutManagers() const { return managers_; }

 private:
  void changed();

  ns::AttributedString text_;
  std::vector<std::shared_ptr<LayoutManager>> managers_;
};

}  // namespace ui
