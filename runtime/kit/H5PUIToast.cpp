/*
 * Shows a short, non-interactive message box over a window and removes it after a delay. show
 * picks a host window, initWithSuperView records the parent weakly along with whether the text is
 * rich, and showToast adds the view, lays it out and schedules hide. The text, style, icon and
 * size setters store their values and, while the toast is showing, call place again. place
 * measures the label and the icon and positions the box within the parent's bounds and safe area.
 * A show counter ties each scheduled hide to the show that made it.
 */
#include "runtime/kit/H5PUIToast.h"

#include <algorithm>
#include <chrono>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"
#include "runtime/core/RichText.h"
#include "runtime/core/UIColorCSS.h"

namespace {

constexpr double kToastPadding = 12;
constexpr double kSideMargin = 30;
constexpr double kEdgeDistance = 60;
constexpr double kIconGap = 8;
constexpr double kFontSize = 15;

}  // namespace

std::shared_ptr<H5PUIToast> H5PUIToast::show(const std::string& text, int withVerticalAlignment) {
  dispatch::assertMainThread();
  auto application = ui::Application::sharedApplication();
  // Early in launch no window is key yet; the app's own window hosts the toast then.
  auto window = application->keyWindow();
  if (!window && application->delegate()) window = application->delegate()->window();
  // With no window to host it, nothing is shown and null is returned.
  if (!window) return nullptr;
  auto toast = initWithSuperView(window, false);
  toast->setLabelText(text);
  toast->setVerticalAlignment(withVerticalAlignment);
  toast->showToast();
  return toast;
}

std::shared_ptr<H5PUIToast> H5PUIToast::initWithSuperView(
    const std::shared_ptr<ui::View>& superView, bool withType) {
  auto toast = std::make_shared<H5PUIToast>();
  // The parent is held weakly; once it is gone, showToast and place do nothing.
  toast->parent_ = superView;
  toast->rich_ = withType;
  return toast;
}

H5PUIToast::H5PUIToast() : label_(std::make_shared<ui::Label>()) {
  setBackgroundColor(ui::Color::colorWithWhite(0, 0.75));
  layer()->setCornerRadius(8);
  setClipsToBounds(true);
  // Touches pass through to whatever lies below the toast.
  setUserInteractionEnabled(false);
  setAccessibilityIdentifier("toast");
  label_->setTextColor(ui::Color::whiteColor());
  label_->setFont(ui::Font::systemFontOfSize(kFontSize));
  label_->setTextAlignment(ui::TextAlignment::Center);
  label_->setNumberOfLines(0);
  addSubview(label_);
}

H5PUIToast::~H5PUIToast() = default;

void H5PUIToast::setLabelText(const std::string& text) {
  labelText_ = text;
  applyText();
}

void H5PUIToast::applyText() {
  // Rich text is parsed with the current size and colour, so every style change must run this
  // again.
  if (rich_) {
    label_->setAttributedText(
        omvi::core::RichText::parse(labelText_, ui::Font::systemFontOfSize(richSize_), richColor_));
  } else {
    label_->setText(labelText_);
  }
  if (showing_) place();
}

void H5PUIToast::setRichTextStyle(const Json& style) {
  if (!style.is_object()) return;
  // A colour that does not parse keeps the previous one, as does any size outside 1 to 200.
  if (style.contains("color") && style["color"].is_string()) {
    if (auto color = UIColorCSS::colorWithCSS(style["color"].get<std::string>())) {
      richColor_ = *color;
    }
  }
  if (style.contains("size") && style["size"].is_number()) {
    const double size = style["size"].get<double>();
    if (size >= 1 && size <= 200) richSize_ = size;
  }
  applyText();
}

void H5PUIToast::setIconImage(std::shared_ptr<ui::Image> image) {
  if (!image) return;
  // The image view is made with the first image; a null image keeps any icon already there.
  if (!icon_) {
    icon_ = std::make_shared<ui::ImageView>();
    addSubview(icon_);
  }
  icon_->setImage(std::move(image));
  if (showing_) place();
}

void H5PUIToast::setImageSize(double width, double height) {
  // Negative sizes become 0, which place reads as using the image's natural size on that side.
  iconSize_ = {std::max(0.0, width), std::max(0.0, height)};
  if (showing_) place();
}

