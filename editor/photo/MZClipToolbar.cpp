/*
 * Provides the crop screen's toolbar: a translucent dark strip with cancel and confirm buttons at
 * the ends and reset, optional rotate and optional aspect-ratio buttons spaced between them. Its
 * buttons are built once, on the first move into a superview, from the frame width and data source
 * at that moment. The reset, rotate and aspect-ratio icons are drawn in code, in white and in a
 * green highlight. Each tap goes through a weakly held target into buttonTapped, which records the
 * tapped frame and tells the delegate. A crop size in the image manager's gallery option keeps
 * reset enabled whatever setEnableReset is given.
 */
#include "editor/photo/MZClipToolbar.h"

#include <numbers>

#include "editor/toolkit/VexlorEditing.h"
#include "picker/PGGalleryOption.h"
#include "picker/QNKVImageManager.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"

namespace {

constexpr double kButtonSide = 44;
constexpr double kToolbarMargin = 10;
// The standard cubic approximation of a quarter circle: control points at this share of the
// radius along the tangents.
constexpr double kQuarterArc = 0.5522847498307936;

// Crops to a fixed size only when the option exists and both crop sides are at least 1.
bool cropsToSize() {
  auto option = QNKVImageManager::manager()->option;
  return option && option->cropWidth() >= 1 && option->cropHeight() >= 1;
}

// Scales the ink's own alpha rather than replacing it: an opaque ink at 0.553 becomes 0.553 alpha.
ui::Color withAlpha(const ui::Color& ink, double alpha) {
  return ui::Color::colorWithRed(ink.red(), ink.green(), ink.blue(), ink.alpha() * alpha);
}

// Draws into a new image context of `size` at the main screen's scale.
template <typename Draw>
std::shared_ptr<ui::Image> drawn(cg::Size size, Draw draw) {
  ui::GraphicsBeginImageContextWithOptions(size, false, 0);
  auto context = ui::GraphicsGetCurrentContext();
  if (!context) return nullptr;
  draw(*context);
  // The image is taken before the context is ended, since ending it drops the drawing.
  auto image = ui::GraphicsGetImageFromCurrentImageContext();
  ui::GraphicsEndImageContext();
  return image;
}

void fillTriangle(cg::Context& c, cg::Point a, cg::Point b, cg::Point d) {
  c.beginPath();
  c.moveToPoint(a.x, a.y);
  c.addLineToPoint(b.x, b.y);
  c.addLineToPoint(d.x, d.y);
  c.closePath();
  c.fillPath();
}

// Same pixels and scale, shown flipped left to right through the orientation alone.
std::shared_ptr<ui::Image> upMirrored(const std::shared_ptr<ui::Image>& image) {
  if (!image) return nullptr;
  return ui::Image::imageWithCGImage(image->CGImage(), image->scale(),
                                     ui::ImageOrientation::UpMirrored);
}

}  // namespace

MZClipToolbar::MZClipToolbar(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZClipToolbar");
}

// Detaching (a null superview) does nothing, and needInit_ keeps later attachments from adding a
// second set of buttons.
void MZClipToolbar::willMoveToSuperview(ui::View* newSuperview) {
  ui::View::willMoveToSuperview(newSuperview);
  if (newSuperview && needInit_) {
    needInit_ = false;
    setupButtons();
  }
}

// Before setup only the flag is stored, and setupButtons applies it; a crop size forces enabled
// over `enable`.
void MZClipToolbar::setEnableReset(bool enable) {
  enableReset_ = enable;
  auto reset = resetButton();
  if (reset) reset->setEnabled(enable);
  if (cropsToSize()) {
    enableReset_ = true;
    if (reset) reset->setEnabled(true);
  }
}

// Stored so that a clamp button built later starts in this state.
void MZClipToolbar::setSelectAspectRatio(bool select) {
  selectAspectRatio_ = select;
  if (auto clamp = clampButton()) clamp->setSelected(select);
}

