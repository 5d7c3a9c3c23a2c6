#include "editor/toolkit/MZLView.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"

MZLViewContext::MZLViewContext() : queue_(ns::OperationQueue::create()) {
  queue_->setMaxConcurrentOperationCount(1);
}

std::vector<std::shared_ptr<ui::Image>> MZLViewContext::images() const {
  std::lock_guard lock(mutex_);
  return *tiles_;
}

void MZLViewContext::configurationcontextWithImage(const std::shared_ptr<ui::Image>& image,
                                                   std::function<void()> completion) {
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
  auto cut = std::make_shared<Cut>();
  auto operation = std::make_shared<ns::BlockOperation>();
  std::weak_ptr<ns::BlockOperation> weakOperation = operation;
  cg::ImageRef bitmap = image ? image->CGImage() : nullptr;
  cg::Size tile = tileSize_;
  operation->addExecutionBlock([cut, bitmap, tile, weakOperation] {
    if (!bitmap) return;
    int w = bitmap->width(), h = bitmap->height();
    int tw = static_cast<int>(tile.width), th = static_cast<int>(tile.height);
    if (tw <= 0 || th <= 0) return;
    cut->bounds = cg::Rect::make(0, 0, w, h);
    cut->rows = (h + th - 1) / th;
    cut->columns = (w + tw - 1) / tw;
    for (int r = 0; r < cut->rows; ++r) {
      for (int c = 0; c < cut->columns; ++c) {
        auto op = weakOperation.lock();
        if (op && op->isCancelled()) return;
        cg::Rect part = cg::Rect::make(tw * c, th * r, std::min(tw, w - tw * c), std::min(th, h - th * r));
        cut->tiles.push_back(ui::Image::imageWithCGImage(bitmap->croppedToRect(part)));
      }
    }
  });
  std::weak_ptr<MZLViewContext> weak = weak_from_this();
  operation->setCompletionBlock([weak, cut, completion] {
    dispatch::MainQueue::shared()->async([weak, cut, completion] {
      auto self = weak.lock();
      if (!self) return;
      {
        std::lock_guard lock(self->mutex_);
        self->tiles_ = std::make_shared<const Tiles>(std::move(cut->tiles));
      }
      self->rows_ = cut->rows;
      self->columns_ = cut->columns;
      self->imageBounds_ = cut->bounds;
      if (completion) completion();
    });
  });
  queue_->addOperation(operation);
}

void MZLViewContext::drawLayer(ca::Layer& layer, cg::Context& context) {
  std::shared_ptr<const Tiles> tiles;
  int rows, columns;
  cg::Size tile;
  {
    std::lock_guard lock(mutex_);
    tiles = tiles_;
    rows = rows_;
    columns = columns_;
    tile = tileSize_;
  }
  cg::Rect box = context.getClipBoundingBox();
  double s = layer.contentsScale();
  int column = static_cast<int>(std::lround(box.minX() / (tile.width / s)));
  int row = static_cast<int>(std::lround(box.minY() / (tile.height / s)));
  long index = column + static_cast<long>(row) * columns;
  if (index < 0 || index >= static_cast<long>(tiles->size()) || row >= rows || column >= columns) {
    return;
  }
  (*tiles)[static_cast<std::size_t>(index)]->drawInRect(context, box);
}

MZLView::MZLView(const cg::Rect& frame)
    : ui::View(frame, std::make_shared<MZLTiledLayer>()),
      context_(std::make_shared<MZLViewContext>()) {
  setKitClassName("MZLView");
}

std::shared_ptr<MZLView> MZLView::initWithImage(std::shared_ptr<ui::Image> image) {
  auto view = std::make_shared<MZLView>();
  view->setImage(std::move(image));
  return view;
}

MZLTiledLayer& MZLView::tiledLayer() const { return static_cast<MZLTiledLayer&>(*layer()); }

void MZLView::setImage(std::shared_ptr<ui::Image> image) {
  image_ = std::move(image);
  configurationImage();
}

void MZLView::setTileSize(cg::Size size) {
  context_->setTileSize(size);
  configurationImage();
}

void MZLView::configurationImage() {
  if (!image_) return;
  drawsTiles_ = false;
  std::weak_ptr<MZLView> weak = sharedAs<MZLView>();
  context_->configurationcontextWithImage(image_, [weak] {
    auto self = weak.lock();
    if (!self) return;
    MZLTiledLayer& layer = self->tiledLayer();
    layer.setContentsScale(1);
    layer.setTileSize(self->context_->tileSize());
    double fw = self->frame().width(), fh = self->frame().height();
    cg::Rect bounds = self->context_->imageBounds();
    self->setBounds(bounds);
    double s = std::min({fw / bounds.width(), fh / bounds.height(), 1.0});
    self->setTransform(cg::AffineTransform::makeScale(s, s));
    self->drawsTiles_ = true;
    layer.setNeedsDisplay();
  });
}

void MZLView::drawLayer(ca::Layer& layer, cg::Context& context) {
  if (drawsTiles_ && &layer == this->layer().get()) context_->drawLayer(layer, context);
}
