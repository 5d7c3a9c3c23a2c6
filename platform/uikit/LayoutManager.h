#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/TextInput.h"

namespace ui {

class TextContainer;
class TextLayout;
class TextStorage;

// Lays a text storage out in its text containers (the first one takes the whole text) and draws
// it into the current graphics context. One glyph per UTF-16 unit, so glyph and character
// indexes are the same. Layout is always contiguous. Subclasses draw their own backgrounds
// (`drawBackgroundForGlyphRange`). Main thread.
class LayoutManager : public std::enable_shared_from_this<LayoutManager> {
 public:
  // For each line fragment: its rectangle (the container's width, the line's height with the
  // line spacing below it), the part its glyphs use (with the container's padding at both ends),
  // its container and its glyph range. Set `stop` to end early.
  using LineFragmentBlock =
      std::function<void(const cg::Rect& rect, const cg::Rect& usedRect, TextContainer& container,
                         TextRange glyphRange, bool& stop)>;

  LayoutManager();
  virtual ~LayoutManager();
  LayoutManager(const LayoutManager&) = delete;
  LayoutManager& operator=(const LayoutManager&) = delete;

  void addTextContainer(const std::shared_ptr<TextContainer>& container);
  const std::vector<std::shared_ptr<TextContainer>>& textContainers() const { return containers_; }
  std::shared_ptr<TextStorage> textStorage() const { return storage_.lock(); }

  bool allowsNonContiguousLayout() const { return false; }
  void setAllowsNonContiguousLayout(bool) {}

  std::size_t numberOfGlyphs() const;
  // Both clip the range to the text; `actual` (may be null) receives the result.
  TextRange glyphRangeForCharacterRange(TextRange range, TextRange* actual = nullptr) const;
  TextRange characterRangeForGlyphRange(TextRange range, TextRange* actual = nullptr) const;
  // Line fragments holding glyphs of the range, top to bottom.
  void enumerateLineFragmentsForGlyphRange(TextRange range, const LineFragmentBlock& block);
  // The union of the used rectangles of the container's lines; zero without text.
  cg::Rect usedRectForTextContainer(const TextContainer& container);

  // `origin` is the container's origin in the current context.
  virtual void drawBackgroundForGlyphRange(TextRange range, cg::Point origin);
  virtual void drawGlyphsForGlyphRange(TextRange range, cg::Point origin);

  // The storage and containers tell it when what it laid out is stale.
  void invalidateLayout();

 private:
  friend class TextStorage;
  struct Line {
    cg::Rect rect;
    cg::Rect usedRect;
    TextRange range;
  };
  const TextLayout* ensureLayout();

  std::weak_ptr<TextStorage> storage_;
  std::vector<std::shared_ptr<TextContainer>> containers_;
  std::unique_ptr<TextLayout> layout_;
  std::vector<Line> lines_;
  std::optional<Line> extraLine_;
  double padding_ = 0;
  bool valid_ = false;
};

}  // namespace ui
