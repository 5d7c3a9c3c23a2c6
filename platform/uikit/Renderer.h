#pragma once

#include <memory>

#include "platform/graphics/Context.h"
#include "platform/graphics/UIImage.h"

namespace ca {
class Layer;
}

namespace ui {

class View;

// Draws layer trees as the screen would show them: background, contents image placed by its
// gravity, custom drawing (made the current context), shape and gradient layers, sublayers by
// z position, clipping to rounded bounds, border, opacity, shadow, transforms and masks. Model
// values are drawn (animations only keep time). Used for snapshots and screenshots. Views and
// screenshots: main thread; a layer tree nobody changes meanwhile may be drawn on any thread.
class Renderer {
 public:
  // Draws `layer` and its sublayers into `context`, the layer's bounds coordinates mapped by the
  // context's current transform.
  static void renderLayerInContext(ca::Layer& layer, const std::shared_ptr<cg::Context>& context);
  // An image of the layer's bounds at `scale` pixels per point (0: the screen's).
  static std::shared_ptr<Image> imageOfLayer(ca::Layer& layer, double scale = 0,
                                             bool opaque = false);
  // An image of the view after a layout pass.
  static std::shared_ptr<Image> imageOfView(View& view, double scale = 0);
  // The whole screen: every visible window by level, each at its frame.
  static std::shared_ptr<Image> screenshot(double scale = 0);
};

}  // namespace ui
