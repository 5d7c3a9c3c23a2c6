#pragma once

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Rect.h"

namespace ct {

// The device's frame-based text drawing: the size a text needs within constraints, and drawing
// the text into a frame of a y-up user space (first line at the frame's top, the max-y edge).
// Built on the same layout as the UIKit text functions. Plain value; any thread.
class Framesetter {
 public:
  explicit Framesetter(ns::AttributedString text) : text_(std::move(text)) {}

  // Zero for empty text; a constraint of 0 or less (or infinite) is unlimited.
  cg::Size suggestFrameSizeWithConstraints(cg::Size constraints) const;
  void drawFrame(cg::Context& context, const cg::Rect& frame) const;

 private:
  ns::AttributedString text_;
};

}  // namespace ct
