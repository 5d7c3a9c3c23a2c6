#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/photo/MZClippingView.h"
#include "editor/photo/MZGridView.h"
#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZMEUtilities.h"
#include "editor/toolkit/MZScrollView.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/EdgeInsets.h"

class MZEditingView;
namespace ui {
class Image;
class Label;
}  // namespace ui

// The editor's side of the canvas's crop mode. A method left as it is counts as not answered.
class MZEditingViewDelegate {
 public:
  virtual void mz_EditingViewWillBeginEditing(MZEditingView& view) { (void)view; }
  virtual void mz_EditingViewDidEndEditing(MZEditingView& view) { (void)view; }
  virtual void mz_EditingViewWillAppearClip(MZEditingView& view) { (void)view; }
  virtual void mz_EditingViewDidAppearClip(MZEditingView& view) { (void)view; }
  virtual void mz_EditingViewWillDisappearClip(MZEditingView& view) { (void)view; }
  virtual void mz_EditingViewDidDisappearClip(MZEditingView& view) { (void)view; }

 protected:
  ~MZEditingViewDelegate() = default;
};

namespace omvi::editor {

// The editor that crops to a size: it takes the picture the canvas turned itself.
class EditingViewController {
 public:
  virtual void refreshViewController(const std::shared_ptr<ui::Image>& image) = 0;

 protected:
  ~EditingViewController() = default;
};

}  // namespace omvi::editor

