/*
 * Runs a drawing callback on a fresh image context at the format's scale and returns that
 * context's pixels as an image of the same scale.
 */
#include "platform/graphics/GraphicsImageRenderer.h"

#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"

namespace ui {

GraphicsImageRenderer::GraphicsImageRenderer(cg::Size size, GraphicsImageRendererFormat format)
    : size_(size), format_(format) {}

std::shared_ptr<Image> GraphicsImageRenderer::imageWithActions(
    const std::function<void(cg::Context&)>& actions) const {
  // A scale of 0 or less falls back to the main screen's scale.
  double scale = format_.scale > 0 ? format_.scale : mainScreenScale();
  auto context = cg::Context::createImageContext(size_, format_.opaque, scale);
  if (!context) return nullptr;
  GraphicsPushContext(context);
  if (actions) actions(*context);
  GraphicsPopContext();
  return Image::imageWithCGImage(context->makeImage(), scale);
}

}  // namespace ui
