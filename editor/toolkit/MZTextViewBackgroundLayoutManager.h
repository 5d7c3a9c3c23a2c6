#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "editor/toolkit/MZTextBackground.h"
#include "editor/toolkit/TextLayoutData.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/LayoutManager.h"

namespace cg {
class Context;
}

// The layout manager of the text bar's text view: collects one used rectangle per line, evens
// out edges that nearly line up, and draws the rounded line backgrounds behind the text.
class MZTextViewBackgroundLayoutManager : public ui::LayoutManager {
 public:
  MZTextViewBackgroundLayoutManager() = default;

  std::vector<cg::Rect>& rectArray() { return rectArray_; }
  std::vector<cg::Rect>& allRectArray() { return allRectArray_; }
  std::map<double, cg::Rect>& allRectDict() { return allRectDict_; }
  double isCleanAllRectArray() const { return cleanAllRectArray_; }
  void setCleanAllRectArray(double value) { cleanAllRectArray_ = value; }
  std::vector<cg::Rect> allUsedRects() const { return allRectArray_; }

  std::optional<ui::Color> usedColor;
  long type = MZTextBackgroundNone;
  double radius = 0.18;

  // With the size of the first text container (zero without one).
  omvi::editor::TextLayoutData layoutData() const;
  // Takes type, colour and radius only (absent: 0, none, 0).
  void setLayoutData(const omvi::editor::TextLayoutData& data);

  void drawBackgroundForGlyphRange(ui::TextRange range, cg::Point origin) override;
  // The same from line rectangles: `allLines` are the used rectangles of every line fragment of
  // the text, `rangeLines` those of the range's lines, `rangeStart` the range's first glyph;
  // `origin` is the container's origin in the context.
  void drawBackgroundForLines(cg::Context& context, const std::vector<cg::Rect>& allLines,
                              const std::vector<cg::Rect>& rangeLines, std::size_t rangeStart,
                              cg::Point origin);

  void preProccess();
  void processRectIndex(long index);

 private:
  std::vector<cg::Rect> rectArray_;
  std::vector<cg::Rect> allRectArray_;
  std::map<double, cg::Rect> allRectDict_;
  double cleanAllRectArray_ = 0;
  long maximumIndex_ = 0;
};
