#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"
#include "platform/uikit/Layer.h"

namespace ui {
class Image;
}

namespace ca {

// A layer whose delegate draws it tile by tile, on background threads: each draw is clipped to
// one tile (tile size in pixels, divided by the contents scale) intersected with the bounds, so
// a delegate can find the tile from the clip. Tiles are asked for on the next turn of the main
// loop after the layer needs display or, once shown, changes its geometry; the screen shows the
// tiles drawn so far (a tile being redrawn keeps its old picture until the new one is done).
// Main thread, except the delegate's drawing.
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

  void setNeedsDisplay() override;
  void geometryDidChange() override;
  void drawInContext(cg::Context& context) override;
  // Whether every tile of the current geometry has been drawn since display was last asked for.
  bool hasDrawnAllTiles() const;

 private:
  struct Geometry {
    cg::Rect bounds;
    double scale = 1;
    cg::Size tileSize;
    bool operator==(const Geometry& other) const = default;
  };
  Geometry geometry() const;
  std::vector<cg::Rect> tilesOf(const Geometry& geometry) const;
  // Once per turn of the main loop, when the geometry has settled.
  void scheduleRequest();
  void requestTiles();

  cg::Size tileSize_{256, 256};
  int levelsOfDetail_ = 1;
  // What the screen shows, for `shown_`; filled as tiles come in.
  Geometry shown_;
  std::vector<std::shared_ptr<ui::Image>> tiles_;
  std::uint64_t generation_ = 0;
  std::size_t drawnInGeneration_ = 0;
  bool requested_ = false;
  bool scheduled_ = false;
};

}  // namespace ca
