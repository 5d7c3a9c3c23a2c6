#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"
#include "platform/uikit/Layer.h"

namespace ui {
class Image;
}

namespace ca {

// A layer whose delegate draws it tile by tile, on background threads: each draw is clipped to
// one tile (tile size in pixels, divided by the contents scale) intersected with the bounds, so
// a delegate can find the tile from the clip. Only the tiles that are on screen, with a margin
// of one tile around them, are asked for and kept; on a window they are kept at the resolution
// the screen shows them at (never above the contents scale), so a large layer costs memory in
// proportion to the screen. Tiles are asked for on the next turn of the main loop after the
// layer needs display or, once shown, changes its geometry or what of it is visible (noticed
// when it is drawn); the screen shows the tiles drawn so far (a tile being redrawn keeps its old
// picture until the new one is done). Main thread, except the delegate's drawing.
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
  // Whether every tile wanted for the current geometry has been drawn since display was last
  // asked for.
  bool hasDrawnAllTiles() const;
  // How many tile pictures the layer keeps, and their pixels in all.
  std::size_t keptTileCount() const { return tiles_.size(); }
  std::size_t keptTilePixels() const;

 private:
  // Tiles of the grid, as first and last column and row (inclusive); empty when last < first.
  struct Range {
    int column0 = 0, row0 = 0, column1 = -1, row1 = -1;
    bool operator==(const Range& other) const = default;
    bool contains(int column, int row) const {
      return column >= column0 && column <= column1 && row >= row0 && row <= row1;
    }
  };
  struct Geometry {
    cg::Rect bounds;
    double scale = 1;
    cg::Size tileSize;
    Range wanted;
    // Pixels per point the tiles are drawn at.
    double pixelScale = 1;
    bool operator==(const Geometry& other) const = default;
    bool sameGrid(const Geometry& other) const {
      return bounds == other.bounds && scale == other.scale && tileSize == other.tileSize;
    }
  };
  struct Tile {
    std::shared_ptr<ui::Image> picture;
    double pixelScale = 0;
    std::uint64_t content = 0;
  };
  using Key = std::pair<int, int>;  // row, column

  Geometry geometry() const;
  // The part of the bounds the screen can show, in the layer's coordinates.
  cg::Rect visibleRect() const;
  double screenPixelScale() const;
  static cg::Rect tileRect(const Geometry& geometry, int column, int row);
  // Once per turn of the main loop.
  void scheduleRequest();
  void requestTiles();

  cg::Size tileSize_{256, 256};
  int levelsOfDetail_ = 1;
  // What was last asked for; `tiles_` belong to its grid.
  Geometry shown_;
  std::map<Key, Tile> tiles_;
  // Draws under way, with what they draw for.
  std::map<Key, Tile> drawing_;
  // Counts the requests for display: a tile drawn for an older one is stale.
  std::uint64_t content_ = 1;
  // Counts grids: a draw finished for an older grid is dropped.
  std::uint64_t grid_ = 0;
  bool requested_ = false;
  bool scheduled_ = false;
};

}  // namespace ca
