#pragma once

#include <atomic>
#include <memory>

#include "editor/toolkit/MZLTiledLayer.h"
#include "editor/toolkit/MZLViewContext.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

namespace ui {
class Image;
}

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
