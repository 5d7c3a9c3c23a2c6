#pragma once

#include <memory>

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

namespace ui {
class GestureRecognizer;
class PanGestureRecognizer;
}  // namespace ui

class MZResizeControl;

// Hears a resize control's drag. Every method is optional (empty by default). The spelling of
// the name is the one the editors have always used.
class mz_resizeConrolDelegate {
 public:
  virtual ~mz_resizeConrolDelegate() = default;
  virtual void mz_resizeConrolDidBeginResizing(MZResizeControl&) {}
  virtual void mz_resizeConrolDidResizing(MZResizeControl&) {}
  virtual void mz_resizeConrolDidEndResizing(MZResizeControl&) {}
};

// A transparent handle carrying a pan; reports the drag's offset in whole points. Main thread.
class MZResizeControl : public ui::View {
 public:
  explicit MZResizeControl(const cg::Rect& frame = {});

  std::shared_ptr<mz_resizeConrolDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<mz_resizeConrolDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The drag's offset since it began, in the superview's space, rounded half away from zero.
  cg::Point translation() const { return translation_; }
  cg::Point startPoint() const { return startPoint_; }
  const std::shared_ptr<ui::PanGestureRecognizer>& gestureRecognizer() const { return pan_; }

  bool isEnabled() const;
  void setEnabled(bool enabled);

 private:
  static void handlePan(ui::GestureRecognizer& recognizer);

  std::weak_ptr<mz_resizeConrolDelegate> delegate_;
  cg::Point translation_;
  cg::Point startPoint_;
  std::shared_ptr<ui::PanGestureRecognizer> pan_;
};
