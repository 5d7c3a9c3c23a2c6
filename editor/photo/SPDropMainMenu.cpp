/*
 * A drop-down bubble menu. Items are added first; show then builds each row and places a list
 * inside a container whose mask is a rounded bubble with an arrow. The bubble sits above or below
 * an anchor in the key window, over a clear full-screen view whose taps dismiss it. The menu is
 * its own list data source, list delegate and tap delegate; it hands itself out as shared pointers
 * that share lifetime_'s ownership instead of the menu's. Selecting a row clears all selections,
 * runs that item's tap handler, selects it and dismisses.
 */
#include "editor/photo/SPDropMainMenu.h"

#include <algorithm>
#include <utility>

#include "editor/photo/SPBaseCollectionViewCell.h"
#include "editor/photo/SPDropItem.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/CollectionViewFlowLayout.h"
#include "platform/uikit/KeyWindow.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ShapeLayer.h"
#include "platform/uikit/TapGestureRecognizer.h"
#include "platform/uikit/Window.h"

SPDropMainMenu::SPDropMainMenu() : ui::View() { setUp(); }

SPDropMainMenu::SPDropMainMenu(const cg::Rect& frame) : ui::View(frame) { setUp(); }

void SPDropMainMenu::setUp() {
  setBackgroundColor(ui::Color::clearColor());
  auto container = std::make_shared<ui::View>();
  addSubview(container);
  containView_ = container;
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setMinimumLineSpacing(kLineSpacing);
  auto list = std::make_shared<ui::CollectionView>(cg::Rect{}, layout);
  list->setBackgroundColor(ui::Color::clearColor());
  // The aliasing constructor points at this menu but shares lifetime_'s control block.
  list->setDelegate(std::shared_ptr<ui::CollectionViewDelegate>(
      lifetime_, static_cast<ui::CollectionViewDelegate*>(this)));
  list->setDataSource(std::shared_ptr<ui::CollectionViewDataSource>(
      lifetime_, static_cast<ui::CollectionViewDataSource*>(this)));
  list->registerClass<SPBaseCollectionViewCell>(SPBaseCollectionViewCell::identifier());
  container->addSubview(list);
  list_ = list;
}

void SPDropMainMenu::setContainerViewbackgroundColor(ui::Color color) {
  bubbleColor_ = color;
  // Applied now only once show has installed the bubble mask; before that, show applies
  // bubbleColor_ itself.
  if (auto container = containView(); container && container->layer()->mask())
    container->setBackgroundColor(color);
}

void SPDropMainMenu::addItem(std::shared_ptr<SPDropItemProtocol> item) {
  // Null items are ignored.
  if (item) items_.push_back(std::move(item));
}

void SPDropMainMenu::showInView(const std::shared_ptr<ui::View>& anchor, bool animated) {
  if (!anchor) return;
  auto window = ui::currentKeyWindow();
  cg::Rect frame = anchor->frame();
  // The anchor's frame is converted into window coordinates; an anchor without a superview keeps
  // its frame as is.
  if (auto superview = anchor->superview())
    frame = superview->convertRectToView(frame, window.get());
  // Set so show aims the arrow at the middle of the anchor's top or bottom edge; showFromPoint
  // aims at the point itself.
  isShowInView_ = true;
  show(frame, animated);
}

void SPDropMainMenu::showFromPoint(const cg::Point& point, bool animated) {
  isShowInView_ = false;
  show(cg::Rect{point, {0, 0}}, animated);
}

