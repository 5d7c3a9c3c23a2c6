/*
 * Builds the app window's menu and handles taps on it. iconOf picks each row's image. build lays
 * out the panel from the view's own copy of the store. A tap anywhere on the clear cover is mapped
 * to the title row, an item row or the outside. build has to run after the view is held by a
 * shared_ptr, because it takes a weak self for the tap handler.
 */
#include "runtime/core/QNSANavMenu.h"

#include <filesystem>

#include "platform/graphics/UIImage.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TapGestureRecognizer.h"

namespace {

// An open file wins over a resource name. With neither, the icon view gets a null image.
std::shared_ptr<ui::Image> iconOf(const QNSANavMenuItem& item) {
  if (item.iconFile) return ui::Image::imageWithContentsOfFile(item.iconFile->procPath());
  if (item.iconPath.empty()) return nullptr;
  return ui::Image::imageNamed(item.iconPath);
}

}  // namespace

omvi::core::NavMenuView::NavMenuView(const cg::Rect& frame, double top,
                                     const QNSANavMenuStore& store)
    : ui::View(frame), store_(store), top_(top) {
  setBackgroundColor(ui::Color::clearColor());
  setAccessibilityIdentifier("navMenu");
}

void omvi::core::NavMenuView::build() {
  // One extra row is added for the title: two items give 3 × 44 = 132 points of panel height.
  const double rows = static_cast<double>(store_.items.size() + 1);
  // The panel is right-aligned with a kMargin gap. In a 375-wide cover it spans x 167 to 367,
  // starting at top_.
  panel_ = std::make_shared<ui::View>(
      cg::Rect{{bounds().width() - kWidth - kMargin, top_}, {kWidth, rows * kRowHeight}});
  panel_->setBackgroundColor(ui::Color::whiteColor());
  panel_->layer()->setCornerRadius(6);
  panel_->layer()->setBorderWidth(0.5);
  panel_->layer()->setBorderColor(ui::Color::colorWithWhite(0.7, 1));
  panel_->setClipsToBounds(true);
  addSubview(panel_);

  auto title =
      std::make_shared<ui::Label>(cg::Rect{{kMargin * 2, 0}, {kWidth - kMargin * 5, kRowHeight}});
  title->setText(store_.title);
  title->setFont(ui::Font::boldSystemFontOfSize(16));
  panel_->addSubview(title);
  if (store_.badge) {
    auto badge = std::make_shared<ui::View>(
        cg::Rect{{kWidth - kMargin * 2 - 8, (kRowHeight - 8) / 2}, {8, 8}});
    badge->setBackgroundColor(ui::Color::redColor());
    badge->layer()->setCornerRadius(4);
    badge->setAccessibilityLabel("badge");
    panel_->addSubview(badge);
  }
  for (std::size_t i = 0; i < store_.items.size(); ++i) {
    const QNSANavMenuItem& item = store_.items[i];
    // Item i sits one row below the title: item 0 at y 44, item 1 at y 88.
    const double y = static_cast<double>(i + 1) * kRowHeight;
    auto line = std::make_shared<ui::View>(cg::Rect{{0, y}, {kWidth, 0.5}});
    line->setBackgroundColor(ui::Color::colorWithWhite(0.85, 1));
    panel_->addSubview(line);
    auto icon = std::make_shared<ui::ImageView>(
        cg::Rect{{kMargin * 2, y + (kRowHeight - kIconSide) / 2}, {kIconSide, kIconSide}});
    icon->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    icon->setImage(iconOf(item));
    panel_->addSubview(icon);
    const double textX = kMargin * 3 + kIconSide;
    auto label =
        std::make_shared<ui::Label>(cg::Rect{{textX, y}, {kWidth - textX - kMargin, kRowHeight}});
    label->setText(item.title);
    label->setFont(ui::Font::systemFontOfSize(15));
    if (item.checked) label->setTextColor(ui::Color::colorWithRed(0, 122 / 255.0, 1, 1));
    panel_->addSubview(label);
  }
  // A weak capture, so the recognizer attached to the view does not keep the view alive.
  std::weak_ptr<omvi::core::NavMenuView> weak = sharedAs<omvi::core::NavMenuView>();
  addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->tapped(g.locationInView(self.get()));
  }));
}

void omvi::core::NavMenuView::tapped(const cg::Point& point) {
  // Holds the view across removeFromSuperview, which can drop its other owner before the callbacks
  // below run.
  auto keep = sharedAs<omvi::core::NavMenuView>();
  removeFromSuperview();
  // The panel is a subview of this view, so its frame and the tapped point share one coordinate
  // space.
  const cg::Rect panel = panel_->frame();
  if (!panel.contains(point)) {
    if (dismissBlock) dismissBlock();
    return;
  }
  // Row 0 is the title. With top 64, a tap at y 150 gives (150 − 64) / 44 = 1, the first item,
  // which is passed on as index 0.
  const long row = static_cast<long>((point.y - panel.minY()) / kRowHeight);
  if (row == 0) {
    if (clickBlock) clickBlock();
  } else if (doneBlock && row <= static_cast<long>(store_.items.size())) {
    doneBlock(row - 1);
  }
}
