#include "platform/uikit/TiledLayer.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"

namespace ca {

void TiledLayer::setTileSize(cg::Size size) {
  if (size.width <= 0 || size.height <= 0) return;
  tileSize_ = size;
}

void TiledLayer::drawInContext(cg::Context& context) {
  cg::Rect b = bounds();
  double tw = tileSize_.width / contentsScale();
  double th = tileSize_.height / contentsScale();
  if (b.isEmpty() || tw <= 0 || th <= 0) return;
  // Tiles are laid out from the bounds' origin.
  int columns = static_cast<int>(std::ceil(b.width() / tw));
  int rows = static_cast<int>(std::ceil(b.height() / th));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      cg::Rect tile = cg::Rect::make(b.minX() + c * tw, b.minY() + r * th, tw, th).intersection(b);
      if (tile.isEmpty()) continue;
      context.saveGState();
      context.clipToRect(tile);
      Layer::drawInContext(context);
      context.restoreGState();
    }
  }
}

}  // namespace ca
