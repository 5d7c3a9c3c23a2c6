#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ui {

// A range of text in UTF-16 units, as the device counts.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
  bool operator==(const TextRange& other) const = default;
};

// A place in a text input's document: a UTF-16 offset from its start.
struct TextPosition {
  std::size_t offset = 0;
  bool operator==(const TextPosition& other) const = default;
};

// The keyboard's current input mode.
struct TextInputMode {
  std::string primaryLanguage;
};

// What the keyboard types into: the first responder when it takes text. The insertion point is
// the end of the text.
class TextInput {
 public:
  virtual bool hasText() const = 0;
  // One key's text (a character, or a line break for the return key of a text view), or a
  // pasted text as one change.
  virtual void insertText(const std::string& text) = 0;
  virtual void deleteBackward() = 0;
  // The return key.
  virtual void returnKeyPressed() = 0;
  // An input method's composition: the marked text at the end becomes `text`; unmarking keeps
  // it, or replaces it by the committed text. False where no input method composes.
  virtual bool setMarkedText(const std::string& text) {
    (void)text;
    return false;
  }
  virtual bool unmarkText(const std::optional<std::string>& committed) {
    (void)committed;
    return false;
  }

 protected:
  ~TextInput() = default;
};

}  // namespace ui
