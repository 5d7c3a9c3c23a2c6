#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/UIImage.h"

// Image operations the picker, the plug-ins' crop results and the editors share: upright,
// fit, fill, crop, merge, rotate, a pixel's colour, mosaic and blur. Stateless; any thread.
namespace UIImage_MZBlurryBrush {

// The image redrawn upright at scale 1 (point size as pixels), or the image when already up.
std::shared_ptr<ui::Image> MZME_fixOrientation(const std::shared_ptr<ui::Image>& image);
// The transform that turns a bitmap of `size` upright for the orientation.
cg::AffineTransform MZME_exchangeOrientation(ui::ImageOrientation orientation, cg::Size size);
// The size scaled by the smaller side ratio (or the larger, to fill), sides rounded up. A size
// with a zero side is returned unchanged.
cg::Size MZME_scaleImageSizeBySize(cg::Size size, cg::Size targetSize, bool isBoth);
// An image of the target size with the image centred inside, transparent bands around it.
std::shared_ptr<ui::Image> MZME_scaleToFitSize(const std::shared_ptr<ui::Image>& image,
                                               cg::Size size);
// The image stretched to the target size.
std::shared_ptr<ui::Image> MZME_scaleToFillSize(const std::shared_ptr<ui::Image>& image,
                                                cg::Size size);
// The bitmap's pixels inside the rectangle, with the image's scale and orientation; nullptr
// when nothing is left.
std::shared_ptr<ui::Image> MZME_cropInRect(const std::shared_ptr<ui::Image>& image,
                                           const cg::Rect& rect);
// The image with the others drawn over it, each at the top-left at its own size.
std::shared_ptr<ui::Image> MZME_mergeimages(const std::shared_ptr<ui::Image>& image,
                                            const std::vector<std::shared_ptr<ui::Image>>& images);
// The images drawn over each other on a canvas of the first one's size.
std::shared_ptr<ui::Image> MZME_mergeimages(const std::vector<std::shared_ptr<ui::Image>>& images);
// The bitmap rotated on a canvas grown to hold it (scale 1).
std::shared_ptr<ui::Image> MZME_imageRotatedByRadians(const std::shared_ptr<ui::Image>& image,
                                                      double radians);
// The colour at a point of the image (premultiplied components / 255); nothing outside it.
std::optional<ui::Color> colorAtPixel(const std::shared_ptr<ui::Image>& image, cg::Point point);
// Cells of `level` pixels taking the colour of their top-left pixel; the last row and column
// keep theirs. Opaque, at the main screen's scale.
std::shared_ptr<ui::Image> MZME_transToMosaicLevel(const std::shared_ptr<ui::Image>& image,
                                                   unsigned level);
// Three box blurs of the radius (in points) and a 1.4 saturation; nullptr (logged) for a side
// below one point or an image without a bitmap.
std::shared_ptr<ui::Image> MZME_transToBlurLevel(const std::shared_ptr<ui::Image>& image,
                                                 unsigned radius);

// The saturation matrix in 1/256 steps, rows for the blue, green, red and alpha inputs.
std::array<std::array<std::int16_t, 4>, 4> saturationMatrix(float saturation);

}  // namespace UIImage_MZBlurryBrush
