#include "runtime/kit/H5PUIToast.h"

#include <algorithm>
#include <chrono>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"

namespace {

constexpr double kPadding = 12;
constexpr double kSideMargin = 30;
constexpr double kEdgeDistance = 60;

}  // namespace

std::shared_ptr<H5PUIToast> H5PUIToast::show(const std::string& text, int withVerticalAlignment) {
  dispatch::assertMainThread();
  auto application = ui::Application::sharedApplication();
  // Early in launch no window is key yet; the app's own window hosts the toast then.
  auto window = application->keyWindow();
  if (!window && application->delegate()) window = application->delegate()->window();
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
  toast->parent_ = superView;
  toast->rich_ = withType;
  return toast;
}

H5PUIToast::H5PUIToast() : label_(std::make_shared<ui::Label>()) {
  setBackgroundColor(ui::Color::colorWithWhite(0, 0.75));
  layer()->setCornerRadius(8);
  setClipsToBounds(true);
  setUserInteractionEnabled(false);
  setAccessibilityIdentifier("toast");
  label_->setTextColor(ui::Color::whiteColor());
  label_->setFont(ui::Font::systemFontOfSize(15));
  label_->setTextAlignment(ui::TextAlignment::Center);
  label_->setNumberOfLines(0);
  addSubview(label_);
}

H5PUIToast::~H5PUIToast() = default;

void H5PUIToast::setLabelText(const std::string& text) {
  labelText_ = text;
  label_->setText(text);
  if (showing_) place();
}

void H5PUIToast::showToast() {
  dispatch::assertMainThread();
  auto parent = parent_.lock();
  if (!parent) return;
  parent->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
  showing_ = true;
  place();
  const unsigned long showing = ++showCount_;
  std::weak_ptr<H5PUIToast> weak = std::static_pointer_cast<H5PUIToast>(shared_from_this());
  auto delay = std::chrono::duration_cast<base::Clock::Duration>(
      std::chrono::duration<double>(std::max(0.0, autoHideTime_)));
  dispatch::MainQueue::shared()->after(delay, [weak, showing] {
    auto toast = weak.lock();
    if (toast && toast->showing_ && toast->showCount_ == showing) toast->hide();
  });
}

void H5PUIToast::hide() {
  if (!showing_) return;
  showing_ = false;
  removeFromSuperview();
}

void H5PUIToast::place() {
  auto parent = parent_.lock();
  if (!parent) return;
  const cg::Rect area = parent->bounds();
  const double maxWidth = std::max(0.0, area.width() - 2 * kSideMargin - 2 * kPadding);
  cg::Size text = label_->sizeThatFits({maxWidth, area.height()});
  text.width = std::min(text.width, maxWidth);
  const double width = text.width + 2 * kPadding;
  const double height = text.height + 2 * kPadding;
  const ui::EdgeInsets safe = parent->safeAreaInsets();
  double y = area.minY() + (area.height() - height) / 2;
  if (alignment_ == kAlignTop) y = area.minY() + safe.top + kEdgeDistance;
  if (alignment_ == kAlignBottom) y = area.maxY() - safe.bottom - kEdgeDistance - height;
  setFrame(cg::Rect::make(area.minX() + (area.width() - width) / 2, y, width, height));
  label_->setFrame(cg::Rect::make(kPadding, kPadding, text.width, text.height));
}

void H5PUIToast::layoutSubviews() {
  ui::View::layoutSubviews();
  label_->setFrame(bounds().insetBy(kPadding, kPadding));
}
