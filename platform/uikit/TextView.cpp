#include "platform/uikit/TextView.h"

#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

void post(const char* name, TextView& view) {
  ns::NotificationCenter::defaultCenter().post(name, view.shared_from_this());
}

}  // namespace

TextView::TextView(const cg::Rect& frame) : ScrollView(frame) {
  setKitClassName("UITextView");
  setBackgroundColor(Color::whiteColor());
}

ns::AttributedString TextView::attributed() const {
  TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = textColor_;
  ParagraphStyle paragraph;
  paragraph.alignment = alignment_;
  paragraph.lineBreakMode = LineBreakMode::ByWordWrapping;
  attributes.paragraphStyle = paragraph;
  return ns::AttributedString(text_, attributes);
}

void TextView::updateContentSize() {
  cg::Rect b = bounds();
  double width = b.width() - textContainerInset_.left - textContainerInset_.right;
  double height = 0;
  if (!text_.empty() && width > 0) {
    height = TextLayout::boundingRectWithSize(attributed(), {width, 0}).height();
  }
  setContentSize(
      {b.width(), std::ceil(height + textContainerInset_.top + textContainerInset_.bottom)});
}

void TextView::setText(std::string text) {
  text_ = std::move(text);
  updateContentSize();
  setNeedsDisplay();
}

void TextView::setFont(const Font& font) {
  font_ = font;
  updateContentSize();
  setNeedsDisplay();
}

void TextView::setTextColor(std::optional<Color> color) {
  textColor_ = color.value_or(Color::blackColor());
  setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  if (!editable && isFirstResponder()) forceResignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& insets) {
  textContainerInset_ = insets;
  updateContentSize();
  setNeedsDisplay();
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !rawWindow()) return false;
  auto keep = weak_from_this().lock();
  if (auto d = textViewDelegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!takeFirstResponder()) return false;
  editing_ = true;
  Keyboard::shared().show();
  if (auto d = textViewDelegate()) d->textViewDidBeginEditing(*this);
  post(kTextViewTextDidBeginEditingNotification, *this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  auto keep = weak_from_this().lock();
  if (auto d = textViewDelegate(); d && !d->textViewShouldEndEditing(*this)) return false;
  endEditing();
  return true;
}

void TextView::forceResignFirstResponder() {
  if (!isFirstResponder()) return;
  auto keep = weak_from_this().lock();
  endEditing();
}

void TextView::endEditing() {
  dropFirstResponder();
  editing_ = false;
  Keyboard::shared().hideUnlessEditing();
  if (auto d = textViewDelegate()) d->textViewDidEndEditing(*this);
  post(kTextViewTextDidEndEditingNotification, *this);
}

void TextView::replace(TextRange range, const std::string& replacement) {
  auto keep = weak_from_this().lock();
  if (auto d = textViewDelegate(); d && !d->textView(*this, range, replacement)) return;
  std::u16string units = ns::str::toUtf16(text_);
  std::size_t location = std::min(range.location, units.size());
  std::size_t length = std::min(range.length, units.size() - location);
  units.replace(location, length, ns::str::toUtf16(replacement));
  text_ = ns::str::fromUtf16(units);
  updateContentSize();
  setNeedsDisplay();
  if (auto d = textViewDelegate()) d->textViewDidChange(*this);
  post(kTextViewTextDidChangeNotification, *this);
}

void TextView::insertText(const std::string& text) {
  replace({ns::str::utf16Length(text_), 0}, text);
}

void TextView::deleteBackward() {
  if (text_.empty()) return;
  std::size_t graphemes = ns::str::graphemeCount(text_);
  std::string kept = ns::str::prefixGraphemes(text_, graphemes > 0 ? graphemes - 1 : 0);
  std::size_t start = ns::str::utf16Length(kept);
  replace({start, ns::str::utf16Length(text_) - start}, "");
}

void TextView::touchesEnded(const TouchSet& touches, const Event* event) {
  ScrollView::touchesEnded(touches, event);
  if (editable_ && !isFirstResponder()) becomeFirstResponder();
}

cg::Size TextView::sizeThatFits(const cg::Size& size) const {
  double width = size.width > 0 ? size.width : bounds().width();
  double inner = width - textContainerInset_.left - textContainerInset_.right;
  double height = 0;
  if (!text_.empty()) height = TextLayout::boundingRectWithSize(attributed(), {inner, 0}).height();
  return {width, std::ceil(height + textContainerInset_.top + textContainerInset_.bottom)};
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  updateContentSize();
}

void TextView::drawRect(const cg::Rect&) {
  auto context = GraphicsGetCurrentContext();
  if (!context || text_.empty()) return;
  cg::Rect b = bounds();
  double width = b.width() - textContainerInset_.left - textContainerInset_.right;
  if (width <= 0) return;
  TextLayout layout(attributed(), {width, 0});
  // Content coordinates: the bounds origin is the scroll offset.
  layout.draw(*context, {textContainerInset_.left, textContainerInset_.top});
}

}  // namespace ui