std::shared_ptr<ui::Image> MZClipToolbar::rotateCCWImageWithColor(const ui::Color& ink) {
  const cg::Size size{18, 21};
  auto drawing = drawn(size, [&](cg::Context& c) {
    c.setFillColor(ink);
    // A solid block with an arrowhead and an arc rising from it, turned and mirrored below.
    c.fillRect(cg::Rect::make(0, 9, 12, 12));
    fillTriangle(c, {5, 3}, {10, 6}, {10, 0});
    c.setStrokeColor(ink);
    c.setLineWidth(1);
    c.beginPath();
    c.moveToPoint(10, 3);
    c.addCurveToPoint(15, 3, 17.5, 5.91, 17.5, 11);
    c.strokePath();
  });
  if (!drawing || !drawing->CGImage()) return nullptr;
  // Turned by half a turn through the context's own image drawing, as the bar has always shown it.
  auto turned = drawn(size, [&](cg::Context& c) {
    c.translateCTM(size.width, size.height);
    c.rotateCTM(std::numbers::pi);
    c.drawImage(cg::Rect{{0, 0}, size}, *drawing->CGImage());
  });
  // The half turn and the mirror together flip the drawing top to bottom.
  return upMirrored(turned);
}

std::shared_ptr<ui::Image> MZClipToolbar::resetImageWithColor(const ui::Color& ink) {
  auto image = drawn({22, 18}, [&](cg::Context& c) {
    c.setFillColor(ink);
    // A ring centred at (13, 9) with radii 9 and 7, so 2 points thick, drawn three quarters round
    // and left open at the upper left.
    const double cx = 13, cy = 9, outer = 9, inner = 7;
    const double ko = outer * kQuarterArc, ki = inner * kQuarterArc;
    c.beginPath();
    // Outer edge from the bottom, round the right and the top to the left.
    c.moveToPoint(cx, cy + outer);
    c.addCurveToPoint(cx + ko, cy + outer, cx + outer, cy + ko, cx + outer, cy);
    c.addCurveToPoint(cx + outer, cy - ko, cx + ko, cy - outer, cx, cy - outer);
    c.addCurveToPoint(cx - ko, cy - outer, cx - outer, cy - ko, cx - outer, cy);
    // Cut radially at the left, then back along the inner edge.
    c.addLineToPoint(cx - inner, cy);
    c.addCurveToPoint(cx - inner, cy - ki, cx - ki, cy - inner, cx, cy - inner);
    c.addCurveToPoint(cx + ki, cy - inner, cx + inner, cy - ki, cx + inner, cy);
    c.addCurveToPoint(cx + inner, cy + ki, cx + ki, cy + inner, cx, cy + inner);
    c.closePath();
    c.fillPath();
    // The arrowhead sits across the ring's cut end at the left.
    fillTriangle(c, {5, 15}, {10, 9}, {0, 9});
  });
  return upMirrored(image);
}

std::shared_ptr<ui::Image> MZClipToolbar::clampImageWithColor(const ui::Color& ink) {
  return drawn({22, 16}, [&](cg::Context& c) {
    c.setFillColor(ink);
    // A solid square with two strips beside it at lower alphas, drawn straight with no mirroring.
    c.fillRect(cg::Rect::make(0, 3, 13, 13));
    c.setFillColor(withAlpha(ink, 0.553));
    c.fillRect(cg::Rect::make(0, 0, 22, 2));
    c.fillRect(cg::Rect::make(19, 2, 3, 14));
    c.setFillColor(withAlpha(ink, 0.773));
    c.fillRect(cg::Rect::make(14, 3, 4, 13));
  });
}

std::shared_ptr<ui::Button> MZClipToolbar::addButton(const cg::Rect& frame,
                                                     const std::shared_ptr<ui::Image>& normal,
                                                     const std::shared_ptr<ui::Image>& highlighted,
                                                     Action action) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button->setFrame(frame);
  button->setImage(normal, ui::kControlStateNormal);
  button->setImage(highlighted, ui::kControlStateHighlighted);
  // The highlighted image also serves the selected state, so a selected clamp button shows green.
  button->setImage(highlighted, ui::kControlStateSelected);
  // shared_from_this needs the toolbar to be held by a shared_ptr when buttons are added. The weak
  // capture means a tap after the toolbar is gone does nothing.
  std::weak_ptr<MZClipToolbar> weak = std::static_pointer_cast<MZClipToolbar>(shared_from_this());
  button->addTarget(
      [weak, action](ui::Control& sender) {
        if (auto self = weak.lock()) self->buttonTapped(sender, action);
      },
      ui::kControlEventTouchUpInside);
  addSubview(button);
  return button;
}