// The photo editor's canvas: zooms and scrolls the picture with its layers, switches into crop
// mode with the crop grid and the pixel-size label over the clipping view, renders the final
// picture and gathers the edit data of the chain. Its editing executor is the clipping view.
// Main thread; the per-frame work of a render runs on a global queue.
class MZEditingView : public MZScrollView,
                      public ui::ScrollViewDelegate,
                      public MZClippingViewDelegate,
                      public MZGridViewDelegate,
                      public MZEditingProtocol {
 public:
  // What crop mode is busy with.
  enum EditedOperation : unsigned long { kDragging = 1, kZooming = 2, kResizing = 4 };

  static std::shared_ptr<MZEditingView> create(const cg::Rect& frame);
  ~MZEditingView() override;

  std::shared_ptr<MZGridView> gridView() const { return gridView_.lock(); }
  std::shared_ptr<ui::View> clipZoomView() const { return clipZoomView_.lock(); }
  const std::shared_ptr<MZClippingView>& clippingView() const { return clippingView_; }
  // nullptr when the picker manager's option asked for resizing.
  std::shared_ptr<ui::Label> imagePixel() const { return imagePixel_.lock(); }

  const std::shared_ptr<ui::Image>& image() const { return image_; }
  void setImage(const std::shared_ptr<ui::Image>& image) { setImage(image, std::nullopt); }
  void setImage(const std::shared_ptr<ui::Image>& image,
                std::optional<std::vector<double>> durations);
  cg::Size imageSize() const { return imageSize_; }
  cg::Size referenceSize() const { return referenceSize_; }

  bool isClipping() const { return clipping_; }
  void setClipping(bool clipping) { setClipping(clipping, false); }
  void setClipping(bool clipping, bool animated);
  void cancelClipping(bool animated);
  void reset();
  bool canReset() const;
  // The rotate button: a quarter turn counter-clockwise, in crop mode.
  void rotate();

  unsigned long aspectRatioIndex() const;
  void setAspectRatioIndex(unsigned long index);
  // Nothing with a fixed ratio.
  std::optional<std::vector<std::string>> aspectRatioDescs() const;
  unsigned long defaultAspectRatioIndex() const { return defaultAspectRatioIndex_; }
  void setDefaultAspectRatioIndex(unsigned long index);
  long onceDefaultAspectRatioIndex() const { return onceDefaultAspectRatioIndex_; }
  const MZGridView::ExtraAspectRatioList* extraAspectRatioList() const;
  void setExtraAspectRatioList(const MZGridView::ExtraAspectRatioList* list);
  bool fixedAspectRatio() const { return fixedAspectRatio_; }
  void setFixedAspectRatio(bool fixed) { fixedAspectRatio_ = fixed; }
  unsigned long old_aspectRatio() const { return oldAspectRatio_; }

  cg::Rect clippingRect() const { return clippingRect_; }
  void setClippingRect(const cg::Rect& rect);
  cg::Size clippingMinSize() const { return clippingMinSize_; }
  void setClippingMinSize(const cg::Size& size);
  cg::Rect clippingMaxRect() const { return clippingMaxRect_; }
  void setClippingMaxRect(const cg::Rect& rect);
  // The crop in whole pixels as the label shows it.
  cg::Size cropSize() const { return cropSize_; }
  double editToolbarDefaultHeight() const { return editToolbarDefaultHeight_; }
  void setEditToolbarDefaultHeight(double height) { editToolbarDefaultHeight_ = height; }
  double defaultMaximumZoomScale() const { return defaultMaximumZoomScale_; }
  unsigned long editedOperation() const { return editedOperation_; }
  ui::EdgeInsets extraSafeAreaInsets() const { return extraSafeAreaInsets_; }

  std::shared_ptr<MZEditingViewDelegate> clippingDelegate() const {
    return clippingDelegate_.lock();
  }
  void setClippingDelegate(std::weak_ptr<MZEditingViewDelegate> d) {
    clippingDelegate_ = std::move(d);
  }
  std::shared_ptr<omvi::editor::EditingViewController> controller() const {
    return controller_.lock();
  }
  // Also marks the clipping view as cropping to size.
  void setController(std::weak_ptr<omvi::editor::EditingViewController> controller);

  // The part of the picture under `rect` (zoom container coordinates) in whole pixels of the
  // unturned picture: edges that reach the picture's edges keep every row and column, a crop to
  // a size keeps the label's ratio, and each side keeps at least one pixel.
  cg::Rect cropPixelRect(const cg::Rect& rect) const;

  // Renders the picture as edited (filter, crop, turn, then the drawing, mosaic and stickers)
  // and hands it to `completion` on the main queue; nullptr when a part of the edit could not
  // be rendered.
  void createEditImage(ns::OnceFunction<void(std::shared_ptr<ui::Image>)> completion);

  std::optional<omvi::editor::EditDictionary> photoEditData() const override;
  void setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) override;

  // Two image routines kept for callers outside the editor: the picture turned by `degrees`
  // about its centre on its turned bounding box, and turned by quarter steps (1 half a turn,
  // 2 a quarter, 3 three quarters, anything else none), both at scale 1.
  static std::shared_ptr<ui::Image> imageRotatedByDegrees(const std::shared_ptr<ui::Image>& image,
                                                          double degrees);
  static std::shared_ptr<ui::Image> image_rotation(const std::shared_ptr<ui::Image>& image,
                                                   long rotation);

  // The safe area is known once the canvas is in a window.
  void safeAreaInsetsDidChange();
  void didMoveToWindow() override;

  // ui::ScrollViewDelegate
  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
  void scrollViewDidZoom(ui::ScrollView& scrollView) override;
  void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;

  // MZClippingViewDelegate
  std::function<void(cg::Rect)> mz_clippingViewWillBeginZooming(MZClippingView& view) override;
  void mz_clippingViewDidZoom(MZClippingView& view) override;
  void mz_clippingViewDidEndZooming(MZClippingView& view) override;
  void mz_clippingViewWillBeginDragging(MZClippingView& view) override;
  void mz_clippingViewDidEndDecelerating(MZClippingView& view) override;
  void qn_rotate_angle(MZClippingView& view, long angle) override;

  // MZGridViewDelegate
  void mz_gridViewDidBeginResizing(MZGridView& grid) override;
  void mz_gridViewDidResizing(MZGridView& grid) override;
  void mz_gridViewDidEndResizing(MZGridView& grid) override;
  void mz_gridViewDidAspectRatio(MZGridView& grid) override;

  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;
  bool gestureRecognizer(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
  bool touchesShouldBegin(const ui::TouchSet& touches, const ui::Event* event,
                          ui::View* contentView) override;
  bool touchesShouldCancelInContentView(ui::View* view) override;

  // The label's pixel arithmetic: the crop's size on screen `grid` at zoom `zoom` of
  // `firstMinimumZoom`, in pixels of a picture of `imageSize` points at `scale` fitted as
  // `referenceSize`, then snapped to `aspect` (width, height) when given. Each side is clamped
  // to the 32-bit range.
  static cg::Size pixelSize(cg::Size grid, double zoom, double firstMinimumZoom, double scale,
                            cg::Size imageSize, cg::Size referenceSize,
                            std::optional<std::pair<std::int32_t, std::int32_t>> aspect);

 protected:
  explicit MZEditingView(const cg::Rect& frame);

 private:
  void customInit();
  ui::EdgeInsets refer_clippingInsets() const;
  cg::Rect refer_clippingRect() const;
  // The largest rectangle of the clipping view's aspect centred in `rect`.
  cg::Rect fit(const cg::Rect& rect) const;
  void appearClip();
  void disappearClip(bool animated, void (MZEditingView::*settle)());
  void settleNewCrop();
  void cancel();
  void setCropChromeAlpha(double alpha);
  void updateMaximumZoomScale();
  void updateImagePixelText();
  std::optional<std::pair<std::int32_t, std::int32_t>> cropToSizeAspect() const;
  bool quarterTurned() const;
  void centerLabelOn(const cg::Rect& rect);
  void setSubViewData();
  void fixedLongImage();
  void refreshImageZoomViewCenter();
  void resetContentSize();
  void beginOperation(unsigned long bit);
  void hideMask();
  void scheduleEndCheck(bool updateText);
  std::shared_ptr<MZEditingView> self();

  std::weak_ptr<MZGridView> gridView_;
  std::weak_ptr<ui::View> clipZoomView_;
  std::shared_ptr<MZClippingView> clippingView_;
  std::weak_ptr<ui::Label> imagePixel_;
  std::shared_ptr<ui::Image> image_;
  cg::Size imageSize_;
  cg::Size referenceSize_;
  cg::Rect clippingRect_;
  cg::Size clippingMinSize_;
  cg::Rect clippingMaxRect_;
  cg::Size cropSize_;
  double editToolbarDefaultHeight_ = 44;
  omvi::editor::DispatchCancelableBlock maskViewBlock_;
  unsigned long editedOperation_ = 0;
  double defaultMaximumZoomScale_ = 2.5;
  long onceDefaultAspectRatioIndex_ = 0;
  unsigned long oldAspectRatio_ = 0;
  unsigned long defaultAspectRatioIndex_ = 0;
  ui::EdgeInsets extraSafeAreaInsets_;
  std::weak_ptr<MZEditingViewDelegate> clippingDelegate_;
  std::weak_ptr<omvi::editor::EditingViewController> controller_;
  bool clipping_ = false;
  bool fixedAspectRatio_ = false;
};
