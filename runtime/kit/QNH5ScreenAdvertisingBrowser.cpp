/*
 * Stores the URL to show and, when the view loads, builds a white root with a close button at the
 * top right and the address label under it. Tapping close only tells the delegate.
 */
#include "runtime/kit/QNH5ScreenAdvertisingBrowser.h"

#include "platform/graphics/Color.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

QNH5ScreenAdvertisingBrowser::QNH5ScreenAdvertisingBrowser() = default;

void QNH5ScreenAdvertisingBrowser::loadURL(const std::string& url) {
  url_ = url;
  // Before the view has loaded there is no label yet; viewDidLoad then shows the stored URL.
  if (addressLabel_) addressLabel_->setText(url_);
}

void QNH5ScreenAdvertisingBrowser::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  auto root = view();
  root->setBackgroundColor(ui::Color::whiteColor());
  const cg::Rect bounds = root->bounds();
  closeButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
  closeButton_->setTitle(std::string("Close"), ui::kControlStateNormal);
  // The x offset of 76 is the button's 60 width plus a 16 margin from the right edge; the flexible
  // left margin keeps it at the right when the view resizes.
  closeButton_->setFrame({{bounds.width() - 76, 44}, {60, 32}});
  closeButton_->setAutoresizingMask(ui::kViewAutoresizingFlexibleLeftMargin);
  // The controller owns the view, which owns the button, so capturing the controller strongly in
  // the button's target would keep it alive through its own button.
  std::weak_ptr<QNH5ScreenAdvertisingBrowser> weak = sharedAs<QNH5ScreenAdvertisingBrowser>();
  closeButton_->addTarget(
      [weak](ui::Control&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate_.lock()) delegate->webviewWillClosed(self);
      },
      ui::kControlEventTouchUpInside);
  addressLabel_ = std::make_shared<ui::Label>();
  addressLabel_->setFrame({{16, 84}, {bounds.width() - 32, 24}});
  addressLabel_->setAutoresizingMask(ui::kViewAutoresizingFlexibleWidth);
  addressLabel_->setText(url_);
  root->addSubview(addressLabel_);
  root->addSubview(closeButton_);
}
