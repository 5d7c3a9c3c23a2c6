#pragma once

#include "platform/uikit/View.h"

namespace ui {

enum class BlurEffectStyle { Light = 1, Dark = 2 };

// A blurred backdrop, shown as a flat tint of its style (what is behind shows through it).
// Main thread.
class VisualEffectView : public View {
 public:
  explicit VisualEffectView(BlurEffectStyle style, const cg::Rect& frame = {});
  BlurEffectStyle style() const { return style_; }

 private:
  BlurEffectStyle style_;
};

}  // namespace ui
