/*
 * Lays out a horizontal bar of BarButtonItem entries as subviews. setItems stores the items, makes
 * each item's change handler mark the bar dirty, and requests layout; layoutSubviews then rebuilds
 * the item views when dirty and places them left to right. The background comes from barTintColor_
 * when set, otherwise from barStyle_.
 */
#include "platform/uikit/Toolbar.h"

#include <algorithm>

#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"

namespace ui {

Toolbar::Toolbar(const cg::Rect& frame) : View(frame) {
  setKitClassName("UIToolbar");
  applyBackground();
}

// The unnamed animated flag is ignored. Each handler holds the bar only weakly, so items never
// keep it alive, and a change to any one item makes the next layout rebuild every item view.
void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  items_ = std::move(items);
  std::weak_ptr<View> weak = std::static_pointer_cast<View>(weak_from_this().lock());
  for (auto& item : items_) {
    item->setChangeHandler([weak] {
      if (auto bar = std::static_pointer_cast<Toolbar>(weak.lock())) {
        bar->dirty_ = true;
        bar->setNeedsLayout();
      }
    });
  }
  dirty_ = true;
  setNeedsLayout();
}

void Toolbar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  applyBackground();
}

void Toolbar::setBarTintColor(std::optional<Color> color) {
  barTintColor_ = color;
  applyBackground();
}

void Toolbar::applyBackground() {
  std::optional<Color> color = barTintColor_;
  if (!color) {
    color = barStyle_ == BarStyle::Black ? Color::colorWithWhite(0.11, 1)
                                         : Color::colorWithWhite(0.97, 1);
  }
  setBackgroundColor(color);
}

cg::Size Toolbar::sizeThatFits(const cg::Size& size) const {
  // A zero or negative proposed width falls back to the current width; the height is always
  // kHeight.
  return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

// Discards all previous item views, so itemViews_ ends with one entry per item, nullptr for
// spaces, which layoutSubviews needs to index both vectors together.
void Toolbar::rebuild() {
  dirty_ = false;
  for (auto& view : itemViews_) {
    if (view) view->removeFromSuperview();
  }
  itemViews_.clear();
  for (const auto& item : items_) {
    if (item->isSpace()) {
      itemViews_.push_back(nullptr);
      continue;
    }
    std::shared_ptr<View> view = item->customView();
    if (!view) {
      auto button = Button::buttonWithType(ButtonType::System);
      if (auto title = item->displayTitle()) button->setTitle(title, kControlStateNormal);
      if (item->image()) button->setImage(item->image(), kControlStateNormal);
      if (item->tintColor()) button->setTintColor(item->tintColor());
      button->setEnabled(item->isEnabled());
      std::weak_ptr<BarButtonItem> weak = item;
      button->addTarget(
          [weak](Control&) {
            if (auto item = weak.lock()) item->performAction();
          },
          kControlEventTouchUpInside);
      view = button;
    }
    addSubview(view);
    itemViews_.push_back(view);
  }
}

void Toolbar::layoutSubviews() {
  if (dirty_) rebuild();
  cg::Rect b = bounds();
  double height = std::min(kHeight, b.height());
  // Example on a 320-wide bar: a button fitting 50, a 20 fixed space and two flexible spaces give
  // used 70, spare 250 and 125 per flexible space; x runs 0, 50, 70, 195.
  std::vector<double> widths(items_.size(), 0);
  double used = 0;
  int flexible = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto& item = items_[i];
    if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
      ++flexible;
      continue;
    }
    if (item->systemItem() == BarButtonSystemItem::FixedSpace) {
      widths[i] = item->width();
    } else if (itemViews_[i]) {
      widths[i] = item->width() > 0
                      ? item->width()
                      : std::max(30.0, itemViews_[i]->sizeThatFits({0, height}).width);
    }
    used += widths[i];
  }
  // Spare is clamped at 0, so when fixed widths exceed the bar, flexible spaces get nothing.
  double spare = std::max(0.0, b.width() - used);
  double x = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    double w = widths[i];
    if (items_[i]->systemItem() == BarButtonSystemItem::FlexibleSpace) w = spare / flexible;
    if (itemViews_[i]) {
      // Each view is as tall as it fits, at least 30 and at most the bar height, centred
      // vertically.
      double h = std::min(height, std::max(30.0, itemViews_[i]->sizeThatFits({w, height}).height));
      itemViews_[i]->setFrame({{x, (height - h) / 2}, {w, h}});
    }
    x += w;
  }
}

}  // namespace ui
