// The app window's title bar and menu.
#include "platform/uikit/View.h"
#include "runtime/core/QNSANavMenu.h"
#include "runtime/core/SLXAppWindow.h"

namespace {

// A fixed height; only the bar's top moves, with the safe area.
constexpr double kBarHeight = 44;

}  // namespace

// A bar never made counts as hidden.
bool SLXAppWindow::isBarHidden() const { return !bar_ || bar_->isHidden(); }

// Top safe-area inset 20 and width 375 give origin (0, 20), size 375 x 44.
cg::Rect SLXAppWindow::getBarRect() const {
  return {{0, view_->safeAreaInsets().top}, {view_->bounds().width(), kBarHeight}};
}

void SLXAppWindow::setBarVisble(bool visible) {
  if (!bar_) {
    // Made lazily on the first show; hiding before then makes nothing.
    if (!visible) return;
    bar_ = std::make_shared<ui::View>();
    bar_->setBackgroundColor(ui::Color::colorWithWhite(0.97, 1));
    bar_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth);
    bar_->setAccessibilityIdentifier("titleBar");
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(ui::Color::colorWithWhite(0.8, 1));
    line->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                              ui::kViewAutoresizingFlexibleTopMargin);
    const cg::Rect rect = getBarRect();
    // A half-unit line at the bar's bottom; the flexible top margin keeps it there as the bar
    // resizes.
    line->setFrame({{0, rect.height() - 0.5}, {rect.width(), 0.5}});
    bar_->setFrame(rect);
    bar_->addSubview(line);
  }
  // Reset on every call, so a changed width or safe area is picked up.
  bar_->setFrame(getBarRect());
  bar_->setHidden(!visible);
  // A hidden bar stays in the view; it is added only when shown and not already a subview.
  if (visible && bar_->rawSuperview() != view_.get()) view_->addSubview(bar_);
  keepChromeOnTop();
}

void SLXAppWindow::keepChromeOnTop() {
  // Over the pages, under a menu.
  if (bar_ && bar_->rawSuperview() == view_.get()) view_->bringSubviewToFront(bar_.get());
  // Raised after the bar, so the menu ends above it.
  if (auto menu = menu_.lock()) view_->bringSubviewToFront(menu.get());
}

void SLXAppWindow::showMenu(const std::shared_ptr<QNSANavMenuStore>& store,
                            std::function<void()> clickBlock, std::function<void(long)> doneBlock,
                            std::function<void()> dismissBlock) {
  if (!store) return;
  dismissMenu();
  menuStore_ = store;
  const cg::Rect bar = getBarRect();
  // With the bar hidden the menu starts at the bar's top, otherwise below it: inset 20 gives 20 or
  // 64.
  const double top = isBarHidden() ? bar.minY() : bar.maxY();
  auto menu = std::make_shared<omvi::core::NavMenuView>(view_->bounds(), top, *store);
  menu->clickBlock = std::move(clickBlock);
  menu->doneBlock = std::move(doneBlock);
  menu->dismissBlock = std::move(dismissBlock);
  menu->build();
  view_->addSubview(menu);
  menu_ = menu;
}

void SLXAppWindow::dismissMenu() {
  if (auto menu = menu_.lock()) menu->removeFromSuperview();
  // Cleared even when the menu had already gone.
  menu_.reset();
}
