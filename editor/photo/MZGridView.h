#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/photo/GridGeometry.h"
#include "editor/toolkit/MZResizeControl.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

class MZGridLayer;
class MZGridMaskLayer;
class MZGridView;

// Hears a crop grid's drags and ratio changes. Every method is optional.
class MZGridViewDelegate {
 public:
  virtual ~MZGridViewDelegate() = default;
  virtual void mz_gridViewDidBeginResizing(MZGridView&) {}
  virtual void mz_gridViewDidResizing(MZGridView&) {}
  virtual void mz_gridViewDidEndResizing(MZGridView&) {}
  virtual void mz_gridViewDidAspectRatio(MZGridView&) {}
};

// The crop frame: thirds lines on the crop rectangle, dimming outside it, eight drag handles
// (corners and edges) and the ratio presets. Touches outside the handles pass through. Main thread.
class MZGridView : public ui::View, private mz_resizeConrolDelegate {
 public:
  using Completion = ns::OnceFunction<void(bool finished)>;
  using ExtraAspectRatioList = omvi::editor::GridGeometry::ExtraAspectRatioList;

  explicit MZGridView(const cg::Rect& frame = {});

  cg::Rect gridRect() const { return gridRect_; }
  // Every form ends in the last: the rectangle is fitted to the selected ratio (no taller than
  // the maximum rectangle), the lines follow (animated when asked) and, with `maskLayer` while
  // the mask shows, the dimming fades onto it.
  void setGridRect(const cg::Rect& rect) { setGridRect(rect, true, false, nullptr); }
  void setGridRect(const cg::Rect& rect, bool maskLayer) {
    setGridRect(rect, maskLayer, false, nullptr);
  }
  void setGridRectAnimated(const cg::Rect& rect, bool animated) {
    setGridRect(rect, false, animated, nullptr);
  }
  void setGridRect(const cg::Rect& rect, bool maskLayer, bool animated) {
    setGridRect(rect, maskLayer, animated, nullptr);
  }
  void setGridRect(const cg::Rect& rect, bool maskLayer, bool animated, Completion completion);

  cg::Size controlMinSize() const { return controlMinSize_; }
  void setControlMinSize(const cg::Size& size) { controlMinSize_ = size; }
  cg::Rect controlMaxRect() const { return controlMaxRect_; }
  void setControlMaxRect(const cg::Rect& rect) { controlMaxRect_ = rect; }
  // The displayed image's size, which gives "Original".
  cg::Size controlSize() const { return controlSize_; }
  void setControlSize(const cg::Size& size) { controlSize_ = size; }

  bool showMaskLayer() const { return showMaskLayer_; }
  // Fades the dimming in on the rectangle or out; the view takes touches only while it shows.
  void setShowMaskLayer(bool show);
  bool isDragging() const { return dragging_; }
  bool aspectRatioHorizontally() const { return aspectRatioHorizontally_; }
  void setAspectRatioHorizontally(bool value) { aspectRatioHorizontally_ = value; }
  const ExtraAspectRatioList* extraAspectRatioList() const {
    return hasExtraList_ ? &extraAspectRatioList_ : nullptr;
  }
  // Replaces the presets; nullptr brings them back.
  void setExtraAspectRatioList(const ExtraAspectRatioList* list);
  long angle() const { return angle_; }
  void setAngle(long degrees) { angle_ = degrees; }

  unsigned long aspectRatio() const { return aspectRatio_; }
  // Index 0 is free; with an extra list index i selects its entry i (stored as 100 + i). A new
  // ratio re-fits the rectangle and then tells the delegate.
  void setAspectRatio(unsigned long index) { setAspectRatio(index, false); }
  void setAspectRatio(unsigned long index, bool animated);
  // Stores the raw value only (restoring a saved state).
  void setAspectRatioWithoutDelegate(unsigned long value) { aspectRatio_ = value; }
  // Titles of the selectable ratios.
  std::vector<std::string> aspectRatioDescs();
  cg::Size aspectRatioSize() const;

  void setCircle(bool circle);

  std::shared_ptr<MZGridViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZGridViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // The rectangle the current drag of `control` makes; gridRect for a view that is no handle.
  cg::Rect cropRectMakeWithResizeControlView(const MZResizeControl* control) const;

  const std::shared_ptr<MZGridLayer>& gridLayer() const { return gridLayer_; }
  const std::shared_ptr<MZGridMaskLayer>& gridMaskLayer() const { return gridMaskLayer_; }
  // Handles in the order they were added: four corners (top-left, top-right, bottom-left,
  // bottom-right), then the top, left, bottom and right edges.
  const std::vector<std::shared_ptr<MZResizeControl>>& handles() const { return handles_; }

  void layoutSubviews() override;
  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;

 private:
  void mz_resizeConrolDidBeginResizing(MZResizeControl& control) override;
  void mz_resizeConrolDidResizing(MZResizeControl& control) override;
  void mz_resizeConrolDidEndResizing(MZResizeControl& control) override;
  omvi::editor::GridGeometry::Handle handleOf(const ui::View* view) const;

  // Stands for this view in weak references handed out during construction.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  std::shared_ptr<MZGridMaskLayer> gridMaskLayer_;
  std::shared_ptr<MZGridLayer> gridLayer_;
  std::vector<std::shared_ptr<MZResizeControl>> handles_;
  cg::Rect gridRect_;
  cg::Rect initialRect_;
  cg::Size controlMinSize_{80, 80};
  cg::Rect controlMaxRect_;
  cg::Size controlSize_;
  bool showMaskLayer_ = false;
  bool dragging_ = false;
  bool aspectRatioHorizontally_ = false;
  bool hasExtraList_ = false;
  ExtraAspectRatioList extraAspectRatioList_;
  long angle_ = 0;
  unsigned long aspectRatio_ = 0;
  std::vector<std::string> extraAspectRatioHorizontallyDescs_;
  std::vector<std::string> extraAspectRatioVerticalDescs_;
  std::weak_ptr<MZGridViewDelegate> delegate_;
};
