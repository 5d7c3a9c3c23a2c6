/*
 * Builds the trim bar. create() constructs the toolbar and then runs customInit(), which needs
 * shared_from_this() and so cannot run inside the constructor. customInit() adds a cancel button
 * and a confirm button. Touch-up-inside on either button calls clippingCancel() or clippingOk(),
 * and these pass the event to the delegate if it still exists. The fields hold the buttons weakly,
 * so their getters can return null.
 */
#include "editor/video/MZVideoClipToolbar.h"

#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Button.h"

// Use this instead of the constructor. customInit() is private and is only called here, so a
// toolbar built directly has no buttons.
std::shared_ptr<MZVideoClipToolbar> MZVideoClipToolbar::create(const cg::Rect& frame) {
  auto toolbar = std::make_shared<MZVideoClipToolbar>(frame);
  toolbar->customInit();
  return toolbar;
}

MZVideoClipToolbar::MZVideoClipToolbar(const cg::Rect& frame) : ui::View(frame) {
  setKitClassName("MZVideoClipToolbar");
}

void MZVideoClipToolbar::customInit() {
  okColor_ = ui::Color::colorWithRed(26 / 255.0, 178 / 255.0, 10 / 255.0, 1);
  setBackgroundColor(ui::Color::colorWithRed(34 / 255.0, 34 / 255.0, 34 / 255.0, 0.7));
  // The button actions capture this weak pointer, so a registered target does not own the toolbar.
  // Once the toolbar is gone, a tap does nothing.
  std::weak_ptr<MZVideoClipToolbar> weak =
      std::static_pointer_cast<MZVideoClipToolbar>(shared_from_this());
  auto button = [&](const cg::Rect& frame, const char* normal, const char* highlighted, bool ok) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    b->setFrame(frame);
    b->setImage(VexlorEditing::MZME_imageNamed(normal), ui::kControlStateNormal);
    auto lit = VexlorEditing::MZME_imageNamed(highlighted);
    b->setImage(lit, ui::kControlStateHighlighted);
    b->setImage(lit, ui::kControlStateSelected);
    b->addTarget(
        [weak, ok](ui::Control&) {
          auto self = weak.lock();
          if (!self) return;
          if (ok) {
            self->clippingOk();
          } else {
            self->clippingCancel();
          }
        },
        ui::kControlEventTouchUpInside);
    addSubview(b);
    return b;
  };
  cancel_ =
      button({{10, 0}, {44, 44}}, "EditImageCancelBtn.png", "EditImageCancelBtn_HL.png", false);
  // The position is computed once from the width at creation, placing the button 10 points from
  // the right edge. For example, a width of 320 puts it at x 266. Nothing here moves it if the bar
  // is resized later.
  confirm_ = button({{frame().size.width - 44 - 10, 0}, {44, 44}}, "EditImageConfirmBtn.png",
                    "EditImageConfirmBtn_HL.png", true);
}

// The delegate is held weakly. If it has been released, the tap is dropped.
void MZVideoClipToolbar::clippingCancel() {
  if (auto d = delegate()) d->mz_videoClipToolbarDidCancel(*this);
}

void MZVideoClipToolbar::clippingOk() {
  if (auto d = delegate()) d->mz_videoClipToolbarDidFinish(*this);
}
