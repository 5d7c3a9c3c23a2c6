/*
 * Shows and edits a text held in a TextStorage, laid out by a LayoutManager into a TextContainer
 * whose width follows the view's bounds less the side insets. Edits from user input (insertText,
 * deleteBackward, marked text) all pass through replace, which asks the delegate and gives the new
 * text the typing attributes. After that, changed() resizes the scroll content and redraws before
 * the delegate and notification observers are told. Direct setters write straight to the storage
 * and ask nobody. Input only ever edits the end of the text, and marked_ records the range an
 * input method's composition occupies.
 */
#include "platform/uikit/TextView.h"

#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/LayoutManager.h"
#include "platform/uikit/TextContainer.h"
#include "platform/uikit/TextStorage.h"
#include "platform/uikit/Window.h"

namespace ui {
namespace {

// The view travels as the notification's object, so it must already be owned by a shared_ptr when
// this runs.
void postViewNote(const char* name, TextView& view) {
  ns::NotificationCenter::defaultCenter().post(name, view.shared_from_this());
}

}  // namespace

TextView::TextView(const cg::Rect& frame, std::shared_ptr<TextContainer> container)
    : ScrollView(frame), container_(std::move(container)) {
  setKitClassName("UITextView");
  setBackgroundColor(Color::whiteColor());
  typing_.font = Font::systemFontOfSize(12);
  typing_.foregroundColor = Color::blackColor();
  typing_.paragraphStyle = ParagraphStyle{};
  // Three cases: with no container, a whole text system is built; a container with a layout
  // manager adopts that manager's storage; anything still without storage is completed below.
  if (!container_) {
    container_ = std::make_shared<TextContainer>();
    auto manager = std::make_shared<LayoutManager>();
    manager->addTextContainer(container_);
    storage_ = std::make_shared<TextStorage>();
    storage_->addLayoutManager(manager);
  } else if (auto manager = container_->layoutManager()) {
    storage_ = manager->textStorage();
  }
  // A container without a text system still gets one, so the view always has a text.
  if (!storage_) {
    auto manager = container_->layoutManager();
    if (!manager) {
      manager = std::make_shared<LayoutManager>();
      manager->addTextContainer(container_);
    }
    storage_ = std::make_shared<TextStorage>();
    storage_->addLayoutManager(manager);
  }
  container_->setWidthTracksTextView(true);
  trackWidth();
}

TextView::~TextView() = default;

std::shared_ptr<LayoutManager> TextView::layoutManager() const {
  return container_->layoutManager();
}

const std::string& TextView::text() const { return storage_->string(); }
const ns::AttributedString& TextView::attributedText() const {
  return storage_->attributedString();
}
bool TextView::hasText() const { return storage_->length() > 0; }

// Example: bounds 320 wide with the default zero side insets give a container 320 wide of
// unlimited height; side insets wider than the bounds clamp the width to 0.
void TextView::trackWidth() {
  if (!container_->widthTracksTextView()) return;
  double width = bounds().width() - textContainerInset_.left - textContainerInset_.right;
  container_->setSize({std::max(0.0, width), TextContainer::kUnlimitedHeight});
}

void TextView::updateContentSize() {
  trackWidth();
  cg::Rect b = bounds();
  double height = 0;
  // Empty text keeps the height at 0, so only the insets count: with the default 8 and 8 the
  // content is 16 tall, and a used rect ending at 40.3 gives ceil(56.3) = 57.
  if (auto manager = layoutManager(); manager && hasText()) {
    height = manager->usedRectForTextContainer(*container_).maxY();
  }
  setContentSize(
      {b.width(), std::ceil(height + textContainerInset_.top + textContainerInset_.bottom)});
}

void TextView::changed() {
  updateContentSize();
  setNeedsDisplay();
}

void TextView::setText(std::string text) {
  marked_.reset();
  storage_->setAttributedString(ns::AttributedString(std::move(text), typing_));
  changed();
}

void TextView::setAttributedText(ns::AttributedString text) {
  marked_.reset();
  // Copying from the last character lets typing continue in the same style; an empty text leaves
  // typing_ unchanged.
  if (text.length() > 0) typing_ = text.attributesAtIndex(text.length() - 1);
  storage_->setAttributedString(std::move(text));
  changed();
}

// The change is applied to typing_ and to each run of a copy of the text, each run rewritten over
// its own range; then the whole copy replaces the storage. The delegate is not asked and no change
// notification is posted.
void TextView::applyToText(const std::function<void(TextAttributes&)>& change) {
  change(typing_);
  ns::AttributedString text = storage_->attributedString();
  for (auto run : text.runs()) {
    change(run.attributes);
    text.setAttributes(run.attributes, run.location, run.length);
  }
  storage_->setAttributedString(std::move(text));
  changed();
}

Font TextView::font() const { return typing_.font.value_or(Font::systemFontOfSize(12)); }

void TextView::setFont(const Font& font) {
  applyToText([&](TextAttributes& a) { a.font = font; });
}

Color TextView::textColor() const {
  if (hasText()) {
    // Taken from the first character when it carries a colour; otherwise, or when the text is
    // empty, from the typing attributes, defaulting to black.
    if (auto color = storage_->attributedString().attributesAtIndex(0).foregroundColor) {
      return *color;
    }
  }
  return typing_.foregroundColor.value_or(Color::blackColor());
}

void TextView::setTextColor(std::optional<Color> color) {
  Color c = color.value_or(Color::blackColor());
  applyToText([&](TextAttributes& a) { a.foregroundColor = c; });
}

TextAlignment TextView::textAlignment() const {
  auto style = hasText() ? storage_->attributedString().attributesAtIndex(0).paragraphStyle
                         : typing_.paragraphStyle;
  return style ? style->alignment : TextAlignment::Natural;
}

void TextView::setTextAlignment(TextAlignment alignment) {
  applyToText([&](TextAttributes& a) {
    ParagraphStyle style = a.paragraphStyle.value_or(ParagraphStyle{});
    style.alignment = alignment;
    a.paragraphStyle = style;
  });
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  // Once canBecomeFirstResponder turns false the view cannot stay first responder, so it leaves
  // without asking the delegate.
  if (!editable && isFirstResponder()) forceResignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& insets) {
  textContainerInset_ = insets;
  changed();
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder() || !rawWindow()) return false;
  // A strong reference keeps the view alive while delegate callbacks run, even if they drop its
  // last owner; weak_from_this yields null rather than throwing when no shared_ptr owns the view.
  auto keep = weak_from_this().lock();
  if (auto d = textViewDelegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  // The delegate can veto before anything changes; editing_, the keyboard and the did-begin
  // callbacks follow only once the responder switch succeeds.
  if (!takeFirstResponder()) return false;
  editing_ = true;
  Keyboard::shared().show();
  if (auto d = textViewDelegate()) d->textViewDidBeginEditing(*this);
  postViewNote(kTextViewTextDidBeginEditingNotification, *this);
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
  // A composition in progress stays in the text as plain text; only its marked state is dropped.
  marked_.reset();
  Keyboard::shared().hideUnlessEditing();
  if (auto d = textViewDelegate()) d->textViewDidEndEditing(*this);
  postViewNote(kTextViewTextDidEndEditingNotification, *this);
}

bool TextView::replace(TextRange range, const std::string& replacement) {
  if (auto d = textViewDelegate(); d && !d->textView(*this, range, replacement)) return false;
  // The replacement always takes typing_, whatever attributes the replaced range had.
  storage_->replaceCharactersInRange(range, ns::AttributedString(replacement, typing_));
  return true;
}

void TextView::insertText(const std::string& text) {
  auto keep = weak_from_this().lock();
  // With a composition open, the typed text replaces and commits it instead of being appended.
  if (marked_) {
    unmarkText(text);
    return;
  }
  if (!replace({storage_->length(), 0}, text)) return;
  changed();
  if (auto d = textViewDelegate()) d->textViewDidChange(*this);
  postViewNote(kTextViewTextDidChangeNotification, *this);
}

void TextView::deleteBackward() {
  auto keep = weak_from_this().lock();
  if (marked_) {
    // Backspace during composition shortens the composition by one grapheme and re-marks it
    // through setMarkedText, so the delegate is asked about the whole marked range.
    std::string composing = storage_->attributedString()
                                .attributedSubstring(marked_->location, marked_->length)
                                .string();
    std::size_t graphemes = ns::str::graphemeCount(composing);
    setMarkedText(ns::str::prefixGraphemes(composing, graphemes > 0 ? graphemes - 1 : 0));
    return;
  }
  const std::string& all = text();
  if (all.empty()) return;
  std::size_t graphemes = ns::str::graphemeCount(all);
  // The last grapheme can span several code units. Example: "ab😀" has 3 graphemes, and the prefix
  // of 2 is "ab", so start is 2 and the range runs from 2 to the end of the text.
  std::size_t start = ns::str::utf16Length(ns::str::prefixGraphemes(all, graphemes - 1));
  if (!replace({start, storage_->length() - start}, "")) return;
  changed();
  if (auto d = textViewDelegate()) d->textViewDidChange(*this);
  postViewNote(kTextViewTextDidChangeNotification, *this);
}

bool TextView::setMarkedText(const std::string& composing) {
  auto keep = weak_from_this().lock();
  // A new composition starts empty at the end of the text; later calls replace the previous
  // composition in place.
  TextRange range = marked_.value_or(TextRange{storage_->length(), 0});
  // A refusal by the delegate still reports success and leaves the text and the marked range as
  // they were.
  if (!replace(range, composing)) return true;
  std::size_t length = ns::str::utf16Length(composing);
  // An empty composition removes the marked text and ends marking. Example: composing "か" onto a
  // text of length 5 marks {5, 1}.
  if (length > 0) {
    marked_ = TextRange{range.location, length};
  } else {
    marked_.reset();
  }
  changed();
  if (auto d = textViewDelegate()) d->textViewDidChange(*this);
  postViewNote(kTextViewTextDidChangeNotification, *this);
  return true;
}

bool TextView::unmarkText(const std::optional<std::string>& committed) {
  auto keep = weak_from_this().lock();
  if (!marked_) {
    // Without a composition, a committed string is typed like ordinary input; nullopt or an empty
    // string does nothing.
    if (committed && !committed->empty()) insertText(*committed);
    return true;
  }
  // The input method replaces its composition while it is still marked, then lets go of it.
  if (committed) replace(*marked_, *committed);
  marked_.reset();
  changed();
  if (auto d = textViewDelegate()) d->textViewDidChange(*this);
  postViewNote(kTextViewTextDidChangeNotification, *this);
  return true;
}

TextPosition TextView::endOfDocument() const { return {storage_->length()}; }

std::optional<TextPosition> TextView::positionFromPosition(TextPosition position,
                                                           long offset) const {
  // Signed arithmetic catches moves back past the start: position 3 with offset -5 gives -2, which
  // yields nothing.
  long target = static_cast<long>(position.offset) + offset;
  if (target < 0 || target > static_cast<long>(storage_->length())) return std::nullopt;
  return TextPosition{static_cast<std::size_t>(target)};
}

long TextView::offsetFromPosition(TextPosition from, TextPosition to) const {
  return static_cast<long>(to.offset) - static_cast<long>(from.offset);
}

TextInputMode TextView::textInputMode() const { return Keyboard::shared().inputMode(); }

void TextView::touchesEnded(const TouchSet& touches, const Event* event) {
  ScrollView::touchesEnded(touches, event);
  // A tap on an editable view that is not yet editing starts editing.
  if (editable_ && !isFirstResponder()) becomeFirstResponder();
}

cg::Size TextView::sizeThatFits(const cg::Size& size) const {
  // A proposed width of 0 or less means the current bounds width.
  double width = size.width > 0 ? size.width : bounds().width();
  double padding = container_->lineFragmentPadding();
  // Line fragment padding is taken from both sides of each line, so it is subtracted twice; the
  // measuring width is kept at least 1.
  double inner = width - textContainerInset_.left - textContainerInset_.right - 2 * padding;
  double height = 0;
  if (hasText()) {
    height =
        TextLayout::boundingRectWithSize(storage_->attributedString(), {std::max(1.0, inner), 0})
            .height();
  }
  return {width, std::ceil(height + textContainerInset_.top + textContainerInset_.bottom)};
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  updateContentSize();
}

void TextView::drawRect(const cg::Rect&) {
  auto manager = layoutManager();
  if (!manager || !GraphicsGetCurrentContext()) return;
  // The container width is refreshed first, so glyphs are laid out for the current bounds even if
  // layout has not run since a resize.
  trackWidth();
  // Content coordinates: the bounds origin is the scroll offset.
  cg::Point origin{textContainerInset_.left, textContainerInset_.top};
  // Every glyph is drawn, whatever the dirty rect; backgrounds go first so the glyphs paint over
  // them.
  TextRange all{0, manager->numberOfGlyphs()};
  manager->drawBackgroundForGlyphRange(all, origin);
  manager->drawGlyphsForGlyphRange(all, origin);
}

}  // namespace ui
