#pragma once

#include <cstddef>
#include <string>

namespace ui {

// A range of text in UTF-16 units, as the device counts.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  bool operator==(const TextRange& other) const = default;
};

// What the keyboard types into: the first responder when it takes text. The insertion point is
// the end of the text.
class TextInput {
 public:
  virtual bool hasText() const = 0;
  // One key's text (a character, or a line break for the return key of a text view).
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  // The return key.
  virtual void returnKeyPressed() = 0;

 protected:
  ~TextInput() = default;
};

}  // namespace ui
