/*
 * Lays the storage's attributed string out once, at the first container's size less its padding,
 * and caches the lines until `invalidateLayout` clears `valid_`. Every query and draw calls
 * `ensureLayout` first, so the layout is rebuilt lazily on the next use after a change. Glyph and
 * character ranges are the same, so both conversions only clip. Each line records its range, its
 * full rectangle and its used rectangle, and drawing draws the run of lines that touch a range.
 */
#include "platform/uikit/LayoutManager.h"

#include <algorithm>

#include "platform/graphics/ImageContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/TextContainer.h"
#include "platform/uikit/TextStorage.h"

namespace ui {
namespace {

// Clamps the start to the text, then the length to what remains. For example, {8, 5} on 10 units
// gives {8, 2}, and {12, 3} gives {10, 0}.
TextRange clip(TextRange range, std::size_t length) {
  std::size_t location = std::min(range.location, length);
  return {location, std::min(range.length, length - location)};
}

bool intersects(TextRange line, TextRange range) {
  // An empty range (a caret) touches only the line holding its location, so a caret at a line's
  // end belongs to the next line.
  if (range.length == 0) {
    return range.location >= line.location && range.location < line.location + line.length;
  }
  // Half-open overlap of the two ranges.
  return line.location < range.location + range.length &&
         range.location < line.location + line.length;
}

}  // namespace

LayoutManager::LayoutManager() = default;
LayoutManager::~LayoutManager() = default;

void LayoutManager::addTextContainer(const std::shared_ptr<TextContainer>& container) {
  if (!container) return;
  containers_.push_back(container);
  // The container points back weakly, so the two never keep each other alive, and the next query
  // lays out again with it.
  container->layoutManager_ = weak_from_this();
  invalidateLayout();
}

void LayoutManager::invalidateLayout() { valid_ = false; }

std::size_t LayoutManager::numberOfGlyphs() const {
  auto storage = storage_.lock();
  return storage ? storage->length() : 0;
}

TextRange LayoutManager::glyphRangeForCharacterRange(TextRange range, TextRange* actual) const {
  TextRange out = clip(range, numberOfGlyphs());
  if (actual) *actual = out;
  return out;
}

TextRange LayoutManager::characterRangeForGlyphRange(TextRange range, TextRange* actual) const {
  TextRange out = clip(range, numberOfGlyphs());
  if (actual) *actual = out;
  return out;
}

const TextLayout* LayoutManager::ensureLayout() {
  if (valid_) return layout_.get();
  // Marked valid before the early return, so missing storage, no container or empty text caches a
  // null layout with no lines until the next invalidation.
  valid_ = true;
  layout_.reset();
  lines_.clear();
  auto storage = storage_.lock();
  if (!storage || containers_.empty() || storage->length() == 0) return nullptr;
  const TextContainer& container = *containers_.front();
  cg::Size size = container.size();
  padding_ = container.lineFragmentPadding();
  // A container width of zero or less passes zero width to the layout. Otherwise the padding comes
  // off both sides, never leaving less than 1 point; for example, width 100 and padding 5 give 90.
  double width = size.width > 0 ? std::max(1.0, size.width - 2 * padding_) : 0;
  layout_ = std::make_unique<TextLayout>(storage->attributedString(), cg::Size{width, size.height});
  auto used = layout_->lineFragmentUsedRects();
  auto rects = layout_->lineFragmentRects();
  auto ranges = layout_->lineCharacterRanges();
  for (std::size_t i = 0; i < used.size(); ++i) {
    Line line;
    // Each line runs to the next one's start, so the lines cover every glyph.
    std::size_t end = i + 1 < ranges.size() ? ranges[i + 1].first : storage->length();
    // `max` gives a zero length rather than wrapping round if the next start were earlier.
    line.range = {ranges[i].first, std::max(ranges[i].first, end) - ranges[i].first};
    // Without a container width, the rectangle is the fragment's own width plus padding at both
    // ends.
    double lineWidth = size.width > 0 ? size.width : rects[i].size.width + 2 * padding_;
    line.rect = cg::Rect::make(0, rects[i].origin.y, lineWidth, rects[i].size.height);
    // Only the width takes the padding; y and height come from the full fragment, so used rects
    // stack without gaps.
    line.usedRect = cg::Rect::make(used[i].origin.x, rects[i].origin.y,
                                   used[i].size.width + 2 * padding_, rects[i].size.height);
    lines_.push_back(line);
  }
  // The empty line after a final line break is no line fragment of its own.
  if (lines_.size() > 1 && lines_.back().range.length == 0) {
    // Kept apart so that `usedRectForTextContainer` still counts its height, while enumeration and
    // drawing skip it.
    extraLine_ = lines_.back();
    lines_.pop_back();
  } else {
    extraLine_.reset();
  }
  return layout_.get();
}

void LayoutManager::enumerateLineFragmentsForGlyphRange(TextRange range,
                                                        const LineFragmentBlock& block) {
  ensureLayout();
  if (containers_.empty()) return;
  TextContainer& container = *containers_.front();
  for (const Line& line : lines_) {
    if (!intersects(line.range, range)) continue;
    bool stop = false;
    block(line.rect, line.usedRect, container, line.range, stop);
    if (stop) return;
  }
}

cg::Rect LayoutManager::usedRectForTextContainer(const TextContainer& container) {
  ensureLayout();
  // Only the first container holds text; any other gets zero. The null rect starts the union as
  // its identity.
  if (containers_.empty() || containers_.front().get() != &container) return cg::Rect::zero();
  cg::Rect used = cg::Rect::null();
  for (const Line& line : lines_) used = used.unionWith(line.usedRect);
  if (extraLine_) used = used.unionWith(extraLine_->usedRect);
  return used.isNull() ? cg::Rect::zero() : used;
}

void LayoutManager::drawBackgroundForGlyphRange(TextRange, cg::Point) {}

void LayoutManager::drawGlyphsForGlyphRange(TextRange range, cg::Point origin) {
  const TextLayout* layout = ensureLayout();
  auto context = GraphicsGetCurrentContext();
  if (!layout || !context) return;
  std::size_t first = lines_.size(), last = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!intersects(lines_[i].range, range)) continue;
    first = std::min(first, i);
    last = i;
  }
  if (first > last) return;
  // Shifted right by the padding that was taken off the layout width.
  layout->drawLines(*context, {origin.x + padding_, origin.y}, first, last - first + 1);
}

}  // namespace ui
