/*
 * Lays out and draws a label's text through TextLayout. Each setter defined here stores its value
 * and calls setNeedsDisplay. displayedText builds the attributed string that textRectForBounds,
 * sizeThatFits and drawTextInRect each lay out afresh, so all three see the same fonts, colours
 * and line breaking.
 */
#include "platform/uikit/Label.h"

#include <cmath>

#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/SystemColors.h"

namespace ui {

Label::Label(const cg::Rect& frame) : View(frame), textColor_(labelColor()) {
  setKitClassName("UILabel");
  setUserInteractionEnabled(false);
}

void Label::setText(std::optional<std::string> text) {
  text_ = std::move(text);
  // Setting plain text drops the attributed text, so the two never disagree.
  attributedText_.reset();
  setNeedsDisplay();
}

void Label::setAttributedText(std::optional<ns::AttributedString> text) {
  attributedText_ = std::move(text);
  // The plain text mirrors the attributed string's characters; clearing the attributed text clears
  // both.
  text_ = attributedText_ ? std::optional<std::string>(attributedText_->string()) : std::nullopt;
  setNeedsDisplay();
}

void Label::setFont(const Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void Label::setTextColor(std::optional<Color> color) {
  // Passing nullopt goes back to the label colour.
  textColor_ = color.value_or(labelColor());
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  // Negative counts are stored as 0, the no-limit value.
  numberOfLines_ = lines < 0 ? 0 : lines;
  setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode) {
  lineBreakMode_ = mode;
  setNeedsDisplay();
}

void Label::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<Color> color) {
  highlightedTextColor_ = std::move(color);
  setNeedsDisplay();
}

ns::AttributedString Label::displayedText() const {
  ParagraphStyle paragraph;
  paragraph.alignment = alignment_;
  paragraph.lineBreakMode = lineBreakMode_;
  // Without a line limit a label wraps its words whatever the truncation says; only a limited
  // last line is truncated.
  bool truncating = lineBreakMode_ == LineBreakMode::ByTruncatingHead ||
                    lineBreakMode_ == LineBreakMode::ByTruncatingMiddle ||
                    lineBreakMode_ == LineBreakMode::ByTruncatingTail;
  // With numberOfLines 0 and the default tail truncation, for example, the paragraph wraps by
  // word.
  if (numberOfLines_ == 0 && truncating) paragraph.lineBreakMode = LineBreakMode::ByWordWrapping;
  if (attributedText_) {
    ns::AttributedString text = *attributedText_;
    // The label's own settings fill in what the runs leave open.
    ns::AttributedString merged;
    for (const auto& run : text.runs()) {
      TextAttributes a = run.attributes;
      // Each run keeps its own font, colour and paragraph style and takes the label's only where
      // it has none; the enabled and highlighted states do not touch attributed text.
      if (!a.font) a.font = font_;
      if (!a.foregroundColor) a.foregroundColor = textColor_;
      if (!a.paragraphStyle) a.paragraphStyle = paragraph;
      // Run locations and lengths are indices, not bytes, so they are turned into byte offsets
      // before substr cuts the string.
      std::size_t begin = text.byteOffsetOfIndex(run.location);
      std::size_t end = text.byteOffsetOfIndex(run.location + run.length);
      merged.append(ns::AttributedString(text.string().substr(begin, end - begin), a));
    }
    return merged;
  }
  TextAttributes attributes;
  attributes.font = font_;
  Color color = highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
  // A disabled label uses its colour at alpha 0.44.
  attributes.foregroundColor = enabled_ ? color : color.colorWithAlphaComponent(0.44);
  attributes.paragraphStyle = paragraph;
  return ns::AttributedString(text_.value_or(""), attributes);
}

cg::Rect Label::textRectForBounds(const cg::Rect& bounds, int numberOfLines) const {
  ns::AttributedString text = displayedText();
  // Empty text gives a zero size at the origin. Otherwise the used rectangle's far corner is
  // rounded up, so a maxX of 40.2 gives a width of 41.
  if (text.length() == 0) return {bounds.origin, {0, 0}};
  TextLayout layout(text, {bounds.width(), bounds.height()}, numberOfLines);
  cg::Rect used = layout.usedRect();
  return {bounds.origin, {std::ceil(used.maxX()), std::ceil(used.maxY())}};
}

cg::Size Label::sizeThatFits(const cg::Size& size) const {
  ns::AttributedString text = displayedText();
  if (text.length() == 0) return {0, 0};
  // One line is measured without a width limit, as the device does.
  double width = numberOfLines_ == 1 ? 0 : size.width;
  // For no limit or several lines, a positive preferredMaxLayoutWidth replaces the proposed width.
  if (numberOfLines_ != 1 && preferredMaxLayoutWidth_ > 0) width = preferredMaxLayoutWidth_;
  TextLayout layout(text, {width, 0}, numberOfLines_);
  cg::Rect used = layout.usedRect();
  return {std::ceil(used.maxX()), std::ceil(used.maxY())};
}

void Label::drawTextInRect(const cg::Rect& rect) {
  auto context = GraphicsGetCurrentContext();
  if (!context) return;
  ns::AttributedString text = displayedText();
  if (text.length() == 0) return;
  // One line shows even when it is a little taller than the label, centred, as on the device.
  TextLayout layout(text, {rect.width(), numberOfLines_ == 1 ? 0 : rect.height()}, numberOfLines_);
  cg::Rect used = layout.usedRect();
  // For several lines the height is capped at the rect's, so the offset below stays at or above
  // zero; a single line keeps its full height and, if taller, overflows both edges equally. A
  // 20-high block in a 44-high rect is drawn 12 below the top.
  double height = numberOfLines_ == 1 ? used.maxY() : std::min(used.maxY(), rect.height());
  // The text block is centred vertically, as the device's labels do.
  layout.draw(*context, {rect.minX(), rect.minY() + (rect.height() - height) / 2});
}

// The dirty rect is ignored; the whole bounds are drawn each time.
void Label::drawRect(const cg::Rect&) { drawTextInRect(bounds()); }

}  // namespace ui
