#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"

namespace ui {
class Button;
}

class MZVideoClipToolbar;

// Hears the trim bar's buttons. Every method is optional.
class MZVideoClipToolbarDelegate {
 public:
  virtual void mz_videoClipToolbarDidCancel(MZVideoClipToolbar& toolbar) { (void)toolbar; }
  virtual void mz_videoClipToolbarDidFinish(MZVideoClipToolbar& toolbar) { (void)toolbar; }

 protected:
  ~MZVideoClipToolbarDelegate() = default;
};

// The bar with a cancel and a confirm button shown at the bottom while the video is trimmed.
// Main thread.
class MZVideoClipToolbar : public ui::View {
 public:
  static std::shared_ptr<MZVideoClipToolbar> create(const cg::Rect& frame);
  explicit MZVideoClipToolbar(const cg::Rect& frame = {});

  std::shared_ptr<MZVideoClipToolbarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZVideoClipToolbarDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // Kept for the owner; the buttons are images.
  const ui::Color& oKButtonTitleColorNormal() const { return okColor_; }
  void setOKButtonTitleColorNormal(const ui::Color& color) { okColor_ = color; }

  std::shared_ptr<ui::Button> cancelButton() const { return cancel_.lock(); }
  std::shared_ptr<ui::Button> confirmButton() const { return confirm_.lock(); }

  void clippingCancel();
  void clippingOk();

 private:
  void customInit();

  std::weak_ptr<MZVideoClipToolbarDelegate> delegate_;
  ui::Color okColor_;
  std::weak_ptr<ui::Button> cancel_;
  std::weak_ptr<ui::Button> confirm_;
};
