#pragma once

#include <memory>

#include "platform/coreimage/Metal.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"

namespace mtk {

class View;

class ViewDelegate {
 public:
  virtual ~ViewDelegate() = default;
  virtual void drawInMTKView(View& view) = 0;
  virtual void mtkView_drawableSizeWillChange(View& view, cg::Size size) {
    (void)view;
    (void)size;
  }
};

// A drawable of the view: a texture that shows on the view once presented.
class Drawable : public mtl::Drawable {
 public:
  Drawable(std::weak_ptr<View> view, std::shared_ptr<mtl::Texture> texture)
      : view_(std::move(view)), texture_(std::move(texture)) {}
  const std::shared_ptr<mtl::Texture>& texture() const { return texture_; }
  void present() override;

 private:
  std::weak_ptr<View> view_;
  std::shared_ptr<mtl::Texture> texture_;
};

// A view its delegate draws through a Metal device. A CPU stand-in: the delegate draws when the
// view is rendered (as a paused view that redraws on setNeedsDisplay does); the last presented
// drawable is what it shows. Main thread.
class View : public ui::View {
 public:
  View(const cg::Rect& frame, std::shared_ptr<mtl::Device> device);

  const std::shared_ptr<mtl::Device>& device() const { return device_; }
  std::shared_ptr<ViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ViewDelegate> delegate) { delegate_ = std::move(delegate); }
  double contentScaleFactor() const { return contentScaleFactor_; }
  void setContentScaleFactor(double scale) { contentScaleFactor_ = scale > 0 ? scale : 1; }
  ui::Color clearColor() const { return clearColor_; }
  void setClearColor(ui::Color color) { clearColor_ = color; }
  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }
  bool enableSetNeedsDisplay() const { return enableSetNeedsDisplay_; }
  void setEnableSetNeedsDisplay(bool enable) { enableSetNeedsDisplay_ = enable; }
  bool framebufferOnly() const { return framebufferOnly_; }
  void setFramebufferOnly(bool only) { framebufferOnly_ = only; }

  cg::Size drawableSize() const;
  // A fresh drawable, cleared to the clear colour, for the current draw.
  std::shared_ptr<Drawable> currentDrawable();
  void releaseDrawables();

  void drawRect(const cg::Rect& rect) override;

 private:
  friend class Drawable;

  std::shared_ptr<mtl::Device> device_;
  std::weak_ptr<ViewDelegate> delegate_;
  double contentScaleFactor_ = 1;
  ui::Color clearColor_ = ui::Color::clearColor();
  bool paused_ = false;
  bool enableSetNeedsDisplay_ = false;
  bool framebufferOnly_ = true;
  std::shared_ptr<Drawable> drawable_;
  cg::ImageRef presented_;
};

}  // namespace mtk
