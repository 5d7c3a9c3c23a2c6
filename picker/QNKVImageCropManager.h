#pragma once

#include <memory>

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/Rect.h"

namespace ui {
class Image;
class ImageView;
class View;
}  // namespace ui

// The picker's crop-mode helpers: the shade outside the crop frame, the visible part of a
// zoomed and panned image view cut out at the crop's size times the screen scale, and the
// circle clip. Stateless; main thread.
class QNKVImageCropManager {
 public:
  // Adds to `view`'s layer a half-opacity black shade over the whole screen except the crop
  // rectangle, or the circle of the crop's width round `containerView`'s centre.
  static void overlayClippingWithView(ui::View& view, const cg::Rect& cropRect,
                                      const ui::View& containerView, bool needCircleCrop);
  // Nothing when the image view shows no image.
  static std::shared_ptr<ui::Image> cropImageView(const ui::ImageView& imageView,
                                                  const cg::Rect& rect, double zoomScale,
                                                  const ui::View& containerView);
  static cg::ImageRef newTransformedImage(const cg::AffineTransform& transform,
                                          const cg::ImageRef& sourceImage, cg::Size sourceSize,
                                          double outputWidth, cg::Size cropSize,
                                          cg::Size imageViewSize);
  static cg::ImageRef newScaledImage(const cg::ImageRef& source, cg::Size size);
  // Transparent outside the ellipse inscribed in the image's bounds.
  static std::shared_ptr<ui::Image> circularClipImage(const std::shared_ptr<ui::Image>& image);
};
