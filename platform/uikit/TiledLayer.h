#pragma once

#include <memory>

#include "platform/graphics/Size.h"
#include "platform/uikit/Layer.h"

namespace ca {

// A layer whose delegate draws it tile by tile: each draw is clipped to one tile (tile size in
// pixels, divided by the contents scale) intersected with the bounds, so a delegate can find the
// tile from the clip. New tiles fade in over fadeDuration. Main thread.
class TiledLayer : public Layer {
 public:
  TiledLayer() = default;

  // The class's fade-in time in seconds; subclasses override it.
  virtual double fadeDuration() const { return 0.25; }

  cg::Size tileSize() const { return tileSize_; }
  // A side of 0 or less is ignored: a view not yet laid out would ask for empty tiles.
  void setTileSize(cg::Size size);
  int levelsOfDetail() const { return levelsOfDetail_; }
  void setLevelsOfDetail(int levels) { levelsOfDetail_ = levels > 0 ? levels : 1; }

  void drawInContext(cg::Context& context) override;

 private:
  cg::Size tileSize_{256, 256};
  int levelsOfDetail_ = 1;
};

}  // namespace ca
