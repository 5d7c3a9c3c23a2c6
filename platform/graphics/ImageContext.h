#pragma once

#include <memory>

#include "platform/graphics/Context.h"
#include "platform/graphics/Size.h"

namespace ui {

class Image;

// The device's current-context stack and image contexts. The stack belongs to the calling thread,
// as on the device, so background drawing never sees the main thread's contexts.

// What a scale of 0 means: the main screen's scale. The UIKit layer sets it from the device
// profile; 1 until then and after a reset.
double mainScreenScale();
void setMainScreenScale(double scale);

// Pushes a new top-down image context of `size` points; a scale of 0 takes the main screen's.
// A size with no pixels pushes nothing.
void GraphicsBeginImageContextWithOptions(cg::Size size, bool opaque, double scale);
void GraphicsBeginImageContext(cg::Size size);  // not opaque, scale 1
// The current image context's pixels with its scale; nullptr when the top is not an image
// context.
std::shared_ptr<Image> GraphicsGetImageFromCurrentImageContext();
// Pops the current context when it is an image context.
void GraphicsEndImageContext();

std::shared_ptr<cg::Context> GraphicsGetCurrentContext();
void GraphicsPushContext(std::shared_ptr<cg::Context> context);
void GraphicsPopContext();

}  // namespace ui
