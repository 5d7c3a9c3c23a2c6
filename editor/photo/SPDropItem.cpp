/*
 * Keeps title colours and icons in maps keyed by the selection flag. Builds the row view once from
 * the icon's size and the measured title, then caches it. On a selection change it updates the
 * label and icon already built. Selection alone does not build the row.
 */
#include "editor/photo/SPDropItem.h"

#include <algorithm>
#include <utility>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Framesetter.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"

void SPDropItem::setTitleColor(std::optional<ui::Color> color, bool state) {
  if (color) {
    // A colour already set for this state is replaced.
    titleColorDict_.insert_or_assign(state, *color);
  } else {
    titleColorDict_.erase(state);
  }
}

void SPDropItem::setImage(std::shared_ptr<ui::Image> image, bool state) {
  if (image) {
    imageDict_[state] = std::move(image);
  } else {
    imageDict_.erase(state);
  }
}

std::optional<ui::Color> SPDropItem::colorForState(bool state) const {
  auto it = titleColorDict_.find(state);
  return it == titleColorDict_.end() ? std::nullopt : std::optional<ui::Color>(it->second);
}

std::shared_ptr<ui::Image> SPDropItem::imageForState(bool state) const {
  auto it = imageDict_.find(state);
  return it == imageDict_.end() ? nullptr : it->second;
}

std::shared_ptr<ui::View> SPDropItem::displayView() {
  if (displayView_) return displayView_;
  // The icon for the unselected state is used, falling back to the selected one; its size lays out
  // the row for both states.
  auto icon = imageForState(false);
  if (!icon) icon = imageForState(true);
  const double iw = icon ? icon->size().width : 0, ih = icon ? icon->size().height : 0;
  // 8 points sit left of the icon, 8 between icon and text, and 8 at the right. Example: a
  // 24-point icon leaves 100 − 24 − 24 = 52 points for text; with no icon the text gets 84.
  const double textWidth = icon ? kRowWidth - iw - 24 : kRowWidth - 16;
  const ui::Font font = ui::Font::systemFontOfSize(17);
  ui::TextAttributes attributes;
  attributes.font = font;
  attributes.foregroundColor = ui::Color::whiteColor();
  cg::Size text;
  // With no title or an empty one the text size stays zero.
  if (title && !title->empty()) {
    text = ct::Framesetter(ns::AttributedString(*title, attributes))
               .suggestFrameSizeWithConstraints({textWidth, 0});
  }
  const double t = text.height + 1;
  // Example: a 30-point icon over a 20-point-high title gives t = 21 and a row of max(30, 21) + 16
  // = 46; with no icon and no title the row is 17.
  const double rowHeight = icon ? std::max(ih, t) + 16 : t + 16;
  auto row = std::make_shared<ui::View>(cg::Rect::make(0, 0, kRowWidth, rowHeight));
  row->setBackgroundColor(ui::Color::colorWithRed(39 / 255.0, 35 / 255.0, 35 / 255.0, 0.8));
  double x = 8;
  if (icon) {
    auto imageView =
        std::make_shared<ui::ImageView>(cg::Rect::make(8, (rowHeight - ih) / 2, iw, ih));
    imageView->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    // The icon shown first matches the current selection, so it is null when only the other state
    // has an image.
    imageView->setImage(imageForState(selected_));
    row->addSubview(imageView);
    imageView_ = imageView;
    x = 8 + iw + 8;
  }
  auto label = std::make_shared<ui::Label>(cg::Rect::make(x, (rowHeight - t) / 2, text.width, t));
  label->setFont(font);
  label->setText(title);
  // White when the current state has no colour.
  label->setTextColor(colorForState(selected_).value_or(ui::Color::whiteColor()));
  row->addSubview(label);
  textLabel_ = label;
  displayView_ = row;
  return row;
}

void SPDropItem::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  // Only states with an entry change the label or icon; a missing entry leaves the previous look.
  // Before displayView runs there is no label or image view, and the row is later built from the
  // current state.
  if (auto color = colorForState(selected); color && textLabel()) textLabel()->setTextColor(*color);
  if (auto image = imageForState(selected); image && imageView()) imageView()->setImage(image);
}
