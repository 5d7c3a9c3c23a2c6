/*
 * Draws a resize handle. If an image is set, the image fills the image rectangle and nothing else
 * is drawn. Otherwise the handle draws an optional rounded fill in its colour and two grey grips.
 * Each setter stores its value and asks for a redraw. The image rectangle starts as the bounds
 * given at construction.
 */
#include "editor/video/MZResizeImageControl.h"

#include <utility>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"

MZResizeImageControl::MZResizeImageControl(const cg::Rect& frame)
    : MZResizeControl(frame), imageRect_(bounds()) {
  setKitClassName("MZResizeImageControl");
}

void MZResizeImageControl::setImage(std::shared_ptr<ui::Image> image) {
  image_ = std::move(image);
  setNeedsDisplay();
}

void MZResizeImageControl::setColor(std::optional<ui::Color> color) {
  color_ = color;
  setNeedsDisplay();
}

void MZResizeImageControl::setImageRect(const cg::Rect& rect) {
  imageRect_ = rect;
  setNeedsDisplay();
}

// The rectangle passed in is ignored and the whole handle is redrawn. An image takes precedence,
// so a colour set alongside an image is never shown.
void MZResizeImageControl::drawRect(const cg::Rect&) {
  if (image_) {
    image_->drawInRect(imageRect_);
    return;
  }
  auto context = ui::GraphicsGetCurrentContext();
  if (!context) return;
  const cg::Rect& r = imageRect_;
  if (color_) {
    context->setFillColor(*color_);
    ui::BezierPath::bezierPathWithRoundedRect(r, 3).fill(*context);
  }
  constexpr double kGripWidth = 1.5, kGripHeight = 15;
  context->setFillColor(ui::Color::colorWithWhite(0.5, 1));
  // The grip is centred on the rectangle's height, not its origin. For a height of 44 this gives y
  // = (44 - 15) / 2 = 14.5.
  const double y = (r.height() - kGripHeight) * 0.5;
  // The grips are centred on the one-third and two-thirds lines, because 0.75 is half of the 1.5
  // grip width. For a rectangle at x 0 and 30 wide, the grips start at 9.25 and 19.25.
  const double x = r.minX() + r.width() / 3 - 0.75;
  for (double gripX : {x, x + r.width() / 3}) {
    ui::BezierPath::bezierPathWithRoundedRect(cg::Rect::make(gripX, y, kGripWidth, kGripHeight), 1)
        .fill(*context);
  }
}
