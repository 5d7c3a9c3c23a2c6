#pragma once

#include <memory>

#include "platform/graphics/CGImage.h"

namespace ui {
class Image;
}

// Forced decoding: images redrawn upright into fresh bitmaps, so later drawing needs no decoding.
// Any thread.

// The source redrawn upright (orientation: the device's image orientation number) into a new
// bitmap of the target size in pixels (mode 2 fills it, any other mode fits inside); no target
// size keeps the pixel size. nullptr for no source or an empty one.
cg::ImageRef MZCGImageCreateRedrawn(const cg::ImageRef& source, unsigned long mode, int orientation,
                                    double targetWidth, double targetHeight);
// A decoded copy at the same pixel size.
cg::ImageRef MZCGImageCreateDecodedCopy(const cg::ImageRef& source);
// nullptr for no image, an animated one or one without a bitmap; the orientation is not applied.
cg::ImageRef MZCGImageCreateDecodedFromImage(const std::shared_ptr<ui::Image>& image);
// A decoded image with the input's scale and orientation (sharing the input's pixels, which are
// decoded already), or the input itself when it cannot be.
std::shared_ptr<ui::Image> MZDecodedImage(const std::shared_ptr<ui::Image>& image);
