#include "platform/uikit/TiledLayer.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/ConcurrentQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ca {
namespace {

bool finiteRect(const cg::Rect& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

bool invertible(const cg::AffineTransform& t) {
  double det = t.a * t.d - t.b * t.c;
  return det != 0 && std::isfinite(det) && std::isfinite(t.tx) && std::isfinite(t.ty);
}

const Layer* rootOf(const Layer* layer) {
  while (layer->rawSuperlayer()) layer = layer->rawSuperlayer();
  return layer;
}

// The rectangle between the corners `from` and `to`, moved out or in to the nearest whole device
// pixels where the transform to the device keeps rectangles upright (scales, flips, quarter
// turns); unchanged otherwise. Then each device side depends on one of the edges alone, so tiles
// that share an edge value share its rounding and meet on a pixel boundary: drawn at fractional
// places, the two would each cover part of the pixels along the edge and let what lies behind
// show through.
cg::Rect onWholePixels(cg::Point from, cg::Point to, const cg::AffineTransform& toDevice) {
  auto between = [](cg::Point p, cg::Point q) {
    return cg::Rect::make(std::min(p.x, q.x), std::min(p.y, q.y), std::abs(q.x - p.x),
                          std::abs(q.y - p.y));
  };
  const bool upright = (toDevice.b == 0 && toDevice.c == 0) || (toDevice.a == 0 && toDevice.d == 0);
  if (!upright || !invertible(toDevice)) return between(from, to);
  auto whole = [](cg::Point p) { return cg::Point{std::round(p.x), std::round(p.y)}; };
  const cg::Point p = whole(toDevice.apply(from)), q = whole(toDevice.apply(to));
  if (p.x == q.x || p.y == q.y) return between(from, to);
  const cg::AffineTransform back = toDevice.inverted();
  return between(back.apply(p), back.apply(q));
}

}  // namespace

void TiledLayer::setTileSize(cg::Size size) {
  if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) ||
      !std::isfinite(size.height)) {
    return;
  }
  tileSize_ = size;
}

cg::Rect TiledLayer::visibleRect() const {
  cg::AffineTransform toRoot = transformToRoot();
  if (!invertible(toRoot)) return cg::Rect::null();
  const Layer* root = rootOf(this);
  cg::Rect clip = root->frame();
  for (const Layer* l = rawSuperlayer(); l; l = l->rawSuperlayer()) {
    if (l->masksToBounds()) clip = clip.intersection(l->transformToRoot().apply(l->bounds()));
  }
  cg::Rect onScreen = toRoot.apply(bounds()).intersection(clip);
  if (onScreen.isEmpty()) return cg::Rect::null();
  return toRoot.inverted().apply(onScreen).intersection(bounds());
}

double TiledLayer::screenPixelScale() const {
  double full = contentsScale();
  const Layer* root = rootOf(this);
  // Off screen there is no screen resolution to keep to: tiles are drawn at full resolution.
  if (!root->view() || !dynamic_cast<const ui::Window*>(root->view())) return full;
  cg::AffineTransform t = transformToRoot();
  double magnification = std::max(std::hypot(t.a, t.b), std::hypot(t.c, t.d));
  double pixels = magnification * ui::Screen::mainScreen()->scale();
  if (!std::isfinite(pixels) || pixels >= full) return full;
  // Steps of powers of two, so that a small zoom does not redraw every tile.
  return std::min(full, std::exp2(std::ceil(std::log2(std::max(pixels, 1.0 / 1024)))));
}

TiledLayer::Geometry TiledLayer::geometry() const {
  Geometry g;
  g.scale = contentsScale();
  g.tileSize = tileSize_;
  g.pixelScale = g.scale;
  cg::Rect b = bounds();
  // A layer with no usable size (or a geometry that is not a number) asks for nothing.
  if (!finiteRect(b) || b.isEmpty() || !(g.scale > 0) || !std::isfinite(g.scale)) return g;
  g.bounds = b;
  double tw = tileSize_.width / g.scale, th = tileSize_.height / g.scale;
  cg::Rect visible = visibleRect();
  if (visible.isEmpty() || !finiteRect(visible)) return g;
  int columns = static_cast<int>(std::ceil(b.width() / tw));
  int rows = static_cast<int>(std::ceil(b.height() / th));
  auto first = [](double offset, double side) {
    return static_cast<int>(std::floor(offset / side));
  };
  auto last = [](double offset, double side) {
    return static_cast<int>(std::ceil(offset / side)) - 1;
  };
  // One tile of margin around what shows.
  g.wanted.column0 = std::clamp(first(visible.minX() - b.minX(), tw) - 1, 0, columns - 1);
  g.wanted.column1 = std::clamp(last(visible.maxX() - b.minX(), tw) + 1, 0, columns - 1);
  g.wanted.row0 = std::clamp(first(visible.minY() - b.minY(), th) - 1, 0, rows - 1);
  g.wanted.row1 = std::clamp(last(visible.maxY() - b.minY(), th) + 1, 0, rows - 1);
  g.pixelScale = screenPixelScale();
  return g;
}