void SPDropMainMenu::show(const cg::Rect& anchor, bool animated) {
  auto window = ui::currentKeyWindow();
  if (!window) return;
  // Direction 1 shares direction 0's bubble; it is laid out the same way.
  const bool above = direction_ == 0 || direction_ == 1;

  // 1. Rows: the widest sets the width; only the first selected item stays selected.
  maxItemWidth_ = 0;
  bool selectedOne = false;
  for (const auto& item : items_) {
    // This builds every item's row view, including rows beyond the visible count.
    maxItemWidth_ = std::max(maxItemWidth_, item->displayView()->frame().width());
    if (item->isSelected()) {
      // Example: with items 1 and 3 selected, item 3 is deselected.
      if (selectedOne) item->setSelected(false);
      selectedOne = true;
    }
  }

  // 2. The full-screen catcher of taps outside (a menu shown again leaves its old one).
  if (auto old = bigView()) old->removeFromSuperview();
  const cg::Rect screen = ui::Screen::mainScreen()->bounds();
  auto big = std::make_shared<ui::View>(screen);
  big->setBackgroundColor(ui::Color::clearColor());
  std::weak_ptr<int> alive = lifetime_;
  // The tap checks the lifetime token, so a tap arriving after the menu is gone does nothing.
  tap_ = std::make_shared<ui::TapGestureRecognizer>([this, alive](ui::GestureRecognizer&) {
    if (!alive.expired()) dismiss();
  });
  tap_->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(
      lifetime_, static_cast<ui::GestureRecognizerDelegate*>(this)));
  big->addGestureRecognizer(tap_);
  window->addSubview(big);
  bigView_ = big;
  setClipsToBounds(true);
  // The menu lives inside the catcher, so dismissal removes both.
  big->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));

  // 3. Frame.
  const std::size_t shown =
      displayMaxNum_ == 0 ? items_.size() : std::min<std::size_t>(displayMaxNum_, items_.size());
  double height = 0;
  for (std::size_t i = 0; i < shown; ++i)
    height += items_[i]->displayView()->frame().height() + kLineSpacing;
  const double width = maxItemWidth_;
  height += arrowHeight_ + margin_;
  const cg::Point tip = isShowInView_
                            ? cg::Point{anchor.midX(), above ? anchor.minY() : anchor.maxY()}
                            : anchor.origin;
  double x = tip.x - width / 2;
  const double y = above ? tip.y - height : tip.y;
  // Keeps margin_ clear at both screen edges. Example: screen 390, margin_ 10, width 100 and tip.x
  // 380 give x = 330, clamped to 280. A menu wider than the screen minus two margins starts at
  // margin_.
  x = std::max(margin_, std::min(x, screen.width() - margin_ - width));
  const cg::Rect target = cg::Rect::make(x, y, width, height);
  setFrame(target);

  // 4. Arrow, kept away from the rounded corners.
  arrowPoint_ = {std::clamp(tip.x - x, 2 * margin_, std::max(2 * margin_, width - 2 * margin_)),
                 tip.y - y};

  // 5. Layout.
  auto container = containView();
  auto list = collectionView();
  if (above) {
    // Above, the container's bottom margin_ holds the arrow; below, the list is pushed down
    // margin_ inside the container so the top strip holds it.
    container->setFrame(cg::Rect::make(0, margin_, width, height - margin_));
    list->setFrame(cg::Rect::make(0, 0, width, height - 2 * margin_));
  } else {
    container->setFrame(cg::Rect::make(0, 0, width, height - margin_));
    list->setFrame(cg::Rect::make(0, margin_, width, height - 2 * margin_));
  }

  // 6. The bubble, in the container's coordinates.
  const double W = container->bounds().width(), H = container->bounds().height(), m = margin_;
  // Moves the tip into container coordinates; above, it lands on H, the container's bottom edge.
  const double ax = arrowPoint_.x, ay = arrowPoint_.y - container->frame().minY();
  cg::Path path;
  // The outline runs from the tip through one base corner of a 2·m-wide arrow, around a rectangle
  // with 5-point rounded corners, and back to the other base corner.
  path.moveTo(ax, ay);
  if (above) {
    path.addLineTo(ax + m, H - m);
    path.addLineTo(W - 5, H - m);
    path.addQuadCurveTo(W, H - m, W, H - m - 5);
    path.addLineTo(W, 5);
    path.addQuadCurveTo(W, 0, W - 5, 0);
    path.addLineTo(5, 0);
    path.addQuadCurveTo(0, 0, 0, 5);
    path.addLineTo(0, H - 5 - m);
    path.addQuadCurveTo(0, H - m, 5, H - m);
    path.addLineTo(ax - m, H - m);
  } else {
    path.addLineTo(ax - m, m);
    path.addLineTo(5, m);
    path.addQuadCurveTo(0, m, 0, m + 5);
    path.addLineTo(0, H - 5);
    path.addQuadCurveTo(0, H, 5, H);
    path.addLineTo(W - 5, H);
    path.addQuadCurveTo(W, H, W, H - 5);
    path.addLineTo(W, m + 5);
    path.addQuadCurveTo(W, m, W - 5, m);
    path.addLineTo(ax + m, m);
  }
  path.closeSubpath();
  auto bubble = ca::ShapeLayer::layer();
  bubble->setFrame(container->bounds());
  bubble->setPath(path);
  // The mask clips the container to the bubble; setContainerViewbackgroundColor checks for it.
  container->layer()->setMask(bubble);
  container->setBackgroundColor(bubbleColor_);

  list->reloadData();
  // 7. Grows out of its arrow's edge.
  if (animated) {
    ui::View::performWithoutAnimation([&] {
      // Starts at zero height on the arrow's side without animating, then grows to the full frame;
      // clipsToBounds hides rows outside it meanwhile.
      setFrame(above ? cg::Rect::make(target.minX(), target.maxY(), width, 0)
                     : cg::Rect::make(target.minX(), target.minY(), width, 0));
    });
    ui::View::animateWithDuration(kAnimationDuration, [&] { setFrame(target); });
  }

  // 8. A selected row starts at the top.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i]->isSelected()) continue;
    // Layout runs first so the selected item's position is known before scrolling.
    list->layoutIfNeeded();
    list->scrollToItemAtIndexPath(ui::IndexPath::forItem(static_cast<long>(i), 0),
                                  ui::kCollectionViewScrollPositionTop, false);
    break;
  }
}

