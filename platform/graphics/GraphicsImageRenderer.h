#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/Context.h"
#include "platform/graphics/Size.h"

namespace ui {

class Image;

struct GraphicsImageRendererFormat {
  double scale = 0;  // 0: the main screen's scale
  bool opaque = false;
};

// Draws images of one size: each call makes a fresh top-down context, makes it current while the
// actions run, and returns its pixels as an image with the format's scale. Any thread.
class GraphicsImageRenderer {
 public:
  explicit GraphicsImageRenderer(cg::Size size, GraphicsImageRendererFormat format = {});

  cg::Size size() const { return size_; }
  const GraphicsImageRendererFormat& format() const { return format_; }

  // nullptr when the size holds no pixels.
  std::shared_ptr<Image> imageWithActions(const std::function<void(cg::Context&)>& actions) const;

 private:
  cg::Size size_;
  GraphicsImageRendererFormat format_;
};

}  // namespace ui
