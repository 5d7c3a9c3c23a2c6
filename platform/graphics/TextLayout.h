#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Rect.h"

namespace ui {

// Lays attributed text out in a container, with pango: wrapping by word or character, one line
// per paragraph for the clipping and truncating modes (truncating with an ellipsis at the head,
// middle or tail), or, with a line limit, truncation of a paragraph's last allowed line. Lines
// that do not fit the container's height are left out, and so is what follows the first 64 KiB or
// the first 4096 lines of a text, so that laying out any text takes bounded time. The paragraph
// style of the text's first run applies to the whole text. Coordinates are top-down with the
// container at (0, 0); a width or height of 0 or less (or infinite) means unlimited. Results are
// deterministic across machines that have the DejaVu fonts. Immutable after construction; any
// thread.
class TextLayout {
 public:
  TextLayout(const ns::AttributedString& text, cg::Size containerSize,
             int maximumNumberOfLines = 0);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  std::size_t lineCount() const;
  // The union of the lines' used rectangles; zero for empty text.
  cg::Rect usedRect() const;
  // One per line, top to bottom: the part of the line the glyphs use (what a per-line
  // background is drawn behind).
  std::vector<cg::Rect> lineFragmentUsedRects() const;
  // One per line: the whole width of the container (the used width when it is unlimited) and
  // the line's height, with the line spacing below every line but the last.
  std::vector<cg::Rect> lineFragmentRects() const;
  // Baselines, one per line, from the container's top.
  std::vector<double> baselines() const;
  // One per line: where its text starts and how long it is, in UTF-16 units.
  std::vector<std::pair<std::size_t, std::size_t>> lineCharacterRanges() const;

  // Draws with the container's top-left corner at `origin` of a top-down user space.
  void draw(cg::Context& context, const cg::Point& origin) const;
  // Only lines [first, first + count).
  void drawLines(cg::Context& context, const cg::Point& origin, std::size_t first,
                 std::size_t count) const;

  // The space the text needs for a width (the height given is not a limit), with its origin
  // at (0, 0): the widest line and the bottom of the last.
  static cg::Rect boundingRectWithSize(const ns::AttributedString& text, cg::Size size);
  static void drawInRect(const ns::AttributedString& text, cg::Context& context,
                         const cg::Rect& rect);
  static void drawAtPoint(const ns::AttributedString& text, cg::Context& context,
                          const cg::Point& point);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui
