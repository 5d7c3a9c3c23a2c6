#pragma once

#include <memory>

#include "platform/coreimage/Image.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Rect.h"

namespace gles {
class Context;
}
namespace av {
class PixelBuffer;
}
namespace mtl {
class Device;
class Texture;
}  // namespace mtl

namespace ci {

struct ContextOptions {
  bool useSoftwareRenderer = false;
  // Working and output colour spaces; off (the device's NSNull) renders the stored values.
  bool colorManagement = false;
};

// Renders images on the CPU, either to new bitmaps or into a drawing context it was made on.
// Holds no per-render state, so one context may render from several threads at once.
class Context {
 public:
  static std::shared_ptr<Context> contextWithOptions(ContextOptions options = {});
  static std::shared_ptr<Context> contextWithCGContext(std::shared_ptr<cg::Context> context,
                                                       ContextOptions options = {});
  // nullptr when the engine offers no such renderer (see Renderers.h).
  static std::shared_ptr<Context> contextWithEAGLContext(std::shared_ptr<gles::Context> context,
                                                         ContextOptions options = {});
  static std::shared_ptr<Context> contextWithMTLDevice(std::shared_ptr<mtl::Device> device,
                                                       ContextOptions options = {});

  const ContextOptions& options() const { return options_; }
  const std::shared_ptr<cg::Context>& CGContext() const { return cgContext_; }
  const std::shared_ptr<gles::Context>& EAGLContext() const { return eaglContext_; }
  const std::shared_ptr<mtl::Device>& MTLDevice() const { return device_; }

  // The pixels of `fromRect` of the image; nullptr for no image or an empty rectangle.
  cg::ImageRef createCGImage(const ImageRef& image, const cg::Rect& fromRect) const;
  // Draws `fromRect` of the image into `inRect` of the drawing context this context was made on,
  // or of the framebuffer its OpenGL ES context has bound (y-up pixels); nothing without one.
  void drawImage(const ImageRef& image, const cg::Rect& inRect, const cg::Rect& fromRect) const;
  // The same into any drawing context.
  void drawImage(const ImageRef& image, cg::Context& into, const cg::Rect& inRect,
                 const cg::Rect& fromRect) const;
  // Replaces the pixels of a frame (BGRA or 4:2:0) with `bounds` of the image (frame pixel
  // (0, 0) is the bounds' top-left corner); false for a size other than the bounds'.
  bool render(const ImageRef& image, av::PixelBuffer& buffer, const cg::Rect& bounds) const;
  // Replaces the texture's pixels with `bounds` of the image (texture pixel (0, 0) is the
  // bounds' top-left corner).
  void render(const ImageRef& image, mtl::Texture& texture, const cg::Rect& bounds) const;

 private:
  explicit Context(ContextOptions options) : options_(options) {}

  ContextOptions options_;
  std::shared_ptr<cg::Context> cgContext_;
  std::shared_ptr<gles::Context> eaglContext_;
  std::shared_ptr<mtl::Device> device_;
};

}  // namespace ci
