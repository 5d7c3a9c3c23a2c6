#pragma once

#include <memory>

#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

namespace gles {
class Context;
}

namespace glk {

class View;

class ViewDelegate {
 public:
  virtual ~ViewDelegate() = default;
  // Draws into the view's framebuffer, which is bound to the view's context meanwhile.
  virtual void glkView_drawInRect(View& view, const cg::Rect& rect) = 0;
};

// A view that shows what its delegate draws through an OpenGL ES context. The framebuffer is a
// CPU bitmap of the bounds times the content scale, made at each draw, so screenshots show it.
// Main thread.
class View : public ui::View {
 public:
  View(const cg::Rect& frame, std::shared_ptr<gles::Context> context);

  const std::shared_ptr<gles::Context>& context() const { return context_; }
  std::shared_ptr<ViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ViewDelegate> delegate) { delegate_ = std::move(delegate); }
  double contentScaleFactor() const { return contentScaleFactor_; }
  void setContentScaleFactor(double scale) { contentScaleFactor_ = scale > 0 ? scale : 1; }

  void drawRect(const cg::Rect& rect) override;

 private:
  std::shared_ptr<gles::Context> context_;
  std::weak_ptr<ViewDelegate> delegate_;
  double contentScaleFactor_ = 1;
};

}  // namespace glk