cg::Rect TiledLayer::tileRect(const Geometry& g, int column, int row) {
  double tw = g.tileSize.width / g.scale, th = g.tileSize.height / g.scale;
  const cg::Rect& b = g.bounds;
  return cg::Rect::make(b.minX() + column * tw, b.minY() + row * th, tw, th).intersection(b);
}

void TiledLayer::setNeedsDisplay() {
  Layer::setNeedsDisplay();
  ++content_;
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
  if (!g.sameGrid(shown_)) {
    tiles_.clear();
    drawing_.clear();
    ++grid_;
  }
  shown_ = g;
  requested_ = true;
  std::erase_if(tiles_,
                [&](const auto& t) { return !g.wanted.contains(t.first.second, t.first.first); });
  std::erase_if(drawing_,
                [&](const auto& t) { return !g.wanted.contains(t.first.second, t.first.first); });
  std::weak_ptr<TiledLayer> weak = std::static_pointer_cast<TiledLayer>(shared_from_this());
  // The view that draws is kept alive while a tile is drawn; both are let go on the main thread.
  std::shared_ptr<objc::Object> drawer = view() ? view()->shared_from_this() : nullptr;
  auto current = [&](const std::map<Key, Tile>& map, const Key& key) {
    auto it = map.find(key);
    return it != map.end() && it->second.content == content_ &&
           it->second.pixelScale == g.pixelScale;
  };
  for (int row = g.wanted.row0; row <= g.wanted.row1; ++row) {
    for (int column = g.wanted.column0; column <= g.wanted.column1; ++column) {
      Key key{row, column};
      cg::Rect tile = tileRect(g, column, row);
      if (tile.isEmpty() || current(tiles_, key) || current(drawing_, key)) continue;
      drawing_[key] = {nullptr, g.pixelScale, content_};
      dispatch::globalQueue()->async([weak, drawer, tile, key, grid = grid_, content = content_,
                                      scale = g.pixelScale]() mutable {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<ui::Image> picture;
        if (auto bitmap = cg::Context::createImageContext(tile.size, false, scale)) {
          // A tile of a fractional number of pixels (at an edge) fills its whole bitmap, which
          // is drawn back over the tile's place: no half-covered column or row inside it.
          const double pixelsW = std::ceil(tile.width() * scale - 1e-6);
          const double pixelsH = std::ceil(tile.height() * scale - 1e-6);
          bitmap->scaleCTM(pixelsW / (tile.width() * scale), pixelsH / (tile.height() * scale));
          bitmap->translateCTM(-tile.minX(), -tile.minY());
          bitmap->clipToRect(tile);
          self->Layer::drawInContext(*bitmap);
          picture = ui::Image::imageWithCGImage(bitmap->makeImage(), scale);
        }
        dispatch::MainQueue::shared()->async([self = std::move(self), drawer = std::move(drawer),
                                              key, grid, content, scale, picture] {
          if (grid != self->grid_ || !self->shown_.wanted.contains(key.second, key.first)) return;
          if (auto d = self->drawing_.find(key); d != self->drawing_.end() &&
                                                 d->second.content == content &&
                                                 d->second.pixelScale == scale) {
            self->drawing_.erase(d);
          }
          bool fresh = content == self->content_ && scale == self->shown_.pixelScale;
          // A stale picture still beats an empty place until the fresh one comes.
          if (fresh || !self->tiles_.contains(key)) self->tiles_[key] = {picture, scale, content};
        });
      });
    }
  }
}

bool TiledLayer::hasDrawnAllTiles() const {
  if (!requested_ || !(shown_ == geometry())) return false;
  const Range& w = shown_.wanted;
  for (int row = w.row0; row <= w.row1; ++row) {
    for (int column = w.column0; column <= w.column1; ++column) {
      if (tileRect(shown_, column, row).isEmpty()) continue;
      auto it = tiles_.find({row, column});
      if (it == tiles_.end() || it->second.content != content_ ||
          it->second.pixelScale != shown_.pixelScale) {
        return false;
      }
    }
  }
  return true;
}

std::size_t TiledLayer::keptTilePixels() const {
  std::size_t pixels = 0;
  for (const auto& [key, tile] : tiles_) {
    if (tile.picture && tile.picture->CGImage()) {
      pixels += static_cast<std::size_t>(tile.picture->CGImage()->width()) *
                static_cast<std::size_t>(tile.picture->CGImage()->height());
    }
  }
  return pixels;
}

void TiledLayer::drawInContext(cg::Context& context) {
  if (!dispatch::isMainThread()) return;
  if (!requested_ || !(geometry() == shown_)) scheduleRequest();
  const cg::AffineTransform toDevice = context.getCTM();
  const cg::Rect& b = shown_.bounds;
  const double tw = shown_.tileSize.width / shown_.scale,
               th = shown_.tileSize.height / shown_.scale;
  // Every edge from one expression, so that the two tiles along it see the same value.
  auto edge = [&](int column, int row) {
    return cg::Point{std::min(b.minX() + column * tw, b.maxX()),
                     std::min(b.minY() + row * th, b.maxY())};
  };
  for (const auto& [key, tile] : tiles_) {
    if (!tile.picture) continue;
    const auto [row, column] = key;
    tile.picture->drawInRect(context,
                             onWholePixels(edge(column, row), edge(column + 1, row + 1), toDevice));
  }
}

}  // namespace ca
