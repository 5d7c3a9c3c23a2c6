/*
 * Makes filter contexts tied to nothing, to a drawing context, to an OpenGL ES context or to a
 * Metal device. Every context renders on the CPU through the image's own rendering of a rectangle.
 * The stored target only decides where drawImage sends pixels when no target is passed. All
 * drawing goes through createCGImage, and frames go through the image's frame renderer.
 */
#include "platform/coreimage/Context.h"

#include "platform/avfoundation/PixelBuffer.h"
#include "platform/coreimage/GLES.h"
#include "platform/coreimage/Metal.h"
#include "platform/coreimage/Renderers.h"

namespace ci {

std::shared_ptr<Context> Context::contextWithOptions(ContextOptions options) {
  return std::shared_ptr<Context>(new Context(options));
}

std::shared_ptr<Context> Context::contextWithCGContext(std::shared_ptr<cg::Context> context,
                                                       ContextOptions options) {
  // The drawing-context and OpenGL ES factories check the engine's renderer list first. They
  // return nullptr, before any context is made, when the engine lacks that renderer.
  if (!availableRenderers().cgContext) return nullptr;
  auto made = std::shared_ptr<Context>(new Context(options));
  made->cgContext_ = std::move(context);
  return made;
}

std::shared_ptr<Context> Context::contextWithEAGLContext(std::shared_ptr<gles::Context> context,
                                                         ContextOptions options) {
  if (!availableRenderers().eagl) return nullptr;
  auto made = std::shared_ptr<Context>(new Context(options));
  made->eaglContext_ = std::move(context);
  return made;
}

std::shared_ptr<Context> Context::contextWithMTLDevice(std::shared_ptr<mtl::Device> device,
                                                       ContextOptions options) {
  // A null device also gives nullptr here, while the other factories accept a null context.
  if (!availableRenderers().metal || !device) return nullptr;
  auto made = std::shared_ptr<Context>(new Context(options));
  made->device_ = std::move(device);
  return made;
}

cg::ImageRef Context::createCGImage(const ImageRef& image, const cg::Rect& fromRect) const {
  if (!image) return nullptr;
  return image->renderRect(fromRect);
}

void Context::drawImage(const ImageRef& image, const cg::Rect& inRect,
                        const cg::Rect& fromRect) const {
  // A drawing context takes precedence over an OpenGL ES one. With neither, or with no framebuffer
  // bound, nothing is drawn.
  if (cgContext_) {
    drawImage(image, *cgContext_, inRect, fromRect);
  } else if (eaglContext_ && eaglContext_->boundFramebuffer()) {
    drawImage(image, *eaglContext_->boundFramebuffer(), inRect, fromRect);
  }
}

void Context::drawImage(const ImageRef& image, cg::Context& into, const cg::Rect& inRect,
                        const cg::Rect& fromRect) const {
  cg::ImageRef pixels = createCGImage(image, fromRect);
  if (pixels) into.drawImage(inRect, *pixels);
}

bool Context::render(const ImageRef& image, av::PixelBuffer& buffer, const cg::Rect& bounds) const {
  // The bounds are snapped to whole pixels before the frame renders. A null image returns false
  // without touching the buffer.
  return image && image->renderRectIntoFrame(bounds.integral(), buffer);
}

void Context::render(const ImageRef& image, mtl::Texture& texture, const cg::Rect& bounds) const {
  const auto& bitmap = texture.bitmap();
  cg::ImageRef pixels = createCGImage(image, bounds);
  if (!bitmap || !pixels) return;
  // The Copy blend replaces the old pixels, alpha included, instead of compositing over them.
  // Saving and restoring the graphics state keeps that blend mode out of later drawing on the same
  // bitmap.
  bitmap->saveGState();
  bitmap->setBlendMode(cg::BlendMode::Copy);
  // The bitmap's y runs up, so the image's top goes at the top of the texture: for a 100-high
  // texture and a 60-high image, the drawn rows are y 40 to 100.
  cg::Rect target =
      cg::Rect::make(0, texture.height() - pixels->height(), pixels->width(), pixels->height());
  bitmap->drawImage(target, *pixels);
  bitmap->restoreGState();
}

}  // namespace ci
