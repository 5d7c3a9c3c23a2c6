/*
 * Declares the dark bubble menu view that lists drop items next to an anchor view or a window
 * point. The menu acts as its own collection view delegate, data source and gesture recognizer
 * delegate. Items are added first, then one of the show calls places the bubble, and a dismiss
 * call closes it. The container, list and background views are held weakly, so their getters
 * return nullptr once those views are gone, while the tap recognizer is owned.
 */
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "editor/photo/SPDropItem.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"
#include "platform/uikit/CollectionViewCell.h"
#include "platform/uikit/CollectionViewDataSource.h"
#include "platform/uikit/CollectionViewDelegate.h"
#include "platform/uikit/GestureRecognizerDelegate.h"
#include "platform/uikit/View.h"

namespace ui {
class CollectionView;
class TapGestureRecognizer;
}  // namespace ui

// The menu: a dark bubble with an arrow at its anchor, holding the rows in a list. Direction 0
// opens above the anchor, 2 below it; 1 is laid out as 0. Main thread.
class SPDropMainMenu : public ui::View,
                       private ui::CollectionViewDelegate,
                       private ui::CollectionViewDataSource,
                       private ui::GestureRecognizerDelegate {
 public:
  static constexpr double kAnimationDuration = 0.25;
  static constexpr double kLineSpacing = 3;

  SPDropMainMenu();
  explicit SPDropMainMenu(const cg::Rect& frame);

  unsigned long direction() const { return direction_; }
  // The largest value stands for the default, 2.
  void setDirection(unsigned long direction) {
    // Only the exact maximum value is replaced, so `setDirection(ULONG_MAX)` stores 2; every other
    // value, 3 and above included, is stored unchanged.
    direction_ = direction == std::numeric_limits<unsigned long>::max() ? 2 : direction;
  }
  // Rows the height is made for; 0 means all.
  unsigned long displayMaxNum() const { return displayMaxNum_; }
  void setDisplayMaxNum(unsigned long n) { displayMaxNum_ = n; }
  bool isAutoDismiss() const { return autoDismiss_; }
  void setAutoDismiss(bool value) { autoDismiss_ = value; }
  ui::Color containerViewbackgroundColor() const { return bubbleColor_; }
  void setContainerViewbackgroundColor(ui::Color color);
  double margin() const { return margin_; }
  void setMargin(double margin) { margin_ = margin; }
  double arrowHeight() const { return arrowHeight_; }
  void setArrowHeight(double height) { arrowHeight_ = height; }
  cg::Point arrowPoint() const { return arrowPoint_; }
  double maxItemWidth() const { return maxItemWidth_; }
  bool isShowInView() const { return isShowInView_; }

  // Nothing is ignored.
  void addItem(std::shared_ptr<SPDropItemProtocol> item);
  // Returns the vector by value, so changing the result does not change the menu's rows.
  std::vector<std::shared_ptr<SPDropItemProtocol>> items() const { return items_; }

  void showInView(const std::shared_ptr<ui::View>& anchor, bool animated = true);
  // `point` in window coordinates.
  void showFromPoint(const cg::Point& point, bool animated = true);
  void dismiss() { dismissWithAnimated(true); }
  void dismissWithAnimated(bool animated);

  // Each of these three returns nullptr once the view it names has been released elsewhere.
  std::shared_ptr<ui::View> containView() const { return containView_.lock(); }
  std::shared_ptr<ui::CollectionView> collectionView() const { return list_.lock(); }
  std::shared_ptr<ui::View> bigView() const { return bigView_.lock(); }

  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

 private:
  void setUp();
  void show(const cg::Rect& anchor, bool animated);
  long collectionView_numberOfItemsInSection(ui::CollectionView&, long section) override;
  std::shared_ptr<ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(
      ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
  std::optional<cg::Size> collectionView_layout_sizeForItemAtIndexPath(
      ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath& indexPath) override;
  void collectionView_didSelectItemAtIndexPath(ui::CollectionView&,
                                               const ui::IndexPath& indexPath) override;

  // Stands for this menu in the weak references its list and tap hold.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  // The same 2 that the sentinel in setDirection maps to, so an untouched menu and one given the
  // sentinel both open below.
  unsigned long direction_ = 2;
  // Four rows by default; the SPDropMenu helpers set 0 so that every row counts toward the height.
  unsigned long displayMaxNum_ = 4;
  bool autoDismiss_ = true;
  ui::Color bubbleColor_ = ui::Color::blackColor();
  double margin_ = 10;
  double arrowHeight_ = 10;
  cg::Point arrowPoint_;
  double maxItemWidth_ = 0;
  bool isShowInView_ = false;
  std::vector<std::shared_ptr<SPDropItemProtocol>> items_;
  std::weak_ptr<ui::View> containView_;
  std::weak_ptr<ui::CollectionView> list_;
  std::weak_ptr<ui::View> bigView_;
  // Held strongly, unlike the three views above, so the tap lives as long as the menu.
  std::shared_ptr<ui::TapGestureRecognizer> tap_;
};
