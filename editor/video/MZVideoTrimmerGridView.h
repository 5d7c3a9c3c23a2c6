#pragma once

#include <memory>

#include "editor/toolkit/MZResizeControl.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/View.h"

class MZGridMaskLayer;
class MZResizeImageControl;
class MZVideoTrimmerGridLayer;
class MZVideoTrimmerGridView;

// Hears the selection being dragged.
class MZVideoTrimmerGridViewDelegate {
 public:
  virtual void mz_videoTrimmerGridViewDidBeginResizing(MZVideoTrimmerGridView& view) = 0;
  virtual void mz_videoTrimmerGridViewDidResizing(MZVideoTrimmerGridView& view) = 0;
  virtual void mz_videoTrimmerGridViewDidEndResizing(MZVideoTrimmerGridView& view) = 0;

 protected:
  ~MZVideoTrimmerGridViewDelegate() = default;
};

// The trimmer's selection: an outline with a drawn handle at each end and an invisible one
// between them that moves the whole selection, dimming outside it, a second outline while a drag
// lasts, and the progress bar. Widths stay within the minimum and maximum and the selection
// within the strip. Main thread.
class MZVideoTrimmerGridView : public ui::View, private mz_resizeConrolDelegate {
 public:
  explicit MZVideoTrimmerGridView(const cg::Rect& frame = {});

  std::shared_ptr<MZVideoTrimmerGridViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<MZVideoTrimmerGridViewDelegate> d) { delegate_ = std::move(d); }

  cg::Rect gridRect() const { return gridRect_; }
  void setGridRect(const cg::Rect& rect) { setGridRect(rect, false); }
  // Nothing for the rectangle it already has.
  void setGridRect(const cg::Rect& rect, bool animated);

  double controlMinWidth() const { return controlMinWidth_; }
  void setControlMinWidth(double width) { controlMinWidth_ = width; }
  double controlMaxWidth() const { return controlMaxWidth_; }
  void setControlMaxWidth(double width) { controlMaxWidth_ = width; }

  bool isEnabledLeftCorner() const;
  void setEnabledLeftCorner(bool enabled);
  bool isEnabledRightCorner() const;
  void setEnabledRightCorner(bool enabled);

  double progress() const { return progress_; }
  // Negative or not-a-number values are ignored.
  void setProgress(double progress);
  void setHiddenProgress(bool hidden);

  const std::shared_ptr<MZResizeImageControl>& leftCornerView() const { return leftCornerView_; }
  const std::shared_ptr<MZResizeImageControl>& rightCornerView() const { return rightCornerView_; }
  const std::shared_ptr<MZResizeControl>& centerCornerView() const { return centerCornerView_; }
  const std::shared_ptr<MZVideoTrimmerGridLayer>& gridLayer() const { return gridLayer_; }
  const std::shared_ptr<MZVideoTrimmerGridLayer>& bg_gridLayer() const { return bgGridLayer_; }
  const std::shared_ptr<MZGridMaskLayer>& gridMaskLayer() const { return gridMaskLayer_; }
  const std::shared_ptr<ui::View>& slider() const { return slider_; }

  // The selection a handle's drag gives, from the selection when the drag began.
  cg::Rect cropRectMakeWithResizeControlView(const MZResizeControl& control) const;

  void layoutSubviews() override;
  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;
  bool pointInside(const cg::Point& point, const ui::Event* event) const override;

 private:
  void mz_resizeConrolDidBeginResizing(MZResizeControl& control) override;
  void mz_resizeConrolDidResizing(MZResizeControl& control) override;
  void mz_resizeConrolDidEndResizing(MZResizeControl& control) override;
  void enableHandles(const MZResizeControl* only);

  std::weak_ptr<MZVideoTrimmerGridViewDelegate> delegate_;
  cg::Rect gridRect_;
  cg::Rect initialRect_;
  double controlMinWidth_ = 0, controlMaxWidth_ = 0;
  double progress_ = 0;
  bool dragging_ = false;
  std::shared_ptr<ui::View> slider_;
  std::shared_ptr<MZVideoTrimmerGridLayer> bgGridLayer_;
  std::shared_ptr<MZGridMaskLayer> gridMaskLayer_;
  std::shared_ptr<MZVideoTrimmerGridLayer> gridLayer_;
  std::shared_ptr<MZResizeImageControl> leftCornerView_;
  std::shared_ptr<MZResizeImageControl> rightCornerView_;
  std::shared_ptr<MZResizeControl> centerCornerView_;
  // The handles hold their delegate weakly; this view outlives them as their superview.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
