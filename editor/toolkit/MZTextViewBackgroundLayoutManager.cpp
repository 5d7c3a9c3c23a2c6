/*
 * Draws rounded backgrounds behind a text view's lines from one used rectangle per line, cached by
 * the line's origin y. drawBackgroundForGlyphRange gathers the used rectangles of the whole text
 * and of the range being drawn. drawBackgroundForLines rebuilds the caches when needed, lets
 * preProccess and processRectIndex even out neighbouring lines, and draws the cached rectangles
 * that match the range's lines. layoutData and setLayoutData carry the style, and on the way out
 * the evened rectangles, to and from a TextLayoutData.
 */
#include "editor/toolkit/MZTextViewBackgroundLayoutManager.h"

#include <cmath>

#include "editor/toolkit/TextLayoutData.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/uikit/TextContainer.h"

// The rectangles are whatever the last draw left in the evened cache, so they are empty before any
// draw.
omvi::editor::TextLayoutData MZTextViewBackgroundLayoutManager::layoutData() const {
  omvi::editor::TextLayoutData data;
  data.type = type;
  data.radius = radius;
  data.color = usedColor;
  data.lineUsedRects = allUsedRects();
  data.textContainerSize = textContainers().empty() ? cg::Size{} : textContainers().front()->size();
  return data;
}

void MZTextViewBackgroundLayoutManager::setLayoutData(const omvi::editor::TextLayoutData& data) {
  usedColor = data.color;
  radius = static_cast<float>(data.radius.value_or(0));
  type = data.type.value_or(0);
}

void MZTextViewBackgroundLayoutManager::drawBackgroundForLines(
    cg::Context& context, const std::vector<cg::Rect>& allLines,
    const std::vector<cg::Rect>& rangeLines, std::size_t rangeStart, cg::Point origin) {
  rectArray_.clear();
  // A draw starting at glyph 0 sets the flag and the next draw starts the caches over; a draw
  // starting at a later glyph clears the flag, so the draw after it reuses the caches.
  if (cleanAllRectArray_ != 0) {
    allRectArray_.clear();
    allRectDict_.clear();
  }
  cleanAllRectArray_ = rangeStart == 0 ? 1 : 0;
  if (allRectArray_.empty()) {
    for (const auto& rect : allLines) {
      // Fragments sharing an origin y keep only the first, because the dictionary and the lookups
      // below match lines by y alone.
      if (allRectDict_.contains(rect.origin.y)) continue;
      allRectArray_.push_back(rect);
      allRectDict_[rect.origin.y] = rect;
    }
    preProccess();
  }
  // Range lines whose y is not cached are skipped, so only evened rectangles are drawn.
  for (const auto& rect : rangeLines) {
    if (auto it = allRectDict_.find(rect.origin.y); it != allRectDict_.end()) {
      rectArray_.push_back(it->second);
    }
  }
  context.saveGState();
  context.translateCTM(origin.x, origin.y);
  MZCGContextDrawTextBackgroundOfType(context, usedColor, rectArray_, type, radius);
  context.restoreGState();
}

void MZTextViewBackgroundLayoutManager::drawBackgroundForGlyphRange(ui::TextRange range,
                                                                    cg::Point origin) {
  ui::LayoutManager::drawBackgroundForGlyphRange(range, origin);
  auto context = ui::GraphicsGetCurrentContext();
  if (!context) return;
  // Widened to whole characters so that the glyphs of one character are not split between draws.
  ui::TextRange glyphs = glyphRangeForCharacterRange(characterRangeForGlyphRange(range));
  std::vector<cg::Rect> all, lines;
  // The whole text's lines are read only when the caches start over.
  bool fresh = cleanAllRectArray_ != 0 || allRectArray_.empty();
  if (fresh) {
    enumerateLineFragmentsForGlyphRange(
        {0, numberOfGlyphs()}, [&](const cg::Rect&, const cg::Rect& used, ui::TextContainer&,
                                   ui::TextRange, bool&) { all.push_back(used); });
  }
  enumerateLineFragmentsForGlyphRange(
      glyphs, [&](const cg::Rect&, const cg::Rect& used, ui::TextContainer&, ui::TextRange, bool&) {
        lines.push_back(used);
      });
  drawBackgroundForLines(*context, all, lines, glyphs.location, origin);
}

void MZTextViewBackgroundLayoutManager::preProccess() {
  maximumIndex_ = 0;
  if (allRectArray_.size() < 2) return;
  // maximumIndex_ grows with i, so the forward re-checks in processRectIndex stop at lines already
  // visited.
  for (long i = 1; i < static_cast<long>(allRectArray_.size()); ++i) {
    maximumIndex_ = i;
    processRectIndex(i);
  }
}

void MZTextViewBackgroundLayoutManager::processRectIndex(long i) {
  if (i < 1 || allRectArray_.size() < 2 || i > maximumIndex_) return;
  const cg::Rect P = allRectArray_[i - 1];
  const cg::Rect C = allRectArray_[i];
  // Example: radius 0.18 and a 30-point line give d = 10.8, so edges less than 10.8 points apart
  // count as nearly lined up.
  double d = 2 * radius * C.size.height;
  bool widenC = (C.origin.x > P.origin.x && C.origin.x - P.origin.x < d) ||
                (C.maxX() < P.maxX() && P.maxX() - C.maxX() < d);
  bool widenP = (P.origin.x > C.origin.x && P.origin.x - C.origin.x < d) ||
                (P.maxX() < C.maxX() && C.maxX() - P.maxX() < d);
  // When P's edge sits just inside C's, P takes C's x and width, and the pair above is checked
  // again because P may now nearly line up with its own upper neighbour.
  if (widenP) {
    cg::Rect p = cg::Rect::make(C.origin.x, P.origin.y, C.size.width, P.size.height);
    allRectArray_[i - 1] = p;
    allRectDict_[P.origin.y] = p;
    processRectIndex(i - 1);
  }
  // Likewise C takes P's x and width, keeping its own y and height, and the pair below is
  // rechecked only if already visited; the dictionary key is the unchanged y, so lookups find the
  // new rectangle.
  if (widenC) {
    cg::Rect c = cg::Rect::make(P.origin.x, C.origin.y, P.size.width, C.size.height);
    allRectArray_[i] = c;
    allRectDict_[C.origin.y] = c;
    processRectIndex(i + 1);
  }
}
