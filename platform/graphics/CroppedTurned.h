#pragma once

#include "platform/graphics/CGImage.h"
#include "platform/graphics/Rect.h"

namespace cg {

// The pixels inside `rect` (made integral and intersected with the bounds, as croppedToRect
// does) turned by `quarterTurns` clockwise (negative: counter-clockwise), written once: the
// crop is never copied on its own. nullptr when nothing is left. Any thread.
ImageRef croppedAndTurned(const Image& image, const Rect& rect, int quarterTurns);

}  // namespace cg
