#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/GestureRecognizerDelegate.h"
#include "platform/uikit/View.h"

class MZStickerItem;
namespace ui {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
}  // namespace ui

// The bordered frame of a sticker that carries its display view and gestures; recognisers on it
// recognise together.
class MZMovingContentView : public ui::View, public ui::GestureRecognizerDelegate {
 public:
  explicit MZMovingContentView(const cg::Rect& frame = {});
  bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;
};

// The drop target that deletes a dragged sticker; red with its selected text while a finger is
// over it.
class MZMovingRemoveView : public ui::View {
 public:
  explicit MZMovingRemoveView(const cg::Rect& frame = {});
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  std::shared_ptr<ui::Label> label() const { return label_.lock(); }

 private:
  void applyLook();

  bool selected_ = false;
  std::weak_ptr<ui::View> contentView_;
  std::weak_ptr<ui::Label> label_;
  std::weak_ptr<ui::ImageView> imageView_;
  ui::Color normailColor_;
  ui::Color selectedColor_;
};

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

// The transparent layer of stickers above an edited picture or video. Main thread.
class MZStickerView : public ui::View {
 public:
  explicit MZStickerView(const cg::Rect& frame = {});

  // Deactivates the active sticker of the whole application.
  static void MZStickerViewDeactivated();
  void createStickerItem(const std::shared_ptr<MZStickerItem>& item);
  void activeSelectStickerView();
  void removeSelectStickerView();
  std::shared_ptr<MZStickerItem> getSelectStickerItem() const;
  void changeSelectStickerItem(const std::shared_ptr<MZStickerItem>& item);

  bool isHitTestSubView() const { return hitTestSubView_; }
  double minScale() const { return minScale_; }
  void setMinScale(double value) { minScale_ = value; }
  double maxScale() const { return maxScale_; }
  void setMaxScale(double value) { maxScale_ = value; }
  double screenScale() const { return screenScale_; }
  void setScreenScale(double screenScale);
  std::size_t count() const { return subviews().size(); }
  bool isEnable() const;
  std::shared_ptr<MZMovingView> selectMovingView() const { return selectMovingView_.lock(); }
  std::shared_ptr<MZMovingRemoveView> movingRemoveView() const { return movingRemoveView_.lock(); }
  std::vector<std::shared_ptr<MZMovingView>> movingViews() const;

  void setTapEnded(std::function<void(const std::shared_ptr<MZStickerItem>&, bool)> block);
  void setMovingBegan(std::function<void(const std::shared_ptr<MZStickerItem>&)> block) {
    movingBegan_ = std::move(block);
  }
  void setMovingEnded(std::function<void(const std::shared_ptr<MZStickerItem>&)> block) {
    movingEnded_ = std::move(block);
  }
  void setMoveCenter(std::function<bool(cg::Rect)> block);

  // Edit data: nothing without stickers; the items as their archives.
  std::optional<Json> data() const;
  void setData(const std::optional<Json>& data);

  std::shared_ptr<ui::View> hitTest(const cg::Point& point, const ui::Event* event) override;

 private:
  std::shared_ptr<MZMovingView> createBaseMovingView(const std::shared_ptr<MZStickerItem>& item,
                                                     bool active);
  void installTapEnded(MZMovingView& view);
  void installMoveCenter(MZMovingView& view);
  void showRemoveTarget();
  void trackRemoveTarget(cg::Point finger);
  void endRemoveTarget();
  void dismissRemoveTarget();

  bool hitTestSubView_ = false;
  double minScale_ = static_cast<double>(0.3f);
  double maxScale_ = 3;
  double screenScale_ = 1;
  std::function<void(const std::shared_ptr<MZStickerItem>&, bool)> tapEnded_;
  std::function<void(const std::shared_ptr<MZStickerItem>&)> movingBegan_;
  std::function<void(const std::shared_ptr<MZStickerItem>&)> movingEnded_;
  std::function<bool(cg::Rect)> moveCenter_;
  std::weak_ptr<MZMovingView> selectMovingView_;
  std::weak_ptr<MZMovingRemoveView> movingRemoveView_;
  std::shared_ptr<MZMovingRemoveView> cacheMovingRemoveView_;
};
