#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphics/Rect.h"
#include "platform/uikit/TiledLayer.h"
#include "platform/uikit/View.h"

namespace ns {
class OperationQueue;
}
namespace ui {
class Image;
}

// The tiled layer of the large-image view: tiles appear at once.
class MZLTiledLayer : public ca::TiledLayer {
 public:
  double fadeDuration() const override { return 0; }
};

// Cuts a picture into tiles on its own operation queue (one cut at a time) and draws the tile a
// tiled layer asks for. The tile list is immutable and swapped on the main thread, so a draw
// under way keeps the list it started with. Main thread, except drawing.
class MZLViewContext : public ca::LayerDelegate,
                       public std::enable_shared_from_this<MZLViewContext> {
 public:
  MZLViewContext();

  // The grid is written on the main thread and read by the tile threads, always under the lock.
  int rows() const;
  int columns() const;
  std::vector<std::shared_ptr<ui::Image>> images() const;
  const std::shared_ptr<ns::OperationQueue>& queue() const { return queue_; }
  cg::Size tileSize() const;
  void setTileSize(cg::Size size);
  cg::Rect imageBounds() const;

  // Cuts the image; the tiles replace the current ones on the main thread, then `completion`
  // runs. A cut still waiting first in the queue is dropped.
  void configurationcontextWithImage(const std::shared_ptr<ui::Image>& image,
                                     std::function<void()> completion);

  void drawLayer(ca::Layer& layer, cg::Context& context) override;

 private:
  using Tiles = std::vector<std::shared_ptr<ui::Image>>;

  int rows_ = 0;
  int columns_ = 0;
  mutable std::mutex mutex_;
  std::shared_ptr<const Tiles> tiles_ = std::make_shared<Tiles>();
  std::shared_ptr<ns::OperationQueue> queue_;
  cg::Size tileSize_{256, 256};
  cg::Rect imageBounds_;
};

// Shows a large picture through tiles, scaled down to fit its frame. The frame given is the box
// the picture is fitted into: the bounds stay the picture's own under the scale, and a box with
// no size shows nothing and cuts nothing until a size comes. Main thread, except the tiles'
// drawing.
class MZLView : public ui::View {
 public:
  explicit MZLView(const cg::Rect& frame = {});
  // Hides the view's own: re-framing fits the picture again instead of stretching the bounds.
  void setFrame(const cg::Rect& frame);
  static std::shared_ptr<MZLView> initWithImage(std::shared_ptr<ui::Image> image);

  const std::shared_ptr<ui::Image>& image() const { return image_; }
  void setImage(std::shared_ptr<ui::Image> image);
  const std::shared_ptr<MZLViewContext>& context() const { return context_; }
  void setContext(std::shared_ptr<MZLViewContext> context) { context_ = std::move(context); }
  cg::Size tileSize() const { return context_->tileSize(); }
  // A side of 0 or less is ignored.
  void setTileSize(cg::Size size);

  void configurationImage();
  MZLTiledLayer& tiledLayer() const;

  void drawLayer(ca::Layer& layer, cg::Context& context) override;

 private:
  // Fits the cut picture into the box; false (and nothing shown) while either is empty.
  bool fit();

  std::shared_ptr<ui::Image> image_;
  std::shared_ptr<MZLViewContext> context_;
  cg::Rect box_;
  // The context holds the tiles of `image_`.
  bool cutReady_ = false;
  // An image came while the box had no size.
  bool waitingForSize_ = false;
  // Whether the layer draws through the context (it does not while tiles are being cut); read
  // by the tile-drawing threads.
  std::atomic<bool> drawsTiles_ = false;
};
