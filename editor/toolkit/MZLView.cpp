/*
 * Shows a picture through a tiled layer, scaled to fit the box given as the frame. setImage and
 * setTileSize go through configurationImage, which asks the context to cut the picture into tiles
 * off the main thread. When the cut is done, the completion sets cutReady_ and calls fit. Before
 * that, setFrame only places the view. After it, every setFrame refits the picture instead.
 * drawsTiles_ lets drawLayer reach the context only after a successful fit.
 */
#include "editor/toolkit/MZLView.h"

#include <algorithm>
#include <cmath>

#include "editor/toolkit/MZLTiledLayer.h"
#include "editor/toolkit/MZLViewContext.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"

namespace {

// Fails if any of the four components is NaN or infinite.
bool finite(const cg::Rect& r) {
  return std::isfinite(r.size.width) && std::isfinite(r.size.height) && std::isfinite(r.origin.x) &&
         std::isfinite(r.origin.y);
}

// A width or height of 0 or below fails, so a 0×100 box counts as empty.
bool hasSize(const cg::Rect& r) { return finite(r) && r.size.width > 0 && r.size.height > 0; }

}  // namespace

// The layer must be an MZLTiledLayer, because tiledLayer() casts back to it; box_ starts as the
// frame given.
MZLView::MZLView(const cg::Rect& frame)
    : ui::View(frame, std::make_shared<MZLTiledLayer>()),
      context_(std::make_shared<MZLViewContext>()),
      box_(frame) {
  setKitClassName("MZLView");
}

std::shared_ptr<MZLView> MZLView::initWithImage(std::shared_ptr<ui::Image> image) {
  // The frame is empty here, so setImage only sets waitingForSize_ until setFrame brings a box
  // with a size.
  auto view = std::make_shared<MZLView>();
  view->setImage(std::move(image));
  return view;
}

// Relies on the constructor having installed an MZLTiledLayer.
MZLTiledLayer& MZLView::tiledLayer() const { return static_cast<MZLTiledLayer&>(*layer()); }

void MZLView::setImage(std::shared_ptr<ui::Image> image) {
  image_ = std::move(image);
  configurationImage();
}

void MZLView::setTileSize(cg::Size size) {
  // A view not yet laid out would ask for empty tiles and divide by zero.
  if (!hasSize(cg::Rect{{0, 0}, size})) return;
  // The new size applies to the next cut, which configurationImage starts at once.
  context_->setTileSize(size);
  configurationImage();
}

// Once the tiles are cut, fit owns the frame. Before that, the transform is reset first so the
// base setFrame is not skewed by an earlier scale. A non-finite frame is only stored in box_.
void MZLView::setFrame(const cg::Rect& frame) {
  box_ = frame;
  if (cutReady_) {
    fit();
    return;
  }
  setTransform(cg::AffineTransform::identity());
  if (finite(frame)) ui::View::setFrame(frame);
  // An image that arrived while the box was empty is cut now.
  if (waitingForSize_ && hasSize(box_)) configurationImage();
}

// Example: box 300×200 and picture 1200×400 give s = min(0.25, 0.5, 1) = 0.25, so the picture
// shows as 300×100, centred. A smaller picture keeps s = 1 and is never enlarged.
bool MZLView::fit() {
  cg::Rect picture = context_->imageBounds();
  if (!hasSize(box_) || !hasSize(picture)) {
    drawsTiles_ = false;
    setTransform(cg::AffineTransform::identity());
    // A non-finite box falls back to the zero rectangle.
    ui::View::setFrame(finite(box_) ? box_ : cg::Rect::zero());
    return false;
  }
  MZLTiledLayer& layer = tiledLayer();
  // At scale 1 the layer's tile grid is in picture pixels, which matches the context's lookup,
  // since it divides the tile size by contentsScale.
  layer.setContentsScale(1);
  layer.setTileSize(context_->tileSize());
  setBounds(picture);
  double s = std::min({box_.width() / picture.width(), box_.height() / picture.height(), 1.0});
  setTransform(cg::AffineTransform::makeScale(s, s));
  setCenter({box_.midX(), box_.midY()});
  // The layer is redrawn only on the first fit after a cut; later refits only change the
  // transform.
  if (!drawsTiles_) {
    drawsTiles_ = true;
    layer.setNeedsDisplay();
  }
  return true;
}

void MZLView::configurationImage() {
  if (!image_) return;
  // Drawing stops and setFrame stops refitting until the new cut lands.
  drawsTiles_ = false;
  cutReady_ = false;
  if (!hasSize(box_)) {
    waitingForSize_ = true;
    return;
  }
  waitingForSize_ = false;
  // The view is held weakly, so a view freed during the cut is not kept alive and its completion
  // does nothing.
  std::weak_ptr<MZLView> weak = sharedAs<MZLView>();
  context_->configurationcontextWithImage(image_, [weak] {
    auto self = weak.lock();
    if (!self) return;
    self->cutReady_ = true;
    self->fit();
  });
}
// The layer's own tiles are drawn, and only while drawsTiles_ is set.
void MZLView::drawLayer(ca::Layer& layer, cg::Context& context) {
  if (drawsTiles_ && &layer == this->layer().get()) context_->drawLayer(layer, context);
}
