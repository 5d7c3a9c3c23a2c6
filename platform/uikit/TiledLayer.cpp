#include "platform/uikit/TiledLayer.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/View.h"

namespace ca {

void TiledLayer::setTileSize(cg::Size size) {
  if (size.width <= 0 || size.height <= 0) return;
  tileSize_ = size;
}

TiledLayer::Geometry TiledLayer::geometry() const { return {bounds(), contentsScale(), tileSize_}; }

std::vector<cg::Rect> TiledLayer::tilesOf(const Geometry& g) const {
  std::vector<cg::Rect> tiles;
  double tw = g.tileSize.width / g.scale;
  double th = g.tileSize.height / g.scale;
  const cg::Rect& b = g.bounds;
  if (b.isEmpty() || !(tw > 0) || !(th > 0)) return tiles;
  // Tiles are laid out from the bounds' origin.
  int columns = static_cast<int>(std::ceil(b.width() / tw));
  int rows = static_cast<int>(std::ceil(b.height() / th));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      tiles.push_back(cg::Rect::make(b.minX() + c * tw, b.minY() + r * th, tw, th).intersection(b));
    }
  }
  return tiles;
}

void TiledLayer::setNeedsDisplay() {
  Layer::setNeedsDisplay();
  scheduleRequest();
}

void TiledLayer::geometryDidChange() {
  if (requested_ && !(geometry() == shown_)) scheduleRequest();
}

void TiledLayer::scheduleRequest() {
  if (scheduled_ || !dispatch::isMainThread()) return;
  auto owner = weak_from_this().lock();
  if (!owner) return;  // still being made
  scheduled_ = true;
  std::weak_ptr<TiledLayer> weak = std::static_pointer_cast<TiledLayer>(owner);
  dispatch::MainQueue::shared()->async([weak] {
    if (auto self = weak.lock()) {
      self->scheduled_ = false;
      self->requestTiles();
    }
  });
}

void TiledLayer::requestTiles() {
  Geometry g = geometry();
  std::vector<cg::Rect> rects = tilesOf(g);
  if (!(g == shown_)) {
    shown_ = g;
    tiles_.assign(rects.size(), nullptr);
  }
  std::uint64_t generation = ++generation_;
  drawnInGeneration_ = 0;
  requested_ = true;
  std::weak_ptr<TiledLayer> weak = std::static_pointer_cast<TiledLayer>(shared_from_this());
  // The view that draws is kept alive while a tile is drawn; both are let go on the main thread.
  std::shared_ptr<objc::Object> drawer = view() ? view()->shared_from_this() : nullptr;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    cg::Rect tile = rects[i];
    if (tile.isEmpty()) continue;
    dispatch::globalQueue()->async([weak, drawer, tile, i, generation, scale = g.scale]() mutable {
      auto self = weak.lock();
      if (!self) return;
      std::shared_ptr<ui::Image> picture;
      if (auto bitmap = cg::Context::createImageContext(tile.size, false, scale)) {
        bitmap->translateCTM(-tile.minX(), -tile.minY());
        bitmap->clipToRect(tile);
        self->Layer::drawInContext(*bitmap);
        picture = ui::Image::imageWithCGImage(bitmap->makeImage(), scale);
      }
      dispatch::MainQueue::shared()->async([self = std::move(self), drawer = std::move(drawer), i,
                                            generation, picture] {
        if (generation != self->generation_ || i >= self->tiles_.size()) return;
        self->tiles_[i] = picture;
        ++self->drawnInGeneration_;
      });
    });
  }
}

bool TiledLayer::hasDrawnAllTiles() const {
  std::size_t wanted = 0;
  for (const auto& tile : tilesOf(geometry())) wanted += !tile.isEmpty();
  return requested_ && shown_ == geometry() && drawnInGeneration_ == wanted;
}

void TiledLayer::drawInContext(cg::Context& context) {
  if (!dispatch::isMainThread()) return;
  Geometry g = geometry();
  if (!requested_ || !(g == shown_)) scheduleRequest();
  std::vector<cg::Rect> rects = tilesOf(g);
  for (std::size_t i = 0; i < rects.size() && i < tiles_.size(); ++i) {
    if (tiles_[i]) tiles_[i]->drawInRect(context, rects[i]);
  }
}

}  // namespace ca
