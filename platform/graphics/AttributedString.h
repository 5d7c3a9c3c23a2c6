#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/graphics/TextAttributes.h"

namespace ns {

// Text with attributes over ranges. Locations and lengths count UTF-16 units, as the device
// does; the text itself is always well-formed UTF-8 (bytes given that are not become U+FFFD). It
// lives with the graphics layer because its attributes are fonts and colours. Plain value.
class AttributedString {
 public:
  struct Run {
    std::size_t location = 0;
    std::size_t length = 0;
    ui::TextAttributes attributes;
    bool operator==(const Run& other) const = default;
  };

  AttributedString() = default;
  explicit AttributedString(std::string text, ui::TextAttributes attributes = {});

  const std::string& string() const { return text_; }
  std::size_t length() const { return length_; }
  // Runs cover the whole text in order, without gaps.
  const std::vector<Run>& runs() const { return runs_; }
  // The attributes at a UTF-16 index; defaults past the end.
  ui::TextAttributes attributesAtIndex(std::size_t index) const;
  // Replaces the attributes of a range (clipped to the text).
  void setAttributes(const ui::TextAttributes& attributes, std::size_t location,
                     std::size_t length);
  void append(const AttributedString& other);
  // The part of a range (clipped to the text), runs kept.
  AttributedString attributedSubstring(std::size_t location, std::size_t length) const;
  // Replaces a range (clipped to the text) by other text with its runs.
  void replaceCharacters(std::size_t location, std::size_t length, const AttributedString& other);

  // Byte offset in the UTF-8 text of a UTF-16 index (the end for an index past it).
  std::size_t byteOffsetOfIndex(std::size_t index) const;

  bool operator==(const AttributedString& other) const = default;

 private:
  void merge();

  std::string text_;
  std::size_t length_ = 0;
  std::vector<Run> runs_;
};

}  // namespace ns
