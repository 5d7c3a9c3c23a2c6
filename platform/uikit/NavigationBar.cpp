/*
 * Shows the top navigation item: a back button or its left items, its right items, and a title
 * label or the item's title view. Setters and item change handlers only call `invalidate`, which
 * marks the bar dirty and asks for layout. `layoutSubviews` then rebuilds the subviews once before
 * placing them. `applyBackground` resolves the background colour, and the override of
 * `setBackgroundColor` copies it onto an optional extension view that reaches above the bar's top.
 */
#include "platform/uikit/NavigationBar.h"

#include <algorithm>

#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationItem.h"

namespace ui {

NavigationBar::NavigationBar(const cg::Rect& frame) : View(frame) {
  setKitClassName("UINavigationBar");
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::systemFontOfSize(17, FontWeight::Semibold));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  // Added once and reused; `rebuild` only retitles, recolours and hides it.
  addSubview(titleLabel_);
  applyBackground();
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
  items_ = std::move(items);
  // Changes to the items show without being asked for, as on the device.
  std::weak_ptr<View> weak = std::static_pointer_cast<View>(weak_from_this().lock());
  auto reload = [weak] {
    if (auto bar = std::static_pointer_cast<NavigationBar>(weak.lock())) bar->invalidate();
  };
  for (auto& item : items_) {
    item->setChangeHandler(reload);
    for (auto& b : item->leftBarButtonItems()) b->setChangeHandler(reload);
    for (auto& b : item->rightBarButtonItems()) b->setChangeHandler(reload);
  }
  invalidate();
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
  return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
  // The item below the top, which the back button returns to.
  return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  applyBackground();
  invalidate();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
  barTintColor_ = color;
  applyBackground();
}

void NavigationBar::setTitleTextAttributes(const TextAttributes& attributes) {
  titleTextAttributes_ = attributes;
  invalidate();
}

void NavigationBar::setStandardAppearance(std::optional<NavigationBarAppearance> appearance) {
  standard_ = std::move(appearance);
  applyBackground();
  invalidate();
}

void NavigationBar::applyBackground() {
  std::optional<Color> color = barTintColor_;
  // An appearance background overrides the tint, which overrides the style default; Black with
  // neither set gives white 0.11.
  if (standard_ && standard_->backgroundColor) color = standard_->backgroundColor;
  if (!color) {
    color = barStyle_ == BarStyle::Black ? Color::colorWithWhite(0.11, 1)
                                         : Color::colorWithWhite(0.97, 1);
  }
  setBackgroundColor(color);
}

void NavigationBar::setBackgroundColor(std::optional<Color> color) {
  // Mirrored so that the extension always matches the bar.
  View::setBackgroundColor(color);
  if (extension_) extension_->setBackgroundColor(color);
}

void NavigationBar::setBackgroundExtension(double top) {
  // Negative values count as zero. The extension view is made on the first change, inserted behind
  // the other subviews and takes no touches.
  top = std::max(0.0, top);
  if (top == backgroundExtension_) return;
  backgroundExtension_ = top;
  if (!extension_) {
    extension_ = std::make_shared<View>();
    extension_->setUserInteractionEnabled(false);
    extension_->setBackgroundColor(backgroundColor());
    insertSubview(extension_, 0);
  }
  setNeedsLayout();
}

cg::Size NavigationBar::sizeThatFits(const cg::Size& size) const {
  // Keeps the asked width (or the current one when it is zero or less) at the fixed bar height.
  return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

std::shared_ptr<View> NavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& item) {
  // A custom view is used as is. Otherwise a system button is built, and its touch-up performs the
  // item's action through a weak pointer.
  if (item->customView()) return item->customView();
  auto button = Button::buttonWithType(ButtonType::System);
  auto title = item->displayTitle();
  if (title) button->setTitle(title, kControlStateNormal);
  if (item->image()) button->setImage(item->image(), kControlStateNormal);
  if (item->tintColor()) button->setTintColor(item->tintColor());
  button->setEnabled(item->isEnabled());
  std::weak_ptr<BarButtonItem> weak = item;
  button->addTarget(
      [weak](Control&) {
        if (auto item = weak.lock()) item->performAction();
      },
      kControlEventTouchUpInside);
  return button;
}

void NavigationBar::invalidate() {
  dirty_ = true;
  setNeedsLayout();
}

void NavigationBar::reloadItems() { invalidate(); }

