/*
 * Builds and lays out a modal alert. The constructor stores the texts and the alignment. loadView
 * makes a dimmed full-screen root holding a rounded white box, with tagged labels and one button
 * per title inside it. viewWillLayoutSubviews stacks these and places the box. The tags tell
 * layout which of the box's subviews are texts to size by their content, and the buttons, kept in
 * buttonViews_, follow the texts. Taps reach the delegate through clicked with the button's index.
 */
#include "runtime/kit/H5CoreAlertViewController.h"

#include <algorithm>
#include <utility>

#include "platform/objc/Send.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"

namespace {

constexpr double kBoxWidth = 270;
constexpr double kAlertPadding = 16;
constexpr double kButtonHeight = 44;
constexpr double kEdgeGap = 20;
constexpr long kTitleTag = 1;
constexpr long kContentTag = 2;

}  // namespace

H5CoreAlertViewController::H5CoreAlertViewController(std::string title, std::string content,
                                                     std::vector<std::string> buttons,
                                                     int verticalAlign)
    : content_(std::move(content)), buttons_(std::move(buttons)), verticalAlign_(verticalAlign) {
  // An empty title leaves the controller's title unset, so loadView makes no title label.
  if (!title.empty()) setTitle(std::move(title));
  // OverFullScreen keeps the presenting screen visible under the dimmed root.
  setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

std::shared_ptr<H5CoreAlertViewController> H5CoreAlertViewController::initWithTitle(
    const std::string& title, const std::string& content, const std::vector<std::string>& buttons,
    int verticalAlign) {
  return std::make_shared<H5CoreAlertViewController>(title, content, buttons, verticalAlign);
}

void H5CoreAlertViewController::loadView() {
  auto root = std::make_shared<ui::View>(ui::Screen::mainScreen()->bounds());
  root->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth |
                            ui::kViewAutoresizingFlexibleHeight);
  root->setBackgroundColor(ui::Color::colorWithWhite(0, 0.4));
  setView(root);

  box_ = std::make_shared<ui::View>();
  box_->setBackgroundColor(ui::Color::colorWithWhite(1, 1));
  box_->layer()->setCornerRadius(12);
  box_->setClipsToBounds(true);
  root->addSubview(box_);
  auto addLabel = [&](const std::string& text, double size, double weight, long tag) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(ui::Font::systemFontOfSize(size, weight));
    label->setTextAlignment(ui::TextAlignment::Center);
    // Zero lines lets the texts wrap to any height; layout measures them.
    label->setNumberOfLines(0);
    label->setTag(tag);
    box_->addSubview(label);
  };
  if (title()) addLabel(*title(), 17, ui::FontWeight::Semibold, kTitleTag);
  if (!content_.empty()) addLabel(content_, 14, ui::FontWeight::Regular, kContentTag);

  // Buttons capture the controller weakly, since a strong capture would make it own itself through
  // its own buttons; a tap after it is gone does nothing.
  std::weak_ptr<H5CoreAlertViewController> weak = sharedAs<H5CoreAlertViewController>();
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::System);
    button->setTitle(buttons_[i], ui::kControlStateNormal);
    button->setAccessibilityLabel(buttons_[i]);
    const long index = static_cast<long>(i);
    button->addTarget(
        [weak, index](ui::Control&) {
          if (auto self = weak.lock()) self->clicked(index);
        },
        ui::kControlEventTouchUpInside);
    box_->addSubview(button);
    buttonViews_.push_back(button);
  }
  // Lays out once now, because the box has no frame until a layout pass.
  viewWillLayoutSubviews();
}

void H5CoreAlertViewController::viewWillLayoutSubviews() {
  auto root = viewIfLoaded();
  if (!root || !box_) return;
  const cg::Rect bounds = root->bounds();
  // The 270-point box narrows on small screens to keep 20 points on each side: a 300-wide root
  // gives a width of 260 and an inner width of 228.
  const double width = std::min(kBoxWidth, bounds.width() - 2 * kEdgeGap);
  const double inner = width - 2 * kAlertPadding;
  double y = kAlertPadding;
  for (auto& sub : box_->subviews()) {
    // Buttons are box subviews as well and are placed in the next loop.
    if (sub->tag() != kTitleTag && sub->tag() != kContentTag) continue;
    const cg::Size size = sub->sizeThatFits({inner, 0});
    sub->setFrame({{kAlertPadding, y}, {inner, size.height}});
    // Texts are 6 points apart; the line after the loop turns the last gap into padding, e.g. a
    // 20-high title ends at 42 and the buttons start at 52.
    y += size.height + 6;
  }
  y += kAlertPadding - 6;
  for (auto& button : buttonViews_) {
    button->setFrame({{0, y}, {width, kButtonHeight}});
    y += kButtonHeight;
  }
  // The box ends with the last button, and the buttons span its full width.
  const double height = y;
  const ui::EdgeInsets safe = root->safeAreaInsets();
  // Values other than top and bottom keep the box centred; top and bottom keep clear of the safe
  // area by 20 points.
  double top = bounds.midY() - height / 2;
  if (verticalAlign_ == kAlignTop) top = bounds.minY() + safe.top + kEdgeGap;
  if (verticalAlign_ == kAlignBottom) top = bounds.maxY() - safe.bottom - kEdgeGap - height;
  box_->setFrame({{bounds.midX() - width / 2, top}, {width, height}});
}

void H5CoreAlertViewController::clicked(long index) {
  // Nothing is sent once the delegate is gone; the index is the button's position in buttons_.
  objc::Id delegate = delegate_.lock();
  if (!delegate) return;
  objc::send(delegate, objc::sel("alertViewController:clickedButtonAtIndex:"), shared_from_this(),
             index);
}
