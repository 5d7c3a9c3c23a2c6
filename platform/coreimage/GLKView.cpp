/*
 * Draws a view by binding a new CPU bitmap as the framebuffer of its OpenGL ES context and making
 * that context current while the delegate draws. It then unbinds the bitmap, restores the previous
 * current context, and draws the bitmap into the current UI graphics context over the view's
 * bounds.
 */
#include "platform/coreimage/GLKView.h"

#include <cmath>

#include "platform/coreimage/GLES.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"

namespace glk {

View::View(const cg::Rect& frame, std::shared_ptr<gles::Context> context)
    : ui::View(frame), context_(std::move(context)) {}

void View::drawRect(const cg::Rect& rect) {
  (void)rect;
  auto delegate = delegate_.lock();
  auto target = ui::GraphicsGetCurrentContext();
  cg::Rect b = bounds();
  // The pixel size is the bounds times the scale, rounded up: 50.2 points at scale 2 gives 101
  // pixels.
  int width = static_cast<int>(std::ceil(b.width() * contentScaleFactor_));
  int height = static_cast<int>(std::ceil(b.height() * contentScaleFactor_));
  if (!delegate || !context_ || !target || width <= 0 || height <= 0) return;
  auto framebuffer = cg::Context::createBitmap(width, height);
  if (!framebuffer) return;
  auto previous = gles::Context::currentContext();
  // While the delegate draws, the context is current and has the bitmap bound, so a filter context
  // drawing without a target lands in this bitmap.
  gles::Context::setCurrentContext(context_);
  context_->bindFramebuffer(framebuffer);
  delegate->glkView_drawInRect(*this, b);
  // Unbinding and restoring the previous context stops later draws from reaching this bitmap and
  // keeps drawing on this thread from changing which context is current.
  context_->bindFramebuffer(nullptr);
  gles::Context::setCurrentContext(previous);
  // Passing the scale factor makes the image measure the bounds in points, so it fills them
  // exactly.
  ui::Image::imageWithCGImage(framebuffer->makeImage(), contentScaleFactor_)
      ->drawInRect(*target, b);
}

}  // namespace glk
