#pragma once

#include <memory>

#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

class MZGridMaskLayer;

// A full-screen view that dims everything outside `maskRect`, like the grid's dimming, for the
// area around the canvas. Main thread.
class MZSafeAreaMaskView : public ui::View {
 public:
  explicit MZSafeAreaMaskView(const cg::Rect& frame = {});

  cg::Rect maskRect() const { return maskRect_; }
  void setMaskRect(const cg::Rect& rect);
  bool showMaskLayer() const { return showMaskLayer_; }
  void setShowMaskLayer(bool show);
  const std::shared_ptr<MZGridMaskLayer>& gridMaskLayer() const { return gridMaskLayer_; }

  void layoutSubviews() override;

 private:
  std::shared_ptr<MZGridMaskLayer> gridMaskLayer_;
  cg::Rect maskRect_;
  bool showMaskLayer_ = false;
};