void MZClipToolbar::setupButtons() {
  // The green of every highlighted icon; the confirm and cancel buttons use named images instead.
  okColor_ = ui::Color::colorWithRed(26 / 255.0, 178 / 255.0, 10 / 255.0, 1);
  const ui::Color white = ui::Color::whiteColor();
  rotateImage_ = rotateCCWImageWithColor(white);
  rotateImageHL_ = rotateCCWImageWithColor(okColor_);
  resetImage_ = resetImageWithColor(white);
  resetImageHL_ = resetImageWithColor(okColor_);
  clampImage_ = clampImageWithColor(white);
  clampImageHL_ = clampImageWithColor(okColor_);
  setBackgroundColor(ui::Color::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.7));

  const double w = frame().width();
  using VexlorEditing::MZME_imageNamed;
  addButton(cg::Rect::make(kToolbarMargin, 0, kButtonSide, kButtonSide),
            MZME_imageNamed("EditImageCancelBtn.png"), MZME_imageNamed("EditImageCancelBtn_HL.png"),
            Action::Cancel);
  addButton(cg::Rect::make(w - kButtonSide - kToolbarMargin, 0, kButtonSide, kButtonSide),
            MZME_imageNamed("EditImageConfirmBtn.png"),
            MZME_imageNamed("EditImageConfirmBtn_HL.png"), Action::Finish);

  auto source = dataSource();
  // With no data source, or no answer from it, rotate and ratio are both shown.
  const bool canRotate = source ? source->mz_clipToolbarCanRotate(*this).value_or(true) : true;
  const bool canRatio = source ? source->mz_clipToolbarCanAspectRatio(*this).value_or(true) : true;
  // Slots between the ends: 4 with both optional buttons, 3 with one, 2 with neither. 54 is a
  // button side plus a margin. For w = 375 with both, step is 77.75, so reset, rotate and clamp
  // sit at x 87.75, 165.5 and 243.25.
  const int n = (canRotate ? 4 : 3) - (canRatio ? 0 : 1);
  const double step = (w - 54 - kToolbarMargin) / n;

  auto reset = addButton(cg::Rect::make(step + kToolbarMargin, 0, kButtonSide, kButtonSide),
                         resetImage_, resetImageHL_, Action::Reset);
  // Enabled from the flag set before setup, or by a crop size.
  reset->setEnabled(enableReset_ || cropsToSize());
  resetButton_ = reset;
  if (canRotate) {
    addButton(cg::Rect::make(2 * step + kToolbarMargin, 0, kButtonSide, kButtonSide), rotateImage_,
              rotateImageHL_, Action::Rotate);
  }
  if (canRatio) {
    auto clamp = addButton(
        cg::Rect::make((canRotate ? 3 : 2) * step + kToolbarMargin, 0, kButtonSide, kButtonSide),
        clampImage_, clampImageHL_, Action::AspectRatio);
    clamp->setSelected(selectAspectRatio_);
    clampButton_ = clamp;
  }
}

void MZClipToolbar::buttonTapped(ui::View& sender, Action action) {
  // Recorded before the delegate check, so it updates even when nobody listens.
  clickViewRect_ = sender.frame();
  auto d = delegate();
  if (!d) return;
  switch (action) {
    case Action::Cancel:
      d->mz_clipToolbarDidCancel(*this);
      break;
    case Action::Reset:
      d->mz_clipToolbarDidReset(*this);
      break;
    case Action::Rotate:
      d->mz_clipToolbarDidRotate(*this);
      break;
    case Action::AspectRatio:
      d->mz_clipToolbarDidAspectRatio(*this);
      break;
    case Action::Finish:
      d->mz_clipToolbarDidFinish(*this);
      break;
  }
}
