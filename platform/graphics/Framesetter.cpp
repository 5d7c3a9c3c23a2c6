/*
 * Measures and draws attributed text through a ui::TextLayout. Sizing reports the used rectangle's
 * width and its max y. Drawing flips the context so that the layout runs downward from the frame's
 * top edge.
 */
#include "platform/graphics/Framesetter.h"

#include "platform/graphics/TextLayout.h"

namespace ct {

cg::Size Framesetter::suggestFrameSizeWithConstraints(cg::Size constraints) const {
  ui::TextLayout layout(text_, constraints);
  // A layout with no lines answers a zero size, not the used rectangle.
  if (layout.lineCount() == 0) return {};
  cg::Rect used = layout.usedRect();
  return {used.size.width, used.maxY()};
}

void Framesetter::drawFrame(cg::Context& context, const cg::Rect& frame) const {
  cg::Rect r = frame.standardized();
  ui::TextLayout layout(text_, r.size);
  context.saveGState();
  // Lay the text out top-down from the frame's top edge.
  context.translateCTM(r.origin.x, r.origin.y + r.size.height);
  context.scaleCTM(1, -1);
  layout.draw(context, {0, 0});
  context.restoreGState();
}

}  // namespace ct