void SPDropMainMenu::dismissWithAnimated(bool animated) {
  // The strong pointer captured in remove keeps the menu alive until the closing animation
  // finishes.
  auto self = std::static_pointer_cast<SPDropMainMenu>(shared_from_this());
  std::weak_ptr<ui::View> big = bigView_;
  auto remove = [self, big] {
    self->removeFromSuperview();
    if (auto view = big.lock()) view->removeFromSuperview();
  };
  // A menu not in any view is removed straight away without animating.
  if (!animated || !superview()) {
    remove();
    return;
  }
  const cg::Rect f = frame();
  const bool above = direction_ == 0 || direction_ == 1;
  ui::View::animateWithDuration(
      kAnimationDuration,
      [&] {
        setFrame(above ? cg::Rect::make(f.minX(), f.maxY(), f.width(), 0)
                       : cg::Rect::make(f.minX(), f.minY(), f.width(), 0));
      },
      [remove](bool) { remove(); });
}

bool SPDropMainMenu::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  // Only the catcher's tap is handled here; other recognizers go to the base view.
  if (&recognizer != tap_.get()) return ui::View::gestureRecognizerShouldBegin(recognizer);
  // Taps on the list are the rows'.
  auto list = collectionView();
  if (!list) return true;
  // The catcher's tap begins only outside the list's bounds, so taps on rows reach the list's
  // selection.
  return !list->bounds().contains(recognizer.locationInView(list.get()));
}

long SPDropMainMenu::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  return static_cast<long>(items_.size());
}

std::shared_ptr<ui::CollectionViewCell> SPDropMainMenu::collectionView_cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
  auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(
      SPBaseCollectionViewCell::identifier(), indexPath);
  // Cells are reused, so any row view from an earlier use is removed first.
  for (const auto& subview : std::vector(cell->contentView()->subviews()))
    subview->removeFromSuperview();
  const auto index = static_cast<std::size_t>(indexPath.item);
  // An index past the items leaves the cell empty.
  if (index < items_.size()) cell->contentView()->addSubview(items_[index]->displayView());
  return cell;
}

std::optional<cg::Size> SPDropMainMenu::collectionView_layout_sizeForItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath& indexPath) {
  const auto index = static_cast<std::size_t>(indexPath.item);
  if (index >= items_.size()) return std::nullopt;
  // Each cell is exactly its row view's size; an out-of-range index gives no size.
  return items_[index]->displayView()->frame().size;
}

void SPDropMainMenu::collectionView_didSelectItemAtIndexPath(ui::CollectionView&,
                                                             const ui::IndexPath& indexPath) {
  const auto index = static_cast<std::size_t>(indexPath.item);
  if (index >= items_.size()) return;
  // Holds the menu so a handler that drops it cannot free it mid-call.
  auto keep = std::static_pointer_cast<SPDropMainMenu>(shared_from_this());
  // Every item is deselected first, so the handler runs while its own item is still unselected; it
  // is selected afterwards.
  for (const auto& item : items_) item->setSelected(false);
  auto item = items_[index];
  // An item without a handler is just selected.
  if (const auto& handler = item->tapHandler()) handler(*item);
  item->setSelected(true);
  dismiss();
}