void NavigationBar::rebuild() {
  // Cleared first; all built views are removed and rebuilt from the current top item.
  dirty_ = false;
  for (auto& view : leftViews_) view->removeFromSuperview();
  for (auto& view : rightViews_) view->removeFromSuperview();
  if (titleView_) titleView_->removeFromSuperview();
  leftViews_.clear();
  rightViews_.clear();
  titleView_.reset();
  backButton_.reset();
  auto top = topItem();
  if (top) {
    std::weak_ptr<View> weakBar = std::static_pointer_cast<View>(weak_from_this().lock());
    auto reload = [weakBar] {
      if (auto bar = std::static_pointer_cast<NavigationBar>(weakBar.lock())) bar->invalidate();
    };
    // Set again here, since the top item's button lists may have been replaced since `setItems`.
    for (auto& b : top->leftBarButtonItems()) b->setChangeHandler(reload);
    for (auto& b : top->rightBarButtonItems()) b->setChangeHandler(reload);
    if (!top->leftBarButtonItems().empty()) {
      for (const auto& item : top->leftBarButtonItems()) leftViews_.push_back(viewFor(item));
    } else if (auto back = backItem(); back && !top->hidesBackButton()) {
      // The title comes from the back item's own back button title, then from its title, and only
      // then is "Back" used.
      std::string title = "Back";
      if (back->backBarButtonItem() && back->backBarButtonItem()->title()) {
        title = *back->backBarButtonItem()->title();
      } else if (back->title()) {
        title = *back->title();
      }
      backButton_ = Button::buttonWithType(ButtonType::System);
      backButton_->setTitle(title, kControlStateNormal);
      if (backIndicatorImage_) backButton_->setImage(backIndicatorImage_, kControlStateNormal);
      std::weak_ptr<NavigationBar> weak = sharedAs<NavigationBar>();
      backButton_->addTarget(
          [weak](Control&) {
            auto bar = weak.lock();
            // Does nothing when no back action is set.
            if (bar && bar->backAction_) bar->backAction_();
          },
          kControlEventTouchUpInside);
      leftViews_.push_back(backButton_);
    }
    for (const auto& item : top->rightBarButtonItems()) rightViews_.push_back(viewFor(item));
    titleView_ = top->titleView();
  }
  for (auto& view : leftViews_) addSubview(view);
  for (auto& view : rightViews_) addSubview(view);
  if (titleView_) addSubview(titleView_);
  // Appearance font and colour override the attributes field by field. Defaults are semibold 17,
  // with white text on Black and black otherwise.
  TextAttributes attributes = titleTextAttributes_;
  if (standard_) {
    if (standard_->titleTextAttributes.font) attributes.font = standard_->titleTextAttributes.font;
    if (standard_->titleTextAttributes.foregroundColor) {
      attributes.foregroundColor = standard_->titleTextAttributes.foregroundColor;
    }
  }
  titleLabel_->setFont(attributes.font.value_or(Font::systemFontOfSize(17, FontWeight::Semibold)));
  titleLabel_->setTextColor(attributes.foregroundColor.value_or(
      barStyle_ == BarStyle::Black ? Color::whiteColor() : Color::blackColor()));
  titleLabel_->setText(top && !titleView_ ? top->title() : std::nullopt);
  // Hidden with no top item, with a custom title view or with no title.
  titleLabel_->setHidden(!top || titleView_ || !top->title());
}

void NavigationBar::layoutSubviews() {
  // Rebuilt here rather than in each setter, so several changes cost one rebuild.
  if (dirty_) rebuild();
  cg::Rect b = bounds();
  if (extension_) {
    extension_->setHidden(backgroundExtension_ <= 0);
    extension_->setFrame(
        {{b.minX(), b.minY() - backgroundExtension_}, {b.width(), backgroundExtension_}});
  }
  // Items sit in the bottom `kHeight` points of the bounds, or in all of them when the bar is
  // shorter.
  double height = std::min(kHeight, b.height());
  double y = b.maxY() - height;
  double left = 8;
  double right = b.width() - 8;
  // Each view is at least 30 wide and between 30 and the row height tall, centred vertically. Left
  // views advance rightwards from x 8 and right views leftwards from width − 8, with 8 points
  // between views. On a 375-wide bar, a 44-wide right button lands at x 323 and moves `right` to
  // 315.
  auto place = [&](const std::shared_ptr<View>& view, bool fromLeft) {
    cg::Size size = view->sizeThatFits({0, height});
    size.width = std::max(size.width, 30.0);
    size.height = std::min(std::max(size.height, 30.0), height);
    double x = fromLeft ? left : right - size.width;
    view->setFrame({{x, y + (height - size.height) / 2}, size});
    if (fromLeft) {
      left = x + size.width + 8;
    } else {
      right = x - 8;
    }
  };
  for (auto& view : leftViews_) place(view, true);
  for (auto& view : rightViews_) place(view, false);
  if (titleView_) {
    cg::Size size = titleView_->bounds().size;
    // A custom title view keeps its own size, centred on the bar.
    titleView_->setFrame({{(b.width() - size.width) / 2, y + (height - size.height) / 2}, size});
  }
  // The title is centred on the bar, narrowed to keep clear of the buttons.
  double half = std::max(0.0, std::min(b.width() / 2 - left, right - b.width() / 2));
  titleLabel_->setFrame({{b.width() / 2 - half, y}, {2 * half, height}});
}

}  // namespace ui
