#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/toolkit/MZEditingProtocol.h"
#include "editor/toolkit/MZScrollView.h"
#include "platform/foundation/OnceFunction.h"
#include "platform/graphics/AffineTransform.h"

class MZClippingView;
class MZZoomingView;

// The editing canvas's side of the clipping view. Every method is optional.
class MZClippingViewDelegate {
 public:
  // Before every change of the view's geometry; the block gets the frame the view is about to
  // have. A view given no block goes on without it.
  virtual std::function<void(cg::Rect)> mz_clippingViewWillBeginZooming(MZClippingView& view) {
    (void)view;
    return nullptr;
  }
  virtual void mz_clippingViewDidZoom(MZClippingView& view) { (void)view; }
  virtual void mz_clippingViewDidEndZooming(MZClippingView& view) { (void)view; }
  virtual void mz_clippingViewWillBeginDragging(MZClippingView& view) { (void)view; }
  virtual void mz_clippingViewDidEndDecelerating(MZClippingView& view) { (void)view; }
  // In crop-to-size mode the picture itself is turned by the owner, by `angle` degrees.
  virtual void qn_rotate_angle(MZClippingView& view, long angle) {
    (void)view;
    (void)angle;
  }

 protected:
  ~MZClippingViewDelegate() = default;
};

// The scroll view whose frame is the crop rectangle: zooming and scrolling inside it choose the
// part of the picture in the crop. Turns the picture in quarter steps, resets to the whole
// picture, returns to the state before the last crop change, and keeps its geometry as edit
// data. Its editing executor is its zooming view. Main thread.
class MZClippingView : public MZScrollView,
                       public ui::ScrollViewDelegate,
                       public MZEditingProtocol {
 public:
  static std::shared_ptr<MZClippingView> create(const cg::Rect& frame);
  ~MZClippingView() override;

  std::shared_ptr<MZZoomingView> zoomingView() const { return zoomingView_.lock(); }
  const std::shared_ptr<ui::Image>& image() const { return image_; }
  void setImage(const std::shared_ptr<ui::Image>& image) { setImage(image, std::nullopt); }
  void setImage(const std::shared_ptr<ui::Image>& image,
                std::optional<std::vector<double>> durations);

  // `rect` in the superview's coordinates.
  void setCropRect(const cg::Rect& rect);
  cg::Rect cropRect() const { return cropRect_; }
  // Grows the view while a grid handle is dragged outside the picture.
  void zoomInToRect(const cg::Rect& rect);
  // Fits the view to the grid; while a drag or deceleration runs the completion gets NO at once.
  void zoomOutToRect(const cg::Rect& rect,
                     ns::OnceFunction<void(bool finished)> completion = nullptr);
  // YES is the rotate button: a quarter turn counter-clockwise on screen.
  void rotateClockwise(bool clockwise);
  void reset() { resetToRect(cg::Rect::zero()); }
  void resetToRect(const cg::Rect& rect);
  bool canReset() const;
  bool canResetWithRect(const cg::Rect& rect) const;
  // Back to the state before the last setCropRect.
  void cancel();
  // `rect` in the superview's coordinates.
  std::shared_ptr<ui::Image> editOtherImagesInRect(const cg::Rect& rect, double radians);

  std::optional<omvi::editor::EditDictionary> photoEditData() const override;
  void setPhotoEditData(const std::optional<omvi::editor::EditDictionary>& data) override;

  cg::Rect normalRect() const { return normalRect_; }
  cg::Rect saveRect() const { return saveRect_; }
  double first_minimumZoomScale() const { return firstMinimumZoomScale_; }
  long angle() const { return angle_; }
  double defaultMaximumZoomScale() const { return defaultMaximumZoomScale_; }
  std::shared_ptr<MZClippingViewDelegate> clippingDelegate() const {
    return clippingDelegate_.lock();
  }
  void setClippingDelegate(std::weak_ptr<MZClippingViewDelegate> d) {
    clippingDelegate_ = std::move(d);
  }
  cg::Point offsetSuperCenter() const { return offsetSuperCenter_; }
  void setOffsetSuperCenter(const cg::Point& p) { offsetSuperCenter_ = p; }
  bool isReseting() const { return reseting_; }
  bool isRotating() const { return rotating_; }
  cg::Rect editRect() const { return editRect_; }
  void setEditRect(const cg::Rect& rect) { editRect_ = rect; }
  bool useGesture() const { return useGesture_; }
  void setUseGesture(bool use) { useGesture_ = use; }
  // Set by an owner that crops to a fixed size: only then does a turn go to qn_rotate_angle
  // (with the picker manager's crop option).
  bool cropsToSize() const { return cropsToSize_; }
  void setCropsToSize(bool crops) { cropsToSize_ = crops; }

  // ui::ScrollViewDelegate
  std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
  void scrollViewWillBeginZooming(ui::ScrollView& scrollView, ui::View* view) override;
  void scrollViewDidZoom(ui::ScrollView& scrollView) override;
  void scrollViewDidEndZooming(ui::ScrollView& scrollView, ui::View* view, double scale) override;
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;
  bool gestureRecognizer(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;
  bool touchesShouldBegin(const ui::TouchSet& touches, const ui::Event* event,
                          ui::View* contentView) override;
  bool touchesShouldCancelInContentView(ui::View* view) override;

 protected:
  explicit MZClippingView(const cg::Rect& frame);

 private:
  void customInit();
  void resetMinimumZoomScale();
  cg::Rect cappedCropRectInImageRectWithCropRect(const cg::Rect& rect) const;
  bool verifyRect(const cg::Rect& rect) const;
  void transformRotate(long angle);
  void refreshImageZoomViewCenter();
  bool moveCenter(const cg::Rect& rect);
  // The superview's centre in its own coordinates, less half the crop area's offset.
  cg::Point restingCenter() const;
  void willBeginZooming();

  std::weak_ptr<MZZoomingView> zoomingView_;
  cg::Rect normalRect_;
  cg::Rect saveRect_;
  double firstMinimumZoomScale_ = 0;
  long angle_ = 0;
  double defaultMaximumZoomScale_ = 5;
  cg::Rect oldFrame_;
  double oldZoomScale_ = 0;
  cg::Size oldContentSize_;
  cg::Point oldContentOffset_;
  double oldMinimumZoomScale_ = 0;
  double oldMaximumZoomScale_ = 0;
  cg::AffineTransform oldTransform_;
  long oldAngle_ = 0;
  std::shared_ptr<ui::Image> image_;
  std::weak_ptr<MZClippingViewDelegate> clippingDelegate_;
  cg::Point offsetSuperCenter_;
  bool reseting_ = false;
  bool rotating_ = false;
  cg::Rect editRect_;
  cg::Rect cropRect_;
  bool useGesture_ = false;
  bool cropsToSize_ = false;
};
