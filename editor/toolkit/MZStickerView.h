/*
 * Declares the sticker layer, through which an owner adds stickers, reads or changes the selected
 * one, sets blocks for taps, drags and centre moves, and saves or restores all stickers as JSON
 * edit data.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor/toolkit/MZMovingRemoveView.h"
#include "editor/toolkit/MZMovingView.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"

class MZStickerItem;

// The transparent layer of stickers above an edited picture or video. Main thread.
class MZStickerView : public ui::View {
 public:
  explicit MZStickerView(const cg::Rect& frame = {});

  // Deactivates the active sticker of the whole application.
  static void MZStickerViewDeactivated();
  // Adds the item as the new active sticker, with scale limits derived from its size and a pinch
  // hint.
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
  // Counts every subview, the remove target included while it is shown.
  std::size_t count() const { return subviews().size(); }
  // True when the last hit test landed in this layer and the selected sticker is active.
  bool isEnable() const;
  // Weak, so being selected does not keep a removed sticker view alive.
  std::shared_ptr<MZMovingView> selectMovingView() const { return selectMovingView_.lock(); }
  std::shared_ptr<MZMovingRemoveView> movingRemoveView() const { return movingRemoveView_.lock(); }
  std::vector<std::shared_ptr<MZMovingView>> movingViews() const;

  // setTapEnded and setMoveCenter also rewire every existing sticker.
  void setTapEnded(std::function<void(const std::shared_ptr<MZStickerItem>&, bool)> block);
  // Only stickers created afterwards get this block; the same holds for setMovingEnded.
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
  // Used unchanged for text stickers; image and video stickers derive theirs from these.
  double minScale_ = static_cast<double>(0.3f);
  double maxScale_ = 3;
  // Divides the scales and limits given to image and video stickers.
  double screenScale_ = 1;
  std::function<void(const std::shared_ptr<MZStickerItem>&, bool)> tapEnded_;
  std::function<void(const std::shared_ptr<MZStickerItem>&)> movingBegan_;
  std::function<void(const std::shared_ptr<MZStickerItem>&)> movingEnded_;
  std::function<bool(cg::Rect)> moveCenter_;
  std::weak_ptr<MZMovingView> selectMovingView_;
  std::weak_ptr<MZMovingRemoveView> movingRemoveView_;
  // Kept between drags, while movingRemoveView_ points to it only while it is shown.
  std::shared_ptr<MZMovingRemoveView> cacheMovingRemoveView_;
};
