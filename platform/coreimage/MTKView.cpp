/*
 * Lets a delegate draw into a bitmap-backed drawable each time the view renders, then shows the
 * image last presented. currentDrawable makes one drawable per draw, sized to the bounds times the
 * scale and cleared to the clear colour. Drawable::present turns its bitmap into the view's
 * presented image through a weak link. drawRect calls the delegate, drops that drawable and draws
 * the presented image into the bounds.
 */
#include "platform/coreimage/MTKView.h"

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"

namespace mtk {

void Drawable::present() {
  // If the view is already gone, presenting does nothing.
  if (auto view = view_.lock()) view->presented_ = texture_->bitmap()->makeImage();
}

View::View(const cg::Rect& frame, std::shared_ptr<mtl::Device> device)
    : ui::View(frame), device_(std::move(device)) {}

cg::Size View::drawableSize() const {
  cg::Rect b = bounds();
  // Rounds up so the bitmap covers the scaled bounds: bounds 10.3 x 4 at scale 3 give 30.9 x 12,
  // so 31 x 12.
  return {std::ceil(b.width() * contentScaleFactor_), std::ceil(b.height() * contentScaleFactor_)};
}

std::shared_ptr<Drawable> View::currentDrawable() {
  // Repeated calls within one draw return the same drawable until drawRect drops it.
  if (drawable_) return drawable_;
  cg::Size size = drawableSize();
  auto bitmap =
      cg::Context::createBitmap(static_cast<int>(size.width), static_cast<int>(size.height));
  if (!bitmap) return nullptr;
  bitmap->setFillColor(clearColor_);
  bitmap->fillRect(cg::Rect::make(0, 0, size.width, size.height));
  drawable_ = std::make_shared<Drawable>(std::weak_ptr<View>(sharedAs<View>()),
                                         std::make_shared<mtl::Texture>(bitmap));
  return drawable_;
}

void View::releaseDrawables() {
  drawable_.reset();
  presented_.reset();
}

void View::drawRect(const cg::Rect& rect) {
  (void)rect;
  auto target = ui::GraphicsGetCurrentContext();
  if (!target) return;
  if (auto delegate = delegate_.lock()) {
    delegate->drawInMTKView(*this);
    drawable_.reset();  // one drawable per draw
  }
  if (presented_) {
    ui::Image::imageWithCGImage(presented_, contentScaleFactor_)->drawInRect(*target, bounds());
  }
}

}  // namespace mtk
