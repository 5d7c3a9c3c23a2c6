/*
 * Implements a one-line editable field. Beginning editing runs in a fixed order: ask the delegate,
 * take first responder, set editing_, show the keyboard, then tell the delegate, control targets
 * and notification observers; ending runs the same steps in reverse. Every keyboard edit goes
 * through replace, which lets the delegate veto it and counts in UTF-16 units. Drawing shows
 * bullets for secure text, a grey placeholder for empty text, and insets by 7 points whenever
 * there is a border.
 */
#include "platform/uikit/TextField.h"

#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

// Uses shared_from_this, so the field must be owned by a shared_ptr when editing begins, ends or
// changes.
void postFieldNote(const char* name, TextField& field) {
  ns::NotificationCenter::defaultCenter().post(name, field.shared_from_this());
}

}  // namespace

TextField::TextField(const cg::Rect& frame) : Control(frame) {
  setKitClassName("UITextField");
  setContentVerticalAlignment(ControlContentVerticalAlignment::Center);
}

void TextField::setText(std::string text) {
  text_ = std::move(text);
  setNeedsDisplay();
}

void TextField::setPlaceholder(std::optional<std::string> placeholder) {
  placeholder_ = std::move(placeholder);
  setNeedsDisplay();
}

void TextField::setFont(const Font& font) {
  font_ = font;
  setNeedsDisplay();
}

void TextField::setTextColor(std::optional<Color> color) {
  textColor_ = color.value_or(Color::blackColor());
  setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

// Line and Bezel look the same here; None zeroes the width and radius but leaves the border colour
// as it was.
void TextField::setBorderStyle(TextBorderStyle style) {
  borderStyle_ = style;
  switch (style) {
    case TextBorderStyle::RoundedRect:
      layer()->setBorderWidth(1.0 / 3);
      layer()->setBorderColor(Color::colorWithWhite(0.8, 1));
      layer()->setCornerRadius(5);
      // Only fills the background when none is set, so a colour set by the caller is kept.
      if (!backgroundColor()) setBackgroundColor(Color::whiteColor());
      break;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel:
      layer()->setBorderWidth(1);
      layer()->setBorderColor(Color::blackColor());
      layer()->setCornerRadius(0);
      break;
    case TextBorderStyle::None:
      layer()->setBorderWidth(0);
      layer()->setCornerRadius(0);
      break;
  }
}

void TextField::setSecureTextEntry(bool secure) {
  secure_ = secure;
  setNeedsDisplay();
}

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
  // An existing first responder returns true without asking the delegate again.
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !rawWindow()) return false;
  // Holds a strong reference so that a delegate or action dropping the field's last owner cannot
  // destroy it partway through this method.
  auto keep = weak_from_this().lock();
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  // If taking first responder fails, nothing has changed yet: editing_ stays false and no keyboard
  // or callbacks follow.
  if (!takeFirstResponder()) return false;
  editing_ = true;
  Keyboard::shared().show();
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(kControlEventEditingDidBegin);
  postFieldNote(kTextFieldTextDidBeginEditingNotification, *this);
  setNeedsDisplay();
  return true;
}

bool TextField::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = weak_from_this().lock();
  if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
  endEditing();
  return true;
}

// Ends editing without asking the delegate, so it cannot be refused.
void TextField::forceResignFirstResponder() {
  if (!isFirstResponder()) return;
  auto keep = weak_from_this().lock();
  endEditing();
}

void TextField::endEditing() {
  dropFirstResponder();
  editing_ = false;
  Keyboard::shared().hideUnlessEditing();
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(kControlEventEditingDidEnd);
  postFieldNote(kTextFieldTextDidEndEditingNotification, *this);
  setNeedsDisplay();
}

