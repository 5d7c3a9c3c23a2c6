#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/Layer.h"

namespace ns {
class OperationQueue;
}
namespace ui {
class Image;
}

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
  mutable base::Mutex mutex_;
  std::shared_ptr<const Tiles> tiles_ GUARDED_BY(mutex_) = std::make_shared<Tiles>();
  std::shared_ptr<ns::OperationQueue> queue_;
  cg::Size tileSize_ GUARDED_BY(mutex_){256, 256};
  cg::Rect imageBounds_ GUARDED_BY(mutex_);
};
