/*
 * Cuts a picture into a grid of tiles on a queue that runs one operation at a time, and draws the
 * tile that a layer's clip box names. configurationcontextWithImage fills a Cut off the main
 * thread. On the main queue it then swaps tiles_, rows_, columns_ and imageBounds_ under mutex_
 * and runs the completion. drawLayer copies the list and the grid under the lock, then maps the
 * clip origin to a row-major index. Where cairo allows it, tiles point into the picture's own
 * pixels.
 */
#include "editor/toolkit/MZLViewContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"

namespace {

// Cairo uses only this key's address, to tag the user data that keeps the whole picture alive.
const cairo_user_data_key_t kWholePicture{};
// Cairo calls this when the tile's surface is destroyed, which drops the extra picture reference.
void releaseWholePicture(void* held) { delete static_cast<cg::ImageRef*>(held); }

// A tile that reads the picture's own pixels (kept alive by the tile): cutting copies nothing, so
// a tiled picture costs its pixels once. A copy when cairo cannot take the rows.
cg::ImageRef tileOf(const cg::ImageRef& picture, const cg::Rect& part) {
  // In ARGB32 each pixel is 4 bytes. Example: a part at (256, 512) with bytesPerRow 4096 starts
  // 512 × 4096 + 1024 bytes in.
  const int x = static_cast<int>(part.minX()), y = static_cast<int>(part.minY());
  // Only ever drawn from: the shared pixels are never written.
  auto* pixels = const_cast<std::uint8_t*>(picture->data()) + y * picture->bytesPerRow() + 4 * x;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      pixels, CAIRO_FORMAT_ARGB32, static_cast<int>(part.width()), static_cast<int>(part.height()),
      static_cast<int>(picture->bytesPerRow()));
  // This heap reference belongs to the surface once set_user_data succeeds.
  auto* whole = new cg::ImageRef(picture);
  // If cairo takes neither the surface nor the user data, the reference is freed here and a
  // cropped copy is used.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kWholePicture, whole, releaseWholePicture) !=
          CAIRO_STATUS_SUCCESS) {
    delete whole;
    cairo_surface_destroy(surface);
    return picture->croppedToRect(part);
  }
  return cg::Image::adoptSurface(surface, picture->alphaInfo());
}

}  // namespace

MZLViewContext::MZLViewContext() : queue_(ns::OperationQueue::create()) {
  // One operation at a time keeps cuts in order and leaves the next one waiting, where it can
  // still be cancelled.
  queue_->setMaxConcurrentOperationCount(1);
}

int MZLViewContext::rows() const {
  base::MutexLock lock(mutex_);
  return rows_;
}

int MZLViewContext::columns() const {
  base::MutexLock lock(mutex_);
  return columns_;
}

cg::Size MZLViewContext::tileSize() const {
  base::MutexLock lock(mutex_);
  return tileSize_;
}

void MZLViewContext::setTileSize(cg::Size size) {
  base::MutexLock lock(mutex_);
  tileSize_ = size;
}

cg::Rect MZLViewContext::imageBounds() const {
  base::MutexLock lock(mutex_);
  return imageBounds_;
}

std::vector<std::shared_ptr<ui::Image>> MZLViewContext::images() const {
  base::MutexLock lock(mutex_);
  // Returns a copy of the vector; the tiles themselves are shared.
  return *tiles_;
}

void MZLViewContext::configurationcontextWithImage(const std::shared_ptr<ui::Image>& image,
                                                   std::function<void()> completion) {
  // The front operation, running or waiting, loses its completion before it is cancelled, so it
  // can neither install tiles nor call back.
  auto operations = queue_->operations();
  if (!operations.empty()) {
    operations.front()->setCompletionBlock(nullptr);
    operations.front()->cancel();
  }
  struct Cut {
    Tiles tiles;
    int rows = 0, columns = 0;
    cg::Rect bounds;
  };
  // Filled by the execution block and read on the main queue only after the operation finishes.
  auto cut = std::make_shared<Cut>();
  auto operation = std::make_shared<ns::BlockOperation>();
  // Held weakly, since the block lives inside the operation; it is used only to poll for
  // cancellation.
  std::weak_ptr<ns::BlockOperation> weakOperation = operation;
  cg::ImageRef bitmap = image ? image->CGImage() : nullptr;
  // Read now, so a later setTileSize does not change this cut.
  cg::Size tile = tileSize();
  operation->addExecutionBlock([cut, bitmap, tile, weakOperation] {
    if (!bitmap) return;
    int w = bitmap->width(), h = bitmap->height();
    int tw = static_cast<int>(tile.width), th = static_cast<int>(tile.height);
    // The Cut stays empty, so the completion installs no tiles and an empty imageBounds, and fit
    // then shows nothing.
    if (tw <= 0 || th <= 0) return;
    cut->bounds = cg::Rect::make(0, 0, w, h);
    // Rounds up: h 1000 with th 256 gives 4 rows, the last one 232 tall.
    cut->rows = (h + th - 1) / th;
    cut->columns = (w + tw - 1) / tw;
    for (int r = 0; r < cut->rows; ++r) {
      for (int c = 0; c < cut->columns; ++c) {
        // Checked before each tile, so a cancelled cut stops partway.
        auto op = weakOperation.lock();
        if (op && op->isCancelled()) return;
        // Edge tiles are clipped: w 1000, tw 256, c 3 gives a width of min(256, 232) = 232.
        cg::Rect part =
            cg::Rect::make(tw * c, th * r, std::min(tw, w - tw * c), std::min(th, h - th * r));
        // Row-major, index r × columns + c, which drawLayer depends on.
        cut->tiles.push_back(ui::Image::imageWithCGImage(tileOf(bitmap, part)));
      }
    }
  });
  // If the context is gone by the time the cut ends, the result is dropped.
  std::weak_ptr<MZLViewContext> weak = weak_from_this();
  operation->setCompletionBlock([weak, cut, completion] {
    dispatch::MainQueue::shared()->async([weak, cut, completion] {
      auto self = weak.lock();
      if (!self) return;
      {
        base::MutexLock lock(self->mutex_);
        // A new immutable list replaces the old one; a draw that already copied the old pointer
        // keeps it.
        self->tiles_ = std::make_shared<const Tiles>(std::move(cut->tiles));
        self->rows_ = cut->rows;
        self->columns_ = cut->columns;
        self->imageBounds_ = cut->bounds;
      }
      if (completion) completion();
    });
  });
  queue_->addOperation(operation);
}

void MZLViewContext::drawLayer(ca::Layer& layer, cg::Context& context) {
  // Copies are taken under the lock so the tile is drawn without holding it.
  std::shared_ptr<const Tiles> tiles;
  int rows, columns;
  cg::Size tile;
  {
    base::MutexLock lock(mutex_);
    tiles = tiles_;
    rows = rows_;
    columns = columns_;
    tile = tileSize_;
  }
  cg::Rect box = context.getClipBoundingBox();
  double s = layer.contentsScale();
  // The tile's size in points is pixels / contentsScale. Example: tile 256, scale 1, clip minX 512
  // gives column 2. lround absorbs small floating drift.
  int column = static_cast<int>(std::lround(box.minX() / (tile.width / s)));
  int row = static_cast<int>(std::lround(box.minY() / (tile.height / s)));
  long index = column + static_cast<long>(row) * columns;
  // A clip outside the grid, or a draw before any cut, draws nothing.
  if (index < 0 || index >= static_cast<long>(tiles->size()) || row >= rows || column >= columns) {
    return;
  }
  (*tiles)[static_cast<std::size_t>(index)]->drawInRect(context, box);
}
