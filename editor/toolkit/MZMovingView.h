#pragma once

#include <functional>
#include <memory>

#include "editor/toolkit/MZMovingContentView.h"
#include "platform/uikit/View.h"

class MZStickerItem;
namespace ui {
class Button;
class GestureRecognizer;
class ImageView;
}  // namespace ui

// One sticker on the canvas: drag, pinch, rotate, resize-and-rotate by the corner handle, delete
// by the corner button. One moving view in the whole application is active at a time; it
// deactivates by itself 4 s after its last gesture. Main thread.
class MZMovingView : public ui::View {
 public:
  // nullptr when the item gives no display view.
  static std::shared_ptr<MZMovingView> initWithItem(const std::shared_ptr<MZStickerItem>& item);
  MZMovingView();
  ~MZMovingView() override;

  const std::shared_ptr<MZStickerItem>& item() const { return item_; }
  void setItem(const std::shared_ptr<MZStickerItem>& item);
  const std::shared_ptr<ui::View>& view() const { return view_; }
  const std::shared_ptr<MZMovingContentView>& contentView() const { return contentView_; }
  const std::shared_ptr<ui::Button>& deleteButton() const { return deleteButton_; }
  const std::shared_ptr<ui::ImageView>& circleView() const { return circleView_; }

  bool isActive() const { return active_; }
  void setActive(bool active);
  double scale() const { return scale_; }
  double rotation() const { return arg_; }
  void setScale(double scale);
  void setScale(double scale, double rotation);
  double screenScale() const { return screenScale_; }
  void setScreenScale(double screenScale);
  double minScale() const { return minScale_; }
  double maxScale() const { return maxScale_; }
  void setMinScale(double value) { minScale_ = value; }
  void setMaxScale(double value) { maxScale_ = value; }
  double deactivatedDelay() const { return deactivatedDelay_; }
  void updateFrameWithViewSize(const cg::Size& size);

  // The activation rule; nullptr deactivates the active one.
  static void setActiveEmoticonView(const std::shared_ptr<MZMovingView>& view);
  static std::shared_ptr<MZMovingView> activeEmoticonView();
  void autoDeactivated();
  void cancelDeactivated();
  // Leaves the canvas, no longer active.
  void removeSticker();

  void viewDidTap(ui::GestureRecognizer& recognizer);
  void viewDidPan(ui::GestureRecognizer& recognizer);
  void viewDidPinch(ui::GestureRecognizer& recognizer);
  void viewDidRotation(ui::GestureRecognizer& recognizer);
  void circleViewDidPan(ui::GestureRecognizer& recognizer);
  void pushedDeleteBtn();

  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;

  std::function<void(MZMovingView&, bool wasActive)> tapEnded;
  std::function<void(MZMovingView&)> movingBegan;
  std::function<void(MZMovingView&, cg::Point)> movingChanged;
  std::function<void(MZMovingView&)> movingEnded;
  std::function<void(MZMovingView&)> movingActived;
  std::function<bool(cg::Rect)> moveCenter;

  static constexpr double kKeepRotation = 3.4028234663852886e38;

 private:
  void setup();
  void setItem(const std::shared_ptr<MZStickerItem>& item, std::shared_ptr<ui::View> display);
  void placeCorners();
  ui::View* canvas() const { return rawSuperview(); }

  std::shared_ptr<MZMovingContentView> contentView_;
  std::shared_ptr<ui::Button> deleteButton_;
  std::shared_ptr<ui::ImageView> circleView_;
  double scale_ = 1;
  double arg_ = 0;
  cg::Point initialPoint_;
  double initialArg_ = 0;
  double initialScale_ = 1;
  bool active_ = false;
  double minScale_ = static_cast<double>(0.2f);
  double maxScale_ = 3;
  double screenScale_ = 1;
  double deactivatedDelay_ = 4;
  std::shared_ptr<ui::View> view_;
  std::shared_ptr<MZStickerItem> item_;
  // The handle drag's start distance and angle.
  double startDistance_ = 1;
  double startAngle_ = 0;
};