void H5PUIToast::showToast() {
  dispatch::assertMainThread();
  auto parent = parent_.lock();
  if (!parent) return;
  parent->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
  showing_ = true;
  place();
  // Each show bumps the counter. If the toast is shown twice within the delay, the first timer
  // sees 2, not 1, and leaves the second showing alone.
  const unsigned long showing = ++showCount_;
  std::weak_ptr<H5PUIToast> weak = std::static_pointer_cast<H5PUIToast>(shared_from_this());
  // A negative hide time counts as zero.
  auto delay = std::chrono::duration_cast<base::Clock::Duration>(
      std::chrono::duration<double>(std::max(0.0, autoHideTime_)));
  dispatch::MainQueue::shared()->after(delay, [weak, showing] {
    auto toast = weak.lock();
    if (toast && toast->showing_ && toast->showCount_ == showing) toast->hide();
  });
}

void H5PUIToast::hide() {
  // A second hide does nothing; clearing showing_ also stops pending timers and setter relayouts.
  if (!showing_) return;
  showing_ = false;
  removeFromSuperview();
}

void H5PUIToast::place() {
  auto parent = parent_.lock();
  if (!parent) return;
  const cg::Rect area = parent->bounds();
  cg::Size icon;
  if (icon_ && icon_->image()) {
    const cg::Size natural = icon_->image()->size();
    icon = {iconSize_.width > 0 ? iconSize_.width : natural.width,
            iconSize_.height > 0 ? iconSize_.height : natural.height};
  }
  // An inline icon sits left of the text; any other layout mode stacks it above. A zero-width icon
  // is never inline.
  const bool inlineIcon = layoutMode_ == kLayoutInline && icon.width > 0;
  const double iconSpace = inlineIcon ? icon.width + kIconGap : 0;
  // Room for the text: with a 375-wide parent and no icon, 375 - 60 - 24 = 291.
  const double maxWidth =
      std::max(0.0, area.width() - 2 * kSideMargin - 2 * kToastPadding - iconSpace);
  cg::Size text = label_->sizeThatFits({maxWidth, area.height()});
  // The label may report more width than it was given, so its width is clamped.
  text.width = std::min(text.width, maxWidth);
  double contentWidth = text.width;
  double contentHeight = text.height;
  if (icon.width > 0 || icon.height > 0) {
    if (inlineIcon) {
      contentWidth = iconSpace + text.width;
      contentHeight = std::max(icon.height, text.height);
    } else {
      contentWidth = std::max(icon.width, text.width);
      // A 24x24 icon above 100x18 text gives content of 100x50 and a box of 124x74.
      contentHeight = icon.height + kIconGap + text.height;
    }
  }
  const double width = contentWidth + 2 * kToastPadding;
  const double height = contentHeight + 2 * kToastPadding;
  const ui::EdgeInsets safe = parent->safeAreaInsets();
  // By default the box sits 60 points above the bottom of the safe area and is centred across; the
  // top and centre values override the height, and the left and right values the x position, kept
  // 30 points in from the edge.
  double y = area.maxY() - safe.bottom - kEdgeDistance - height;
  if (alignment_ == kAlignTop) y = area.minY() + safe.top + kEdgeDistance;
  if (alignment_ == kAlignCenter) y = area.minY() + (area.height() - height) / 2;
  double x = area.minX() + (area.width() - width) / 2;
  if (horizontal_ == kAlignLeft) x = area.minX() + kSideMargin;
  if (horizontal_ == kAlignRight) x = area.maxX() - kSideMargin - width;
  setFrame(cg::Rect::make(x, y, width, height));
  if (inlineIcon) {
    // Icon and text are each centred vertically within the content height.
    icon_->setFrame(cg::Rect::make(kToastPadding, kToastPadding + (contentHeight - icon.height) / 2,
                                   icon.width, icon.height));
    label_->setFrame(cg::Rect::make(kToastPadding + iconSpace,
                                    kToastPadding + (contentHeight - text.height) / 2, text.width,
                                    text.height));
  } else if (icon.width > 0 || icon.height > 0) {
    icon_->setFrame(cg::Rect::make(kToastPadding + (contentWidth - icon.width) / 2, kToastPadding,
                                   icon.width, icon.height));
    label_->setFrame(cg::Rect::make(kToastPadding + (contentWidth - text.width) / 2,
                                    kToastPadding + icon.height + kIconGap, text.width,
                                    text.height));
  } else {
    label_->setFrame(cg::Rect::make(kToastPadding, kToastPadding, text.width, text.height));
  }
}

void H5PUIToast::layoutSubviews() { ui::View::layoutSubviews(); }
