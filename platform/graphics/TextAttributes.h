#pragma once

#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

namespace ui {

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

enum class LineBreakMode {
  ByWordWrapping = 0,
  ByCharWrapping = 1,
  ByClipping = 2,
  ByTruncatingHead = 3,
  ByTruncatingTail = 4,
  ByTruncatingMiddle = 5,
};

// The paragraph settings text layout honours.
struct ParagraphStyle {
  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::ByWordWrapping;
  double lineSpacing = 0;  // points added between lines

  bool operator==(const ParagraphStyle& other) const = default;
};

// The attributes of a run of text; a missing one takes the default (the system font at 12
// points, black, no background, the default paragraph style).
struct TextAttributes {
  std::optional<Font> font;
  std::optional<Color> foregroundColor;
  std::optional<Color> backgroundColor;
  std::optional<ParagraphStyle> paragraphStyle;

  bool operator==(const TextAttributes& other) const = default;
};

}  // namespace ui
