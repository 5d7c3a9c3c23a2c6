#pragma once

#include <optional>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/uikit/View.h"

namespace ui {

// Shows read-only text: one line by default, truncated at the tail, centred vertically in its
// bounds. Ignores touches by default. Main thread.
class Label : public View {
 public:
  explicit Label(const cg::Rect& frame = {});

  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text);
  // Set: shown instead of the plain text with the label's attributes.
  const std::optional<ns::AttributedString>& attributedText() const { return attributedText_; }
  void setAttributedText(std::optional<ns::AttributedString> text);
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  Color textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool value) { adjustsFontSize_ = value; }
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double value) { minimumScaleFactor_ = value; }
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width) { preferredMaxLayoutWidth_ = width; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // Highlighted, the plain text takes the highlighted colour when one is set.
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> color);

  // The text as laid out: the attributed text, or the text with the label's attributes.
  ns::AttributedString displayedText() const;
  // The rectangle the text takes inside `bounds`.
  virtual cg::Rect textRectForBounds(const cg::Rect& bounds, int numberOfLines) const;
  virtual void drawTextInRect(const cg::Rect& rect);

  cg::Size sizeThatFits(const cg::Size& size) const override;
  void drawRect(const cg::Rect& rect) override;

 private:
  std::optional<std::string> text_;
  std::optional<ns::AttributedString> attributedText_;
  Font font_ = Font::systemFontOfSize(17);
  Color textColor_;  // the label colour unless set
  TextAlignment alignment_ = TextAlignment::Natural;
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::ByTruncatingTail;
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
  double preferredMaxLayoutWidth_ = 0;
  bool enabled_ = true;
  bool highlighted_ = false;
  std::optional<Color> highlightedTextColor_;
};

}  // namespace ui