void TextField::replace(TextRange range, const std::string& replacement) {
  auto keep = weak_from_this().lock();
  if (auto d = delegate(); d && !d->textField(*this, range, replacement)) return;
  std::u16string units = ns::str::toUtf16(text_);
  // Clamps out-of-range values: with "abc" (3 units), {5,2} becomes {3,0} and appends, and {1,10}
  // becomes {1,2} and replaces "bc".
  std::size_t location = std::min(range.location, units.size());
  std::size_t length = std::min(range.length, units.size() - location);
  units.replace(location, length, ns::str::toUtf16(replacement));
  text_ = ns::str::fromUtf16(units);
  setNeedsDisplay();
  // The events and notification follow only edits the delegate allowed; setText sends neither.
  sendActionsForControlEvents(kControlEventEditingChanged);
  postFieldNote(kTextFieldTextDidChangeNotification, *this);
}

void TextField::insertText(const std::string& text) {
  replace({ns::str::utf16Length(text_), 0}, text);
}

void TextField::deleteBackward() {
  // Empty text returns before the delegate is asked.
  if (text_.empty()) return;
  std::size_t graphemes = ns::str::graphemeCount(text_);
  // Removes one whole grapheme, which may span several UTF-16 units: "ab" followed by a character
  // taking two units gives 3 graphemes, kept "ab" (2 units) and range {2,2}.
  std::string kept = ns::str::prefixGraphemes(text_, graphemes > 0 ? graphemes - 1 : 0);
  std::size_t start = ns::str::utf16Length(kept);
  replace({start, ns::str::utf16Length(text_) - start}, "");
}

void TextField::returnKeyPressed() {
  auto keep = weak_from_this().lock();
  bool go = true;
  if (auto d = delegate()) go = d->textFieldShouldReturn(*this);
  // Sends the action only; it does not resign first responder.
  if (go) sendActionsForControlEvents(kControlEventEditingDidEndOnExit);
}

void TextField::touchesEnded(const TouchSet& touches, const Event* event) {
  Control::touchesEnded(touches, event);
  // The base class finishes control tracking first, then a tap on the field begins editing.
  if (!isFirstResponder()) becomeFirstResponder();
}

cg::Size TextField::sizeThatFits(const cg::Size&) const {
  TextAttributes attributes;
  attributes.font = font_;
  // Ignores the proposed size and measures the text, or the placeholder when the text is empty;
  // the height is never below one line of the font, so an empty field is still one line tall.
  std::string sample = text_.empty() ? placeholder_.value_or("") : text_;
  cg::Rect r = TextLayout::boundingRectWithSize(ns::AttributedString(sample, attributes), {0, 0});
  double pad = borderStyle_ == TextBorderStyle::None ? 0 : 7;
  // For example, a bordered field measuring 50.2 by 20 with a line height of 20.3 gives 51 + 14 by
  // 21 + 14, that is 65 by 35.
  return {std::ceil(r.width()) + 2 * pad,
          std::ceil(std::max(r.height(), font_.lineHeight())) + 2 * pad};
}

void TextField::drawRect(const cg::Rect&) {
  auto context = GraphicsGetCurrentContext();
  if (!context) return;
  bool showPlaceholder = text_.empty();
  std::string shown = text_;
  if (secure_ && !shown.empty()) {
    std::string dots;
    // One bullet per grapheme, so the dots match what the user sees rather than the byte or UTF-16
    // count.
    for (std::size_t i = 0; i < ns::str::graphemeCount(text_); ++i) dots += "\u2022";
    shown = dots;
  }
  if (showPlaceholder) shown = placeholder_.value_or("");
  if (shown.empty()) return;
  TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = showPlaceholder ? Color::colorWithWhite(0.7, 1) : textColor_;
  ParagraphStyle paragraph;
  paragraph.alignment = alignment_;
  paragraph.lineBreakMode = LineBreakMode::ByTruncatingTail;
  attributes.paragraphStyle = paragraph;
  double pad = borderStyle_ == TextBorderStyle::None ? 0 : 7;
  // The padding is horizontal only; the text is centred vertically: in bounds 30 high with a
  // layout 20 high, it is drawn 5 points down.
  cg::Rect inner = bounds().insetBy(pad, 0);
  if (inner.isNull()) return;
  ns::AttributedString string(shown, attributes);
  TextLayout layout(string, {inner.width(), 0}, 1);
  double height = layout.usedRect().maxY();
  layout.draw(*context, {inner.minX(), inner.minY() + (inner.height() - height) / 2});
}

}  // namespace ui
