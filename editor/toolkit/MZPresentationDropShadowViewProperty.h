#pragma once

#include <memory>
#include <utility>

#include "platform/objc/Object.h"

namespace ui {
class PanGestureRecognizer;
}

// The dismiss pan of a page-sheet card, tracked so an editor can switch it off.
class MZPresentationDropShadowViewProperty : public objc::Object {
 public:
  std::shared_ptr<ui::PanGestureRecognizer> mz_dropShadowPanGestureRecognizer() const {
    return pan_.lock();
  }
  void setMz_dropShadowPanGestureRecognizer(std::weak_ptr<ui::PanGestureRecognizer> pan) {
    pan_ = std::move(pan);
  }

 private:
  std::weak_ptr<ui::PanGestureRecognizer> pan_;
};
